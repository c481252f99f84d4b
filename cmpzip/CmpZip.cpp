/*
 * Validates the names and paths for the archive and container steps, then hands the work to the
 * ZIP and container routines, returning the first failing result code. EnCode packs the source
 * into TargetName + ".tmp", encodes that into the target and deletes the packed archive. DeCode
 * does the reverse: it decodes the source into TargetName + ".zip", extracts that into a folder
 * and deletes it. guarded wraps every method, so exceptions come back as failure numbers.
 */
#include "cmpzip/CmpZip.h"

#include "cmpzip/CmpMod.h"
#include "cmpzip/EnCode.h"
#include "cmpzip/FileOps.h"
#include "cmpzip/ResultCodes.h"
#include "common/FailureNumbers.h"

#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace cmpzip;

// No failure leaves a method: anything thrown becomes a failure number.
template <typename Work>
int32_t guarded(Work work)
{
    // std::bad_alloc becomes OutOfMemory, and any other exception becomes 51.
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return qmr::FailureNumber::OutOfMemory;
    } catch (...) {
        return 51; // internal error
    }
}

// Creates and deletes name + "aa.tmp" to learn whether files can be made beside the target, then
// looks at the folder's read-only attribute.
int32_t CheckTargetWritable(const std::string &name)
{
    // The suffix is appended to the whole target name, so "/d/out.zip" probes "/d/out.zipaa.tmp"
    // in the same folder.
    const std::string probe = name + "aa.tmp";
    // With O_NOFOLLOW the open fails when the probe name is a symbolic link, and that is reported
    // as not writable.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return ResultCode::FileNotWritable;
    ::close(fd);
    // A probe that was created but cannot be deleted also counts as not writable.
    if (::unlink(probe.c_str()) != 0)
        return ResultCode::FileNotWritable;
    const auto slash = name.rfind('/');
    // The folder keeps its trailing slash, so "a/b.zip" is checked as "a/".
    const std::string folder = slash == std::string::npos ? name : name.substr(0, slash + 1);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return ResultCode::FileNotWritable;
    // Only the owner's write bit decides here, whatever the group and other bits are.
    return (st.st_mode & S_IWUSR) ? ResultCode::Done : ResultCode::FolderNotWritable;
}

// A missing target is not read-only, so a new archive name passes this check.
bool isReadOnlyFile(const std::string &path) { return fs::isFile(path) && fs::isReadOnly(path); }
} // namespace

int32_t CmpZip::CompressFile(const std::string &SourceFile, const std::string &ZipFile)
{
    return guarded([&]() -> int32_t {
        // The checks run in a fixed order, so the first one that fails picks the code; an empty
        // name wins over a missing file.
        if (SourceFile.empty() || ZipFile.empty())
            return ResultCode::EmptyName;
        if (!fileSpecMatchesFile(SourceFile))
            return ResultCode::FileNotFound;
        if (isReadOnlyFile(ZipFile))
            return ResultCode::FileNotWritable;
        // Any nonzero code from the probe is returned unchanged.
        if (int32_t r = CheckTargetWritable(ZipFile))
            return r;
        return ZipFiles(ZipFile, SourceFile);
    });
}

int32_t CmpZip::DeCompressFile(const std::string &uZipFileName, const std::string &uExtractDir)
{
    return guarded([&]() -> int32_t {
        if (uExtractDir.empty() || uZipFileName.empty())
            return ResultCode::EmptyName;
        if (!fs::isFile(uZipFileName))
            return ResultCode::FileNotFound;
        if (!fs::isDirectory(uExtractDir))
            return ResultCode::FolderNotFound;
        // UnzipArchive expects the folder to end with "/", so "/x" becomes "/x/".
        const std::string dir = uExtractDir.back() == '/' ? uExtractDir : uExtractDir + "/";
        if (fs::isReadOnly(dir))
            return ResultCode::FolderNotWritable;
        return UnzipArchive(uZipFileName, dir);
    });
}

int32_t CmpZip::EnCode(const std::string &SourceName, const std::string &TargetName,
                       const std::string &PwString, std::string &NoteString)
{
    return guarded([&]() -> int32_t {
        if (TargetName.empty() || SourceName.empty())
            return ResultCode::EmptyName;
        if (!fileSpecMatchesFile(SourceName))
            return ResultCode::FileNotFound;
        if (isReadOnlyFile(TargetName))
            return ResultCode::FileNotWritable;
        const std::string packed = TargetName + ".tmp";
        int32_t r = CheckTargetWritable(TargetName);
        if (r == 0) {
            // A leftover archive of an earlier run would otherwise be added to.
            if (fs::exists(packed))
                r = fs::removeFile(packed);
        }
        if (r == 0)
            r = ZipFiles(packed, SourceName);
        if (r == 0) {
            // When encoding succeeds, r is 0, and the result comes from deleting the packed
            // archive.
            r = EncodeContainer(packed, TargetName, PwString, NoteString);
            if (r != 0)
                return r; // the packed archive stays for inspection, as any failure inside
        }
        // Deleting a packed archive that was never made fails with 53, which then stands.
        if (int32_t removed = fs::removeFile(packed))
            return removed;
        return r;
    });
}

int32_t CmpZip::DeCode(const std::string &SourceName, const std::string &TargetName,
                       const std::string &PwString, std::string &NoteString)
{
    return guarded([&]() -> int32_t {
        if (TargetName.empty() || SourceName.empty())
            return ResultCode::EmptyName;
        if (!fs::isFile(SourceName))
            return ResultCode::FileNotFound;
        // A target such as "/out/data" gives the folder "/out/", where the decoded archive's
        // entries land.
        std::string dir = fs::directoryPart(TargetName);
        if (dir.empty()) {
            // A bare name is accepted only when something of that name is here, and then
            // names a folder of that name at the root.
            if (!fs::exists(TargetName))
                return ResultCode::FolderNotFound;
            // A bare "data" that exists here is then taken as "/data/". If that is not a folder,
            // the generic FileNotFound number is returned, not a ResultCode.
            dir = "/" + TargetName + "/";
            if (!fs::isDirectory(dir))
                return qmr::FailureNumber::FileNotFound;
        } else if (!fs::isDirectory(dir)) {
            return ResultCode::FolderNotFound;
        }
        if (fs::isReadOnly(dir))
            return ResultCode::FolderNotWritable;

        // The decoded archive sits beside the target, e.g. "/out/data.zip". It is removed after
        // extraction, and a failed removal takes precedence over the extraction result.
        const std::string archive = TargetName + ".zip";
        const int32_t checked = DecodeContainer(SourceName, archive, PwString, NoteString);
        if (checked != 0)
            return checked;
        const int32_t r = UnzipArchive(archive, dir);
        if (int32_t removed = fs::removeFile(archive))
            return removed;
        return r;
    });
}

std::string CmpZip::ErrToString(int32_t &num)
{
    return std::string(resultText(num));
}
