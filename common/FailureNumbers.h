// Failure numbers and the errno mapping onto them. Plain C++ with no Qt, so that the archive
// library, which links no Qt, maps file-system failures onto the same numbers as everyone else.
#pragma once

#include <cerrno>

namespace qmr {

namespace FailureNumber {
inline constexpr int None = 0;
inline constexpr int Overflow = 6;            // a value does not fit its type
inline constexpr int OutOfMemory = 7;
inline constexpr int OutOfRange = 9;          // an index out of range
inline constexpr int TypeMismatch = 13;
inline constexpr int CannotLoadLibrary = 48;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIo = 57;
inline constexpr int FileExists = 58;
inline constexpr int DiskFull = 61;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int MissingEntryPoint = 453;
inline constexpr int DialogCancelled = 32755;
// Fetch component failures.
inline constexpr int FetchFailed = 35750;      // the request could not be made at all
inline constexpr int UrlMalformed = 35751;
inline constexpr int HostNotFound = 35752;
inline constexpr int ConnectFailed = 35754;    // refused or unreachable
inline constexpr int ConnectionLost = 35756;   // closed before the whole body arrived
inline constexpr int RequestTimedOut = 35761;
inline constexpr int SecureChannelFailed = 35762; // TLS handshake or certificate refused
inline constexpr int StillExecuting = 35764;   // a fetch started while one runs
} // namespace FailureNumber

// The failure number that an errno value maps onto.
inline int failureNumberForErrno(int err)
{
    switch (err) {
    case 0: return FailureNumber::None;
    case ENOENT: return FailureNumber::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FailureNumber::PermissionDenied;
    case ENOSPC:
    case EDQUOT: return FailureNumber::DiskFull;
    case EIO: return FailureNumber::DeviceIo;
    case EMFILE:
    case ENFILE: return FailureNumber::TooManyFiles;
    case ENOTDIR: return FailureNumber::PathNotFound;
    case EEXIST: return FailureNumber::FileExists;
    case ENAMETOOLONG:
    case EINVAL: return FailureNumber::BadFileName;
    case ENXIO:
    case ENODEV: return FailureNumber::DeviceUnavailable;
    case EBUSY: return FailureNumber::FileAlreadyOpen;
    case ENOMEM: return FailureNumber::OutOfMemory;
    default: return FailureNumber::PathFileAccess;
    }
}

} // namespace qmr
