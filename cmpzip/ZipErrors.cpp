/*
 * Translates libzip error codes into the result numbering. Memory, missing-file and read-only
 * codes get shared failure numbers, structural codes mean not an archive, and data or password
 * codes mean damaged. Any other code falls back to the system errno when libzip recorded one.
 */
#include "cmpzip/ZipErrors.h"

#include "cmpzip/CmpMod.h"
#include "common/FailureNumbers.h"

namespace cmpzip {

namespace {
std::int32_t byCode(int code, int systemError)
{
    switch (code) {
    case ZIP_ER_OK:
        return 0;
    case ZIP_ER_MEMORY:
        return qmr::FailureNumber::OutOfMemory;
    case ZIP_ER_NOENT:
        return qmr::FailureNumber::FileNotFound;
    case ZIP_ER_RDONLY:
        return qmr::FailureNumber::PermissionDenied;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_MULTIDISK:
        return ZipResult::NotAnArchive;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_EOF:
        return ZipResult::Damaged;
    default:
        break;
    }
    // Example: ZIP_ER_WRITE with an errno keeps the errno-mapped number; without one it counts as
    // damaged.
    if (systemError != 0)
        return qmr::failureNumberForErrno(systemError);
    return ZipResult::Damaged;
}
} // namespace

std::int32_t zipFailure(const zip_error_t *error)
{
    // The libzip accessors take a non-const pointer, so they read through a copy.
    zip_error_t copy = *error;
    const int system = zip_error_system_type(&copy) == ZIP_ET_SYS ? zip_error_code_system(&copy) : 0;
    return byCode(zip_error_code_zip(&copy), system);
}

std::int32_t zipOpenFailure(int libzipError, int systemError)
{
    // Open, read and seek errors are file-system problems; the file is taken as not an archive
    // only when no errno came with them.
    if (libzipError == ZIP_ER_OPEN || libzipError == ZIP_ER_READ || libzipError == ZIP_ER_SEEK)
        return systemError ? qmr::failureNumberForErrno(systemError) : ZipResult::NotAnArchive;
    return byCode(libzipError, systemError);
}

} // namespace cmpzip
