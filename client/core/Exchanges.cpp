/*
 * Builds the client's request addresses for the account check, the login and logout records, the
 * job configuration and the password change, each by packing its fields with plainRequest under
 * the session's base address. All of them except jobConfigAddress then fetch that address through
 * the given Inet, after applying the session's timeout.
 */
#include "client/core/Exchanges.h"

#include "common/RequestFrame.h"

namespace qmr::exchanges {

namespace {
Inet::Result fetchText(Inet &inet, const Session &session, const QString &page, const QStringList &fields)
{
    inet.setRequestTimeout(session.timeoutSeconds);
    return inet.OpenURL(frame::requestAddress(session.baseAddress, page, frame::plainRequest(fields)));
}
} // namespace

Inet::Result accountCheck(Inet &inet, const Session &session, quint32 machineNumber)
{
    // The machine number is sent as the decimal absolute value of a signed 32-bit number.
    const qint64 signedNumber = qint32(machineNumber);
    // 0xFFFFFFFF becomes qint32 -1 and is sent as "1". Widening to qint64 first lets 0x80000000
    // give 2147483648 without overflow in qAbs.
    return fetchText(inet, session, QStringLiteral("QMSCKL.asp"),
                     {session.userId, session.token, QString::number(qAbs(signedNumber))});
}

Inet::Result loginRecord(Inet &inet, const Session &session)
{
    return fetchText(inet, session, QStringLiteral("QMSIOC.asp"),
                     {session.userId, QStringLiteral("Login"), QStringLiteral("0")});
}

Inet::Result logoutRecord(Inet &inet, const Session &session, qint64 recordNumber)
{
    return fetchText(inet, session, QStringLiteral("QMSIOC.asp"),
                     {session.userId, QStringLiteral("Logout"), QString::number(recordNumber)});
}

// Only builds the address: nothing is fetched and no timeout is set.
QString jobConfigAddress(const Session &session)
{
    return frame::requestAddress(session.baseAddress, QStringLiteral("QMSDML.asp"),
                                 frame::plainRequest({session.userId, session.token}));
}

// The id argument is sent in place of session.userId.
Inet::Result changePassword(Inet &inet, const Session &session, const QString &id, const QString &newPassword)
{
    return fetchText(inet, session, QStringLiteral("QMSCPW.asp"), {id, session.token, newPassword});
}

} // namespace qmr::exchanges
