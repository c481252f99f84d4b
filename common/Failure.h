// Failure numbers and descriptions. Every failure raised while a program runs carries a number from
// one numbering and a text; handlers that trap failures generically show both.
#pragma once

#include "common/FailureNumbers.h"

#include <QString>

namespace qmr {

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

} // namespace qmr
