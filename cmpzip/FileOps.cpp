/*
 * Wraps POSIX file calls so that each one reports a failure number from the shared numbering
 * through lastFailure instead of throwing. TempFile handles one write: create opens a new file
 * under a unique private name in the target directory, write and writeAt fill it, and commit sets
 * the mode and time, closes the file and renames it onto the final name. discard, which the
 * destructor also runs, closes and unlinks a file that was never committed. writeReplacing chains
 * create, write and commit for one buffer.
 */
#include "cmpzip/FileOps.h"

#include "common/FailureNumbers.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace cmpzip::fs {

namespace {
// Reads errno as the last failed call left it, so it must run before any other call that could
// change errno.
int lastFailure() { return qmr::failureNumberForErrno(errno); }

// The process id, a per-process random seed and a shared atomic counter keep names apart between
// processes and between threads of one process. The leading dot keeps the name out of wildcard
// listings that skip dot names.
std::string privateName()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char text[64];
    std::snprintf(text, sizeof text, ".k4n-%d-%08x-%u.part", int(getpid()), seed,
                  counter.fetch_add(1));
    return text;
}
} // namespace

bool isFile(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow a link, unlike stat in the checks above, so a link whose target is
    // gone still counts.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool isReadOnly(const std::string &path)
{
    struct stat st;
    // Only the owner write bit is looked at; the group and other bits and the caller's own rights
    // play no part.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

std::string directoryPart(const std::string &path)
{
    const auto slash = path.rfind('/');
    // Example: "a/b/c.txt" gives "a/b/", and "c.txt" gives "", so a name joined to it stays
    // relative to the current directory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int removeFile(const std::string &path)
{
    if (path.empty())
        return qmr::FailureNumber::FileNotFound;
    struct stat st;
    // lstat makes a symbolic link the thing removed, not its target. A directory is refused with
    // PathFileAccess because unlink does not remove directories.
    if (::lstat(path.c_str(), &st) != 0)
        return lastFailure();
    if (S_ISDIR(st.st_mode))
        return qmr::FailureNumber::PathFileAccess;
    return ::unlink(path.c_str()) == 0 ? 0 : lastFailure();
}

int readWhole(const std::string &path, Buffer &out)
{
    out = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastFailure();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int failure = S_ISDIR(st.st_mode) ? qmr::FailureNumber::PathFileAccess : lastFailure();
        ::close(fd);
        return failure;
    }
    const auto size = std::size_t(st.st_size);
    // At least one byte is allocated even for an empty file; out.size, not the allocation, gives
    // the length. nothrow turns a failed allocation into OutOfMemory instead of an exception.
    out.data.reset(new (std::nothrow) std::uint8_t[size ? size : 1]);
    if (!out.data) {
        ::close(fd);
        return qmr::FailureNumber::OutOfMemory;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out.data.get() + done, size - done);
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = lastFailure();
            ::close(fd);
            out = {};
            return failure;
        }
        if (n == 0)
            break; // the file shrank while it was read
        done += std::size_t(n);
    }
    // At most st_size bytes are read. A file that grew in the meantime is cut at its fstat size,
    // and one that shrank gives the shorter size.
    out.size = done;
    ::close(fd);
    return 0;
}

TempFile::~TempFile() { discard(); }

int TempFile::create(const std::string &dir)
{
    discard();
    // O_EXCL makes the open fail instead of reusing a name that is already there. Only EEXIST
    // leads to another name, for up to 100 tries; any other failure is returned at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = dir + privateName();
        const int fd = ::open(candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return lastFailure();
    }
    return qmr::FailureNumber::FileExists;
}

int TempFile::write(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        // write may accept fewer bytes than asked for, so the loop advances and goes on until
        // every byte is written or a real failure occurs.
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastFailure();
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

int TempFile::writeAt(std::size_t offset, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        // pwrite leaves the file offset used by write unchanged, so later write calls still append
        // after the last bytes they wrote.
        const ssize_t n = ::pwrite(fd_, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastFailure();
        bytes += n;
        offset += std::size_t(n);
        size -= std::size_t(n);
    }
    return 0;
}

int TempFile::commit(const std::string &finalPath, std::optional<mode_t> mode,
                     std::optional<std::time_t> mtime)
{
    // With no open file (never created, or already committed) there is nothing to rename.
    if (fd_ < 0)
        return qmr::FailureNumber::BadFileName;
    if (mode && ::fchmod(fd_, *mode) != 0)
        return lastFailure();
    if (mtime) {
        // The first entry keeps the access time at now; the second sets the modification time in
        // whole seconds.
        const struct timespec times[2] = {{0, UTIME_NOW}, {*mtime, 0}};
        ::futimens(fd_, times); // a date that cannot be set leaves the file's own date
    }
    if (::close(fd_) != 0) {
        // path_ is kept here and after a failed rename, so discard or the destructor still unlinks
        // the private file.
        fd_ = -1;
        return lastFailure();
    }
    fd_ = -1;
    if (::rename(path_.c_str(), finalPath.c_str()) != 0)
        return lastFailure();
    // Cleared so that the destructor does not unlink the file now under its final name.
    path_.clear();
    return 0;
}

void TempFile::discard()
{
    // Can be called any number of times, because each step checks and resets its own state.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

int writeReplacing(const std::string &path, const void *data, std::size_t size)
{
    TempFile file;
    // The private file is created in the target's own directory, so the rename stays on one file
    // system. On any failure the TempFile destructor removes the partial file.
    if (int failure = file.create(directoryPart(path)))
        return failure;
    if (int failure = file.write(data, size))
        return failure;
    return file.commit(path);
}

} // namespace cmpzip::fs
