/*
 * Maps failure numbers to their standard English descriptions through a fixed table. It builds
 * Failure values from a number alone, from a number plus the caller's text, or from an errno
 * value. An errno value is translated by failureNumberForErrno, and the C library's message is
 * kept as the text.
 */
#include "common/Failure.h"

#include <cstring>

namespace qmr {

namespace {
// One table row: a failure number and its description.
struct Described {
    int number;
    const char *text;
};

// failureDescription searches this table linearly; the first row whose number matches wins.
constexpr Described kDescriptions[] = {
    {FailureNumber::Overflow, "Overflow"},
    {FailureNumber::OutOfMemory, "Out of memory"},
    {FailureNumber::OutOfRange, "Subscript out of range"},
    {FailureNumber::TypeMismatch, "Type mismatch"},
    {FailureNumber::CannotLoadLibrary, "Error in loading DLL"},
    {FailureNumber::BadFileName, "Bad file name or number"},
    {FailureNumber::FileNotFound, "File not found"},
    {FailureNumber::FileAlreadyOpen, "File already open"},
    {FailureNumber::DeviceIo, "Device I/O error"},
    {FailureNumber::FileExists, "File already exists"},
    {FailureNumber::DiskFull, "Disk full"},
    {FailureNumber::TooManyFiles, "Too many files"},
    {FailureNumber::DeviceUnavailable, "Device unavailable"},
    {FailureNumber::PermissionDenied, "Permission denied"},
    {FailureNumber::DiskNotReady, "Disk not ready"},
    {FailureNumber::PathFileAccess, "Path/File access error"},
    {FailureNumber::PathNotFound, "Path not found"},
    {FailureNumber::MissingEntryPoint, "Specified DLL function not found"},
    {FailureNumber::DialogCancelled, "Cancel was selected."},
    {FailureNumber::FetchFailed, "Unable to open the connection"},
    {FailureNumber::UrlMalformed, "URL is malformed"},
    {FailureNumber::HostNotFound, "Cannot resolve the host name"},
    {FailureNumber::ConnectFailed, "Unable to connect to remote host"},
    {FailureNumber::ConnectionLost, "The connection was closed before the whole reply arrived"},
    {FailureNumber::RequestTimedOut, "Request timed out"},
    {FailureNumber::SecureChannelFailed, "The secure connection could not be established"},
    {FailureNumber::StillExecuting, "Still executing last request"},
};
} // namespace

QString failureDescription(int number)
{
    for (const auto &d : kDescriptions) {
        if (d.number == number)
            return QString::fromLatin1(d.text);
    }
    // Covers every number not in the table, including None (0), which has no row.
    return QStringLiteral("Application-defined or object-defined error");
}

// Looks up the standard text, so callers need only the number.
Failure Failure::of(int number) { return {number, failureDescription(number)}; }

// The caller's text is used as given, even when it is empty.
Failure Failure::of(int number, const QString &description) { return {number, description}; }

Failure Failure::fromErrno(int err)
{
    // strerror's text is decoded from the local 8-bit encoding; err 0 maps to None, so the result
    // reports no failure even though it carries a text.
    return {failureNumberForErrno(err), QString::fromLocal8Bit(std::strerror(err))};
}

} // namespace qmr
