// What main-window start-up leaves for the rest of the main window: who is signed in, where the
// server is, and the fetch time-out.
#pragma once

#include <QString>

namespace qmr {

struct Session {
    QString userId;       // the setting id as stored; may end in blanks and is used unchanged
    QString token;        // the login token of the current slot
    QString baseAddress;  // server base address
    QString listPage = QStringLiteral("QMSCS01");
    int timeoutSeconds = 90;
    QString installDir;
};

} // namespace qmr
