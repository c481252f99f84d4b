// The exchanges of main-window start-up and exit: each builds its request, fetches it and hands
// back the reply; the window only shows the outcome.
#pragma once

#include "client/core/Session.h"
#include "common/Inet.h"

namespace qmr::exchanges {

// Account check: user id, login token, machine number.
Inet::Result accountCheck(Inet &inet, const Session &session, quint32 machineNumber);
// Login record: user id, "Login", "0".
Inet::Result loginRecord(Inet &inet, const Session &session);
// Logout record: user id, "Logout", the login record number.
Inet::Result logoutRecord(Inet &inet, const Session &session, qint64 recordNumber);
// The job configuration request address: user id, login token.
QString jobConfigAddress(const Session &session);
// Password change: id, login token, new password.
Inet::Result changePassword(Inet &inet, const Session &session, const QString &id, const QString &newPassword);

} // namespace qmr::exchanges
