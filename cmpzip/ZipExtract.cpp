// Extracting ZIP archives flat into one directory, in the safe form: only regular files, each
// under its bare name strictly inside the directory, written under a private name and renamed
// into place, never past its declared size, and within limits on entries and bytes.
#include "cmpzip/CmpMod.h"

#include "cmpzip/CodePage.h"
#include "cmpzip/FileOps.h"
#include "cmpzip/ZipErrors.h"
#include "common/FailureNumbers.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace cmpzip {

namespace {
constexpr std::size_t kChunk = 256 * 1024;

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, FileCloser>;

bool hasHighBytes(const std::string &text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// The entry's name as text: libzip hands back the raw bytes unchanged in strict mode only when
// the archive marks the name as UTF-8 (otherwise it converts them from CP437).
std::string decodedEntryName(zip_t *archive, zip_uint64_t index)
{
    const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return {};
    const std::string rawName = raw;
    if (!hasHighBytes(rawName))
        return rawName;
    const char *strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    std::vector<std::string> unused;
    if (strict && rawName == strict && codepage::splitCharacters(rawName, unused))
        return rawName;
    return codepage::fromCp950(rawName);
}

struct EntryKind {
    bool symlink = false;
    bool directory = false;
    bool hasMode = false;
    mode_t permissions = 0;
};

EntryKind kindOf(zip_t *archive, zip_uint64_t index)
{
    EntryKind kind;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return kind;
    if (system == ZIP_OPSYS_UNIX) {
        const mode_t mode = mode_t(attributes >> 16);
        kind.symlink = S_ISLNK(mode);
        kind.directory = S_ISDIR(mode);
        kind.permissions = mode & 0777; // read, write and execute only; no set-id or sticky bits
        kind.hasMode = kind.permissions != 0;
    }
    if (attributes & 0x10)
        kind.directory = true; // the MS-DOS directory attribute
    return kind;
}

class Extractor {
public:
    Extractor(zip_t *archive, const std::string &dir, const ExtractLimits &limits)
        : archive_(archive), dir_(dir), limits_(limits), buffer_(new std::uint8_t[kChunk])
    {
        if (!dir_.empty() && dir_.back() != '/')
            dir_ += '/';
    }

    std::int32_t run()
    {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        if (count < 0)
            return ZipResult::NotAnArchive;
        if (std::uint64_t(count) > limits_.maxEntries)
            return ZipResult::Damaged;
        // Declared sizes first: a bomb is refused before anything is written.
        std::uint64_t declared = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0)
                return zipFailure(zip_get_error(archive_));
            if (st.valid & ZIP_STAT_SIZE)
                declared += st.size;
            if (declared > limits_.maxTotalBytes)
                return ZipResult::Damaged;
        }
        for (zip_int64_t i = 0; i < count; ++i)
            note(extract(zip_uint64_t(i)));
        return result_;
    }

private:
    void note(std::int32_t number)
    {
        if (result_ == 0)
            result_ = number;
    }

    std::int32_t extract(zip_uint64_t index)
    {
        const std::string name = bareEntryName(decodedEntryName(archive_, index));
        if (name.empty())
            return 0;
        const EntryKind kind = kindOf(archive_, index);
        if (kind.symlink || kind.directory)
            return 0; // never a link, never a directory: regular files only
        zip_stat_t st;
        if (zip_stat_index(archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return ZipResult::Damaged;

        EntryFile entry(zip_fopen_index(archive_, index, 0));
        if (!entry)
            return zipFailure(zip_get_error(archive_));
        fs::TempFile out;
        if (std::int32_t failure = out.create(dir_))
            return failure;
        std::uint64_t left = st.size;
        while (left > 0) {
            const zip_uint64_t want = left < kChunk ? left : kChunk;
            const zip_int64_t got = zip_fread(entry.get(), buffer_.get(), want);
            if (got < 0)
                return zipFailure(zip_file_get_error(entry.get()));
            if (got == 0)
                return ZipResult::Damaged; // shorter than declared
            if (std::int32_t failure = out.write(buffer_.get(), std::size_t(got)))
                return failure;
            left -= std::uint64_t(got);
        }
        // One more read reaches the end of the data, where the checksum is verified; data
        // beyond the declared size is damage, not more file.
        std::uint8_t extra;
        const zip_int64_t tail = zip_fread(entry.get(), &extra, 1);
        if (tail < 0)
            return zipFailure(zip_file_get_error(entry.get()));
        if (tail > 0)
            return ZipResult::Damaged;
        std::optional<mode_t> mode;
        if (kind.hasMode)
            mode = kind.permissions;
        std::optional<std::time_t> mtime;
        if (st.valid & ZIP_STAT_MTIME)
            mtime = st.mtime;
        return out.commit(dir_ + name, mode, mtime);
    }

    zip_t *archive_;
    std::string dir_;
    ExtractLimits limits_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int32_t result_ = 0;
};

std::int32_t extractFrom(zip_source_t *source, const std::string &extractDir,
                         const ExtractLimits &limits)
{
    zip_error_t error;
    zip_error_init(&error);
    Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const std::int32_t failure = zipFailure(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        return failure == ZipResult::Damaged ? ZipResult::NotAnArchive : failure;
    }
    zip_error_fini(&error);
    return Extractor(archive.get(), extractDir, limits).run();
}
} // namespace

std::string bareEntryName(const std::string &decodedName)
{
    const auto cut = decodedName.find_last_of("/\\");
    std::string name = cut == std::string::npos ? decodedName : decodedName.substr(cut + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

std::int32_t UnzipArchive(const std::string &zipFile, const std::string &extractDir,
                          const ExtractLimits &limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_file_create(zipFile.c_str(), 0, -1, &error);
    if (!source) {
        const std::int32_t failure = zipFailure(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_error_fini(&error);
    return extractFrom(source, extractDir, limits);
}

std::int32_t unzipArchiveFromMemory(const void *data, std::size_t size,
                                    const std::string &extractDir, const ExtractLimits &limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(data, size, 0, &error);
    zip_error_fini(&error);
    if (!source)
        return qmr::FailureNumber::OutOfMemory;
    return extractFrom(source, extractDir, limits);
}

} // namespace cmpzip
