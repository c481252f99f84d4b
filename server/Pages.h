// The server side of every page: small functions over the store that take the fields of the
// decoded request and give the reply. The HTTP layer (RefServer) decodes, applies fault
// switches and logs.
#pragma once

#include "server/ContainerMaker.h"
#include "server/Store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qmr::server {

struct Reply {
    enum class Kind { Text, Bytes, Container, ErrorPage };
    Kind kind = Kind::Text;
    int status = 200;
    QByteArray body;
    QString summary; // for the log; never holds a password or a token
    QByteArray contentType() const;
};

// Pages by their names, compared without letter case.
namespace page {
inline const QString Login = QStringLiteral("QMSGPW.asp");
inline const QString PasswordChange = QStringLiteral("QMSCPW.asp");
inline const QString AccountCheck = QStringLiteral("QMSCKL.asp");
inline const QString LoginRecord = QStringLiteral("QMSIOC.asp");
inline const QString JobConfiguration = QStringLiteral("QMSDML.asp");
inline const QString DownloadList = QStringLiteral("QMSCS01.ASP");
inline const QString Item = QStringLiteral("QMSCS05.ASP");
inline const QString HistoryList = QStringLiteral("QMSCS02.ASP");
inline const QString Status = QStringLiteral("QMSUPS3.ASP");
inline const QString UpdateList = QStringLiteral("Update_Log.asp");
inline const QString ProgramBox = QStringLiteral("Progbox");
} // namespace page

// An HTML error page as a real server sends it (first byte "<", no reply marker).
Reply errorPage(int status, const QString &title);
// CP950 text followed by the reply marker.
Reply markedText(const QString &payload, const QString &summary);
// CP950 text without the marker (pages whose format has no room for it).
Reply plainText(const QString &text, const QString &summary);

// The decoded request with its secrets masked, for the log.
QString maskedRequest(const QString &pageName, const QStringList &fields);

class Pages {
public:
    Pages(Store &store, ContainerMaker &containers);

    // The reply of a scrambled page to its decoded fields; an unknown page gets a 404 page.
    Reply handle(const QString &pageName, const QStringList &fields);
    Reply updateList();
    Reply programBox(const QString &fileName);

    // Status record clock; tests may fix it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    Reply login(const QStringList &f);
    Reply passwordChange(const QStringList &f);
    Reply accountCheck(const QStringList &f);
    Reply loginRecord(const QStringList &f);
    Reply jobConfiguration(const QStringList &f);
    Reply downloadList(const QStringList &f);
    Reply item(const QStringList &f);
    Reply historyList(const QStringList &f);
    Reply status(const QStringList &f);

private:
    bool tokenOk(const QStringList &f);
    static QString listReply(const Store::Listing &listing);

    Store &store_;
    ContainerMaker &containers_;
};

} // namespace qmr::server
