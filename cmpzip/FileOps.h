// File-system steps of the control, on POSIX calls. Every step reports a failure number from the
// shared numbering (errno mapped), never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace cmpzip::fs {

bool isFile(const std::string &path);       // a regular file (symbolic links followed)
bool isDirectory(const std::string &path);
bool exists(const std::string &path);       // anything at all, a dangling link included
// The read-only attribute: the owner write bit is off. False when nothing is there.
bool isReadOnly(const std::string &path);

// Everything up to and including the last "/"; empty when there is none.
std::string directoryPart(const std::string &path);
// Everything after the last "/".
std::string namePart(const std::string &path);

// Deletes a file; 0 or the failure number (53 when there is none).
int removeFile(const std::string &path);

// A whole file in memory, not zero-filled first: the payload is read straight into it.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};
int readWhole(const std::string &path, Buffer &out);

// A new file under a private name in a directory, renamed onto its final name by commit(). Until
// then the final name is untouched; a file that is never committed is removed. The rename replaces
// whatever has the final name (a longer file, a symbolic link) instead of writing through it.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // dir is empty (current directory) or ends with "/".
    int create(const std::string &dir);
    int write(const void *data, std::size_t size);
    // Writes over bytes already written, at a position from the start.
    int writeAt(std::size_t offset, const void *data, std::size_t size);
    // Sets the permission bits and the modification time when given, closes and renames.
    int commit(const std::string &finalPath, std::optional<mode_t> mode = std::nullopt,
               std::optional<std::time_t> mtime = std::nullopt);
    void discard();

private:
    int fd_ = -1;
    std::string path_;
};

// Writes bytes to path through a TempFile.
int writeReplacing(const std::string &path, const void *data, std::size_t size);

} // namespace cmpzip::fs
