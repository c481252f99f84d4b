/*
 * Implements the platform functions with POSIX calls, /proc and /etc files, and Qt's process and
 * file classes. Paths are converted with QFile::encodeName before each system call. Failed system
 * calls become Failure values from errno, read right after the failing call. InstanceLock holds
 * its descriptor until release or destruction.
 */
#include "common/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmr::platform {

namespace {
QString ownProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists, the program directory comes from the /proc/self/exe link
    // target.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}
} // namespace

QString installDir()
{
    const QString home = qEnvironmentVariable("QMR_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(home).absolutePath());
    return QDir::cleanPath(ownProgramDir());
}

QString rootDir()
{
    QDir dir(installDir());
    if (!dir.cdUp())
        return dir.absolutePath();
    return dir.absolutePath();
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    // ("a", "b") and ("a/", "b") both give "a/b"; ("", "b") gives "b".
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

bool isReadOnly(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool isHidden(const QString &path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

Failure setReadOnly(const QString &path, bool readOnly)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return Failure::fromErrno(errno);
    // Making read-only clears all three write bits; clearing sets back only the owner's.
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                 : (st.st_mode | S_IWUSR);
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    if (::chmod(name.constData(), mode & 07777) != 0)
        return Failure::fromErrno(errno);
    return {};
}

Failure clearAttributes(const QString &path) { return setReadOnly(path, false); }

Failure replaceFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString temporary = platform::joinPath(target.absolutePath(),
                                                 QLatin1Char('.') + target.fileName() + QStringLiteral(".part"));
    const QByteArray tempName = QFile::encodeName(temporary);
    ::unlink(tempName.constData());
    // A leftover temporary was unlinked just before, so O_EXCL fails only when something recreated
    // it, and it refuses to open through a link at that name. Mode 0644 is reduced by the umask.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Failure::fromErrno(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted writes are retried; a short write advances done and the rest goes out on the
        // next turn.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const Failure failure = Failure::fromErrno(errno);
            ::close(fd);
            ::unlink(tempName.constData());
            return failure;
        }
        done += n;
    }
    // rename is not tried when close fails; errno then comes from whichever call failed.
    if (::close(fd) != 0 || ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        ::unlink(tempName.constData());
        return failure;
    }
    return {};
}

Failure syncFileSystem(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure::fromErrno(errno);
    // syncfs flushes the whole file system holding the descriptor, not just this path.
    const int rc = ::syncfs(fd);
    const Failure failure = rc == 0 ? Failure() : Failure::fromErrno(errno);
    ::close(fd);
    return failure;
}

quint32 machineNumber()
{
    QFile id(QStringLiteral("/etc/machine-id"));
    if (id.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // A short or non-hex start leaves ok false and falls back to the host-name hash.
        const quint32 number = QString::fromLatin1(id.read(8)).toUInt(&ok, 16);
        if (ok)
            return number;
    }
    // FNV-1a of the host name: stable from run to run.
    quint32 hash = 2166136261u;
    for (const char c : QHostInfo::localHostName().toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::acquire(const QString &path)
{
    release();
    // O_CLOEXEC keeps started programs from inheriting the descriptor and with it the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

Failure startDetached(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory)
{
    if (!QFileInfo::exists(program))
        return Failure::of(FailureNumber::FileNotFound);
    if (!QProcess::startDetached(program, arguments, workingDirectory))
        return Failure::of(FailureNumber::FileNotFound);
    return {};
}

ProgramRun runAndWait(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory, bool keepEventsRunning)
{
    ProgramRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        run.failure = Failure::of(FailureNumber::FileNotFound, process.errorString());
        return run;
    }
    if (keepEventsRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // The loop runs only while the program is still running, and its finished signal ends the
        // loop.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        process.waitForFinished(-1);
    }
    // A crash reports -1, the same exit code as a program that could not be started.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace qmr::platform
