// Everything that depends on the operating system: install directory, file attributes, the
// instance lock, the machine number and starting programs. A port to another system replaces
// only the implementation file of this header.
#pragma once

#include "common/Failure.h"

#include <QString>
#include <QStringList>

namespace qmr::platform {

// The directory of the running program file; the environment variable QMR_HOME names another.
QString installDir();
// Where stray program files and the registration's temporary file live: the install
// directory's parent.
QString rootDir();
// dir + "/" + name, without doubling a separator that dir already ends with.
QString joinPath(const QString &dir, const QString &name);

// File attributes: read-only is the owner write bit turned off (tested on the mode bits, since
// root passes every access check); hidden is a name that starts with ".".
bool isReadOnly(const QString &path);
bool isHidden(const QString &path);
// Clears the read-only attribute (sets the owner write bit).
Failure clearAttributes(const QString &path);
Failure setReadOnly(const QString &path, bool readOnly);

// Writes the file whole under a private name beside it and renames it into place, so readers and
// a crashed writer never see a half-written or mixed file; an existing file of that name (or a
// link) is replaced, never written through. Not flushed to disk: see syncFileSystem.
Failure replaceFile(const QString &path, const QByteArray &bytes);
// Flushes every file written so far on the file system that holds the path to the disk.
Failure syncFileSystem(const QString &path);

// A number that identifies this machine: the first 8 hex digits of /etc/machine-id, or a stable
// hash of the host name when there is none.
quint32 machineNumber();

// Holds an exclusive lock on a file for as long as the object lives; a crash releases it.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Opens (creating if needed) the file and takes the lock; false when another holds it or the
    // file cannot be opened.
    bool acquire(const QString &path);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Starts a program from an argument vector, never through a shell, and does not wait.
Failure startDetached(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory = {});

struct ProgramRun {
    Failure failure;   // the program could not be started
    int exitCode = -1;
};
// Starts a program from an argument vector and waits for it to end. With keepEventsRunning the
// caller's window events go on being delivered while it waits.
ProgramRun runAndWait(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory = {}, bool keepEventsRunning = false);

} // namespace qmr::platform
