// Failure numbers and descriptions. Every failure raised while a program runs carries a number from
// one numbering and a text; handlers that trap failures generically show both.
#pragma once

#include <QString>

namespace qmr {

namespace FailureNumber {
inline constexpr int None = 0;
inline constexpr int Overflow = 6;            // a value does not fit its type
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
// Folder tree failures.
inline constexpr int ElementNotFound = 35601;  // a parent key that names no node
inline constexpr int KeyNotUnique = 35602;     // a node key used twice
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

struct Failure {
    int number = FailureNumber::None;
    QString description;

    bool failed() const { return number != FailureNumber::None; }
    explicit operator bool() const { return failed(); }

    static Failure none() { return {}; }
    // A failure with its standard description.
    static Failure of(int number);
    // A failure with a description of the caller's own (the platform's text, a server's reason).
    static Failure of(int number, const QString &description);
    // Maps an errno value onto the numbering, keeping the platform's text as description.
    static Failure fromErrno(int err);
};

// The standard description of a failure number ("Application-defined or object-defined error"
// for numbers the table does not know).
QString failureDescription(int number);
// The failure number that an errno value maps onto.
int failureNumberForErrno(int err);

} // namespace qmr
