// Packing files into ZIP archives.
#include "cmpzip/CmpMod.h"

#include "cmpzip/FileOps.h"
#include "cmpzip/ZipErrors.h"
#include "common/FailureNumbers.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

namespace cmpzip {

namespace {
// Glob match in which "?" takes any one character and "*" takes any run. On a mismatch after a "*"
// it backtracks by letting the star swallow one more character. Example: "a*c" against "abc": "a"
// matches, the star records "b", "c" fails on "b", so the star takes "b" and "c" then matches.
bool wildcardMatch(const char *pattern, const char *name)
{
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*name) {
        if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" accepts "a".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

std::vector<std::string> listDirectory(const std::string &dir)
{
    std::vector<std::string> names;
    // An empty directory part means the current directory; a directory that cannot be opened
    // yields no names.
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(d);
    // Sorted so that matches are packed in the same order whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// The name stored in the archive: the path without a leading "/" and without "." and ".."
// components, as the zip tools store full paths.
std::string entryNameFor(const std::string &path)
{
    std::string result;
    std::size_t i = 0;
    // "<=" lets the component after the last "/" be handled. Example: "/tmp/./a/../b.txt" splits
    // into "", "tmp", ".", "a", "..", "b.txt" and becomes "tmp/a/b.txt"; ".." is dropped, not
    // resolved.
    while (i <= path.size()) {
        std::size_t next = path.find('/', i);
        if (next == std::string::npos)
            next = path.size();
        const std::string part = path.substr(i, next - i);
        if (!part.empty() && part != "." && part != "..") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        i = next + 1;
    }
    return result;
}

// Walks the matched paths into an open archive and keeps going after a failure, but result holds
// only the first failure. The archive's own device and inode let it skip itself.
struct Packer {
    zip_t *archive;
    dev_t archiveDev = 0;
    ino_t archiveIno = 0;
    bool archiveExists = false;
    std::int32_t result = 0;

    void fail(std::int32_t number)
    {
        if (result == 0)
            result = number;
    }

    void setAttributes(zip_int64_t index, mode_t mode)
    {
        // The Unix mode goes in the high 16 bits of the external attributes, with the host system
        // marked as Unix.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(mode & 0xFFFF) << 16);
    }

    void addFile(const std::string &path, const struct stat &st)
    {
        if (archiveExists && st.st_dev == archiveDev && st.st_ino == archiveIno)
            return; // never pack the archive into itself
        // libzip reads the file's data when the archive is written at close, not here.
        zip_source_t *source = zip_source_file(archive, path.c_str(), 0, -1);
        if (!source) {
            fail(zipFailure(zip_get_error(archive)));
            return;
        }
        // ZIP_FL_OVERWRITE replaces an entry of the same name already in an opened archive instead
        // of failing; ZIP_FL_ENC_GUESS lets libzip decide how the name is encoded.
        const zip_int64_t index = zip_file_add(archive, entryNameFor(path).c_str(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A failed zip_file_add does not take over the source, so it is freed here.
            zip_source_free(source);
            fail(zipFailure(zip_get_error(archive)));
            return;
        }
        // Deflate at level 9, the strongest setting.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        setAttributes(index, st.st_mode);
    }

    void addDirectory(const std::string &path, const struct stat &st, int depth)
    {
        const std::string name = entryNameFor(path);
        if (!name.empty()) {
            // An archive that was opened may already hold this directory entry, stored with a
            // trailing "/", so the entry is added only when it is missing. In either case its mode
            // is set.
            zip_int64_t index = zip_name_locate(archive, (name + "/").c_str(), 0);
            if (index < 0)
                index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_GUESS);
            if (index >= 0)
                setAttributes(index, st.st_mode);
        }
        if (depth > 64)
            return; // deeper trees are not program archives; stop a runaway recursion
        // The path may already end in "/" as the caller gave it, and the check avoids doubling it.
        const std::string prefix = path.back() == '/' ? path : path + "/";
        for (const auto &child : listDirectory(path))
            add(prefix + child, depth + 1);
    }

    void add(const std::string &path, int depth)
    {
        struct stat link;
        struct stat st;
        // Both calls are needed: stat finds the kind through any link, and lstat tells whether the
        // path itself is a link. A linked regular file is packed with its target's contents; other
        // kinds, such as devices, are skipped without a failure.
        if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &st) != 0) {
            fail(qmr::failureNumberForErrno(errno));
            return;
        }
        if (S_ISREG(st.st_mode))
            addFile(path, st);
        else if (S_ISDIR(st.st_mode) && !S_ISLNK(link.st_mode))
            addDirectory(path, st, depth); // a linked directory is not followed: no loops
    }
};
} // namespace

// Without "*" or "?" in the last component, the spec names one path, which is taken if anything
// exists there. Otherwise the directory part is listed, names starting with "." are skipped, and
// the matches are returned sorted and joined to the directory part.
std::vector<std::string> matchFileSpec(const std::string &fileSpec)
{
    std::vector<std::string> matches;
    const std::string dir = fs::directoryPart(fileSpec);
    const std::string pattern = fs::namePart(fileSpec);
    if (pattern.find_first_of("*?") == std::string::npos) {
        if (fs::exists(fileSpec))
            matches.push_back(fileSpec);
        return matches;
    }
    for (const auto &name : listDirectory(dir)) {
        if (name[0] != '.' && wildcardMatch(pattern.c_str(), name.c_str()))
            matches.push_back(dir + name);
    }
    return matches;
}

bool fileSpecMatchesFile(const std::string &fileSpec)
{
    const auto matches = matchFileSpec(fileSpec);
    // True only when at least one match is a regular file, so matching nothing but directories
    // gives false.
    return std::any_of(matches.begin(), matches.end(), fs::isFile);
}

std::int32_t ZipFiles(const std::string &zipFile, const std::string &fileSpec)
{
    const auto matches = matchFileSpec(fileSpec);
    if (matches.empty())
        return qmr::FailureNumber::FileNotFound;

    int error = 0;
    // ZIP_CREATE opens an existing archive to add to it, or starts a new one that is written at
    // close.
    zip_t *archive = zip_open(zipFile.c_str(), ZIP_CREATE, &error);
    if (!archive)
        return zipOpenFailure(error);
    Packer packer{archive};
    struct stat st;
    // The stat runs after the open. When the archive does not exist yet, there is no file to skip.
    if (::stat(zipFile.c_str(), &st) == 0) {
        packer.archiveExists = true;
        packer.archiveDev = st.st_dev;
        packer.archiveIno = st.st_ino;
    }
    for (const auto &path : matches)
        packer.add(path, 0);
    // Any failed path discards the whole change, which leaves an existing archive file as it was.
    if (packer.result != 0) {
        zip_discard(archive);
        return packer.result;
    }
    // zip_close writes everything and reads the sources. On failure the handle stays open and must
    // still be freed with zip_discard.
    if (zip_close(archive) != 0) {
        const std::int32_t failure = zipFailure(zip_get_error(archive));
        zip_discard(archive);
        return failure;
    }
    return 0;
}

} // namespace cmpzip
