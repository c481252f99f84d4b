/*
 * Answers the service's pages from a Store and a ContainerMaker. handle picks a page method by
 * case-insensitive name, and each method checks its comma-separated fields, usually the user id
 * and token first. Each returns a Reply whose kind chooses the content type. Text replies are
 * encoded in code page 950, with or without the reply marker depending on the page, while item and
 * program box replies carry raw bytes or a container. Failures come back either as a marked word
 * or as an HTML error page with an HTTP status.
 */
#include "server/Pages.h"

#include "common/Cp950.h"
#include "common/PasswordCode.h"
#include "common/RequestFrame.h"

#include <QRandomGenerator>

namespace qmr::server {

namespace {

// Login answers "Ver Error" unless the third field, trimmed, equals this exactly.
const QString kVersion = QStringLiteral("Ver 1.1");

bool is(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A 16-character token drawn from the system random generator over a 32-character alphabet that
// lacks I, O, 0 and 1.
QString newToken()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString token;
    for (int i = 0; i < 16; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return token;
}

// Passwords the service accepts: 6 to 12 characters from "!" to "Z".
bool acceptablePassword(const QString &pw)
{
    // Codes 33 to 90 exclude lowercase letters, so callers upper-case the password before this
    // check.
    if (pw.size() < 6 || pw.size() > 12)
        return false;
    for (QChar c : pw) {
        if (c.unicode() < 33 || c.unicode() > 90)
            return false;
    }
    return true;
}

// Replaces commas with the full-width comma, because the status reply joins its fields with ASCII
// commas and a comma inside a job or note would shift every field after it.
QString noComma(QString s)
{
    return s.replace(QLatin1Char(','), QStringLiteral("，"));
}

} // namespace

QByteArray Reply::contentType() const
{
    switch (kind) {
    case Kind::Text: return QByteArrayLiteral("text/plain; charset=big5");
    case Kind::ErrorPage: return QByteArrayLiteral("text/html; charset=big5");
    case Kind::Bytes:
    case Kind::Container: return QByteArrayLiteral("application/octet-stream");
    }
    return {};
}

// The title is HTML-escaped inside the body but kept as it is in the summary.
Reply errorPage(int status, const QString &title)
{
    Reply r;
    r.kind = Reply::Kind::ErrorPage;
    r.status = status;
    r.body = QStringLiteral("<html><head><title>%1 %2</title></head><body><h1>%1 %2</h1></body></html>\r\n")
                 .arg(status)
                 .arg(title.toHtmlEscaped())
                 .toUtf8();
    r.summary = QStringLiteral("error page %1 (%2)").arg(status).arg(title);
    return r;
}

Reply markedText(const QString &payload, const QString &summary)
{
    Reply r;
    r.body = cp950::toBytes(payload + frame::replyMarker());
    r.summary = summary;
    return r;
}

Reply plainText(const QString &text, const QString &summary)
{
    Reply r;
    r.body = cp950::toBytes(text);
    r.summary = summary;
    return r;
}

// Turns a request's fields into a loggable line with secrets replaced by ****, so a login of
// ID,PW,Ver 1.1 becomes ID,****,Ver 1.1. Login record requests mask nothing, and any page not
// listed masks every field after the first.
QString maskedRequest(const QString &pageName, const QStringList &fields)
{
    // Field positions (from 0) that hold a password or a token.
    QList<int> secret;
    if (is(pageName, page::Login))
        secret = {1};
    else if (is(pageName, page::PasswordChange))
        secret = {1, 2};
    else if (is(pageName, page::LoginRecord))
        secret = {};
    else if (is(pageName, page::AccountCheck) || is(pageName, page::JobConfiguration)
             || is(pageName, page::DownloadList) || is(pageName, page::Item)
             || is(pageName, page::HistoryList) || is(pageName, page::Status))
        secret = {1};
    else
        for (int i = 1; i < fields.size(); ++i)
            secret << i;
    QStringList out = fields;
    for (int i : secret) {
        if (i < out.size())
            out[i] = QStringLiteral("****");
    }
    return out.join(QLatin1Char(','));
}

Pages::Pages(Store &store, ContainerMaker &containers) : store_(store), containers_(containers)
{
}

// Only these nine pages are dispatched here; any other name gets a 404 page.
Reply Pages::handle(const QString &name, const QStringList &f)
{
    if (is(name, page::Login))
        return login(f);
    if (is(name, page::PasswordChange))
        return passwordChange(f);
    if (is(name, page::AccountCheck))
        return accountCheck(f);
    if (is(name, page::LoginRecord))
        return loginRecord(f);
    if (is(name, page::JobConfiguration))
        return jobConfiguration(f);
    if (is(name, page::DownloadList))
        return downloadList(f);
    if (is(name, page::Item))
        return item(f);
    if (is(name, page::HistoryList))
        return historyList(f);
    if (is(name, page::Status))
        return status(f);
    return errorPage(404, QStringLiteral("Not Found"));
}

// Field 0 is the user id and field 1 the token; fewer than two fields fail without asking the
// store.
bool Pages::tokenOk(const QStringList &f)
{
    return f.size() >= 2 && store_.checkToken(f.at(0), f.at(1));
}

// id, password, version
Reply Pages::login(const QStringList &f)
{
    auto word = [](const QString &w, const QString &value = {}) {
        return markedText(w + QLatin1Char(',') + value, w);
    };
    if (f.size() < 3)
        return word(QStringLiteral("Failed"));
    // The order of checks decides which word wins. Maintenance comes before the version and
    // credentials, so even a wrong password gets "Sys Maintain", and a locked account with a wrong
    // password gets "Failed" rather than "Locked".
    if (store_.maintenance())
        return word(QStringLiteral("Sys Maintain"));
    if (f.at(2).trimmed() != kVersion)
        return word(QStringLiteral("Ver Error"));
    // Id and password are upper-cased, so logins ignore letter case.
    const QString id = f.at(0).trimmed().toUpper();
    const QString password = f.at(1).trimmed().toUpper();
    const std::optional<UserRecord> user = store_.user(id);
    if (!user || !store_.checkPassword(id, password))
        return word(QStringLiteral("Failed"));
    if (user->state == UserState::Locked)
        return word(QStringLiteral("Locked"));
    // A client that logs in with a system-issued password keeps the password's kept characters
    // as its token instead of the one sent here, so that is the token to expect from it.
    const QString token = isSystemIssuedPassword(password, id) ? keptCharacters(password) : newToken();
    if (!store_.setToken(id, token))
        return errorPage(500, QStringLiteral("Internal Server Error"));
    // The reply is "Pass," followed by the token the client must send as field 1 of later
    // requests.
    return word(QStringLiteral("Pass"), token);
}

// id, token, new password
Reply Pages::passwordChange(const QStringList &f)
{
    if (f.size() < 3 || !tokenOk(f))
        return errorPage(403, QStringLiteral("Forbidden"));
    const QString id = f.at(0).trimmed();
    const QString password = f.at(2).trimmed().toUpper();
    // A new password is refused when it breaks the character rules, has the form of a
    // system-issued password, or equals the current one.
    if (!acceptablePassword(password) || isSystemIssuedPassword(password, id)
        || store_.checkPassword(id, password))
        return errorPage(400, QStringLiteral("Password Refused"));
    if (!store_.setPassword(id, password))
        return errorPage(500, QStringLiteral("Internal Server Error"));
    store_.appendStatus(id, now(), QStringLiteral("C"), QStringLiteral("變更密碼"));
    return markedText(QStringLiteral("Pass,"), QStringLiteral("password changed"));
}

// id, token, machine number
Reply Pages::accountCheck(const QStringList &f)
{
    // f.value(0) gives an empty id when no fields were sent, which leads to "Account Error".
    const std::optional<UserRecord> user = store_.user(f.value(0));
    QString word;
    // The checks run in order: unknown user, then token, then state. A locked account is reported
    // here as "Account Stop", and only an active one gets its role word.
    if (!user)
        word = QStringLiteral("Account Error");
    else if (!tokenOk(f))
        word = QStringLiteral("Code Error");
    else if (user->state == UserState::Stopped || user->state == UserState::Locked)
        word = QStringLiteral("Account Stop");
    else if (user->state == UserState::LoggedIn)
        word = QStringLiteral("Account Used");
    else
        word = user->admin ? QStringLiteral("Cline Admin") : QStringLiteral("Cline User");
    return markedText(word, word);
}

// id, "Login" or "Logout", record number
Reply Pages::loginRecord(const QStringList &f)
{
    // Login record requests carry no token and are not token-checked.
    const QString id = f.value(0).trimmed();
    if (f.size() < 3 || !store_.user(id))
        return errorPage(404, QStringLiteral("Not Found"));
    if (is(f.at(1).trimmed(), QStringLiteral("Login"))) {
        // Login allocates a new record number; zero or less means the store could not.
        const qint64 n = store_.nextLoginRecord(id);
        if (n <= 0)
            return errorPage(500, QStringLiteral("Internal Server Error"));
        store_.appendStatus(id, now(), QStringLiteral("I"), QStringLiteral("使用者登入"));
        return markedText(QString::number(n), QStringLiteral("login record %1").arg(n));
    }
    if (is(f.at(1).trimmed(), QStringLiteral("Logout"))) {
        bool ok = false;
        // Logout echoes the record number back, or 0 when the field is not a number.
        const qint64 n = f.at(2).trimmed().toLongLong(&ok);
        store_.appendStatus(id, now(), QStringLiteral("0"), QStringLiteral("使用者登出"),
                            QStringLiteral("#%1").arg(ok ? n : 0));
        return markedText(QString::number(ok ? n : 0), QStringLiteral("logout record"));
    }
    return errorPage(400, QStringLiteral("Bad Request"));
}

// id, token
Reply Pages::jobConfiguration(const QStringList &f)
{
    // tokenOk guarantees at least two fields, so f.at(0) below is in range.
    if (!tokenOk(f))
        return errorPage(403, QStringLiteral("Forbidden"));
    // The client splits the whole reply into records: no marker, no line break at the end.
    return plainText(store_.jobConfiguration(f.at(0)), QStringLiteral("job configuration"));
}

// Lays out a list reply as each item's reference and attachment reference in turn, then the mark:
// two items give five fields, ref1,att1,ref2,att2,mark.
QString Pages::listReply(const Store::Listing &listing)
{
    QStringList elements;
    for (const Item &item : listing.items)
        elements << item.ref << item.attachmentRef;
    elements << QString::number(listing.mark);
    return elements.join(QLatin1Char(','));
}

// id, token, folder directory name, range kind "0", refresh mark
Reply Pages::downloadList(const QStringList &f)
{
    // A list reply ends in its mark, so it carries no marker; "Failed" queues nothing.
    if (f.size() < 5 || !tokenOk(f))
        return markedText(QStringLiteral("Failed"), QStringLiteral("Failed"));
    // The folder directory name in field 2 is mapped to its receive job. Field 3, the range kind,
    // is not read, and field 4 is the refresh mark passed to listNew.
    const QString job = store_.receiveJobOfFolder(f.at(0), f.at(2));
    const Store::Listing listing = store_.listNew(f.at(0), job, f.at(4));
    return plainText(listReply(listing),
                     QStringLiteral("%1 new, mark %2").arg(listing.items.size()).arg(listing.mark));
}

// id, token, folder directory name, range kind 1..3, day number
Reply Pages::historyList(const QStringList &f)
{
    if (f.size() < 5 || !tokenOk(f))
        return markedText(QStringLiteral("Failed"), QStringLiteral("Failed"));
    const QString job = store_.receiveJobOfFolder(f.at(0), f.at(2));
    // A range kind or day number that is not a number becomes 0.
    const Store::Listing listing =
        store_.listHistory(f.at(0), job, f.at(3).trimmed().toInt(), f.at(4).trimmed().toLongLong());
    return plainText(listReply(listing),
                     QStringLiteral("%1 listed, mark %2").arg(listing.items.size()).arg(listing.mark));
}

// id, token, item or attachment reference, mark
Reply Pages::item(const QStringList &f)
{
    if (f.size() < 3 || !tokenOk(f))
        return errorPage(403, QStringLiteral("Forbidden"));
    const QString ref = f.at(2).trimmed();
    const std::optional<Item> found = store_.findItem(f.at(0), ref);
    if (!found)
        return errorPage(404, QStringLiteral("Not Found"));
    Reply r;
    // References starting with "A" name attachments, which are sent as containers cached per user
    // and reference; any other reference sends the item's stored file as bytes.
    if (ref.startsWith(QLatin1Char('A'))) {
        QString why;
        const std::optional<QByteArray> bytes = containers_.containerOf(
            found->attachment, QStringLiteral("att-") + f.at(0).trimmed().toUpper() + QLatin1Char('-') + ref, &why);
        if (!bytes)
            return errorPage(500, QStringLiteral("Internal Server Error: ") + why);
        r.kind = Reply::Kind::Container;
        r.body = *bytes;
        r.summary = QStringLiteral("attachment %1/%2").arg(found->job, found->stem);
    } else {
        const std::optional<QByteArray> bytes = store_.itemFile(*found);
        if (!bytes)
            return errorPage(404, QStringLiteral("Not Found"));
        r.kind = Reply::Kind::Bytes;
        r.body = *bytes;
        r.summary = QStringLiteral("item %1/%2").arg(found->job, found->stem);
    }
    return r;
}

// id, token, range kind 1..3, start day counted from 1 January 1900
Reply Pages::status(const QStringList &f)
{
    const QString marker = frame::replyMarker();
    if (f.size() < 4 || !tokenOk(f))
        return markedText(QStringLiteral("Error,登入資訊有誤，請重新登入,"), QStringLiteral("Error"));
    const int kind = f.at(2).trimmed().toInt();
    // Range kind 1 covers one day, 2 five days and 3 thirty; any other kind gives span 0 and the
    // error reply.
    const int span = kind == 1 ? 1 : kind == 2 ? 5 : kind == 3 ? 30 : 0;
    bool ok = false;
    const qint64 start = f.at(3).trimmed().toLongLong(&ok);
    if (span == 0 || !ok)
        return markedText(QStringLiteral("Error,查詢區間有誤,"), QStringLiteral("Error"));
    // Day 0 is 1 January 1900, and the range includes both ends, span-1 days apart, so kind 2 from
    // day 45000 covers days 45000 to 45004.
    const QDate from = QDate(1900, 1, 1).addDays(start);
    const QList<StatusRecord> records = store_.statusRecords(f.at(0), from, from.addDays(span - 1));
    // The reply starts with OK, the upper-cased id, the kind and the record count, then four
    // fields per record, with "-" standing for an empty note.
    QStringList fields{QStringLiteral("OK"), f.at(0).trimmed().toUpper(), QString::number(kind),
                       QString::number(records.size())};
    for (const StatusRecord &r : records)
        fields << r.time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) << r.code << noComma(r.job)
               << (r.note.isEmpty() ? QStringLiteral("-") : noComma(r.note));
    // The empty last element makes the joined text end in a comma before the marker.
    fields << QString();
    return markedText(fields.join(QLatin1Char(',')), QStringLiteral("%1 records").arg(records.size()));
}

Reply Pages::updateList()
{
    QStringList entries;
    for (const UpdateEntry &e : store_.updateList())
        entries << e.name.leftJustified(20, QLatin1Char(' ')) + QString::number(e.dayNumber);
    entries << QString();
    // The summary subtracts the empty trailing element added above.
    return markedText(entries.join(QLatin1Char(',')), QStringLiteral("%1 entries").arg(entries.size() - 1));
}

Reply Pages::programBox(const QString &fileName)
{
    const QString file = store_.programBoxFile(fileName);
    // An empty path from the store means the name is not in the program box, which is answered
    // with 404.
    if (file.isEmpty())
        return errorPage(404, QStringLiteral("Not Found"));
    QString why;
    const std::optional<QByteArray> bytes =
        containers_.containerOf(file, QStringLiteral("progbox-") + fileName, &why);
    if (!bytes)
        return errorPage(500, QStringLiteral("Internal Server Error: ") + why);
    Reply r;
    r.kind = Reply::Kind::Container;
    r.body = *bytes;
    r.summary = QStringLiteral("program archive %1").arg(fileName);
    return r;
}

} // namespace qmr::server
