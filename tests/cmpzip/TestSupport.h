// Temporary directories and whole-file helpers for the archive library's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>

namespace testsupport {

namespace stdfs = std::filesystem;

// Owns a fresh, uniquely named directory under the system temp directory and deletes it, with
// everything in it, when the object is destroyed. Copying is deleted so that exactly one object
// removes the directory.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (stdfs::temp_directory_path() / "k4n-test.XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place in pattern's own buffer, which is why a
        // mutable copy is passed. It creates the directory with owner-only access.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // The error_code overloads report problems through ec instead of throwing, so a failed
        // walk or removal cannot throw out of the destructor.
        std::error_code ec;
        // Read-only folders made by a test must not stop the clean-up.
        for (auto it = stdfs::recursive_directory_iterator(path_, ec);
             it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
            // Symbolic links are skipped because chmod follows them and would change a target
            // outside the tree.
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), 0700);
        }
        stdfs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path + "/" + name
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow the last link, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

inline void setMode(const std::string &path, mode_t mode) { ::chmod(path.c_str(), mode); }

inline mode_t modeOf(const std::string &path)
{
    struct stat st;
    ::stat(path.c_str(), &st);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits. For
    // example, st_mode 0100644 yields 0644.
    return st.st_mode & 07777;
}

// Every path below dir, relative to it, symbolic links not followed.
inline std::set<std::string> treeOf(const std::string &dir)
{
    std::set<std::string> paths;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(dir, ec);
         it != stdfs::recursive_directory_iterator(); it.increment(ec))
        paths.insert(stdfs::relative(it->path(), dir).string());
    return paths;
}

// Deterministic bytes of every value, for payloads.
inline std::string patternBytes(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    // The seed is scaled and offset so that nearby seeds start from different states. Each byte is
    // then the low eight bits of one 32-bit xorshift step, so the same size and seed always give
    // the same bytes.
    unsigned x = seed * 2654435761u + 12345u;
    for (auto &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x & 0xFF);
    }
    return bytes;
}

} // namespace testsupport
