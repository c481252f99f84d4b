/*
 * Turns raw server replies into values. The login and account parsers first check for the frame
 * marker and read the payload through the frame helpers. The message functions map reply words to
 * fixed user messages. The download list parser, the initial running mark and the fetch window are
 * plain string and count rules that the refresh uses.
 */
#include "client/core/ServerReplies.h"

#include "common/RequestFrame.h"

#include <QRegularExpression>
#include <QStringList>

namespace qmr::replies {

LoginReply parseLogin(const QString &reply)
{
    if (reply.isEmpty() || !frame::hasMarker(reply))
        return {};
    if (reply == frame::replyMarker())
        return {QStringLiteral("Failed"), QString()};
    const QString payload = frame::payload(reply);
    // Only the first comma splits: the payload "Pass,ab,c" gives the word "Pass" and the value
    // "ab,c". With no comma, the whole payload is the word.
    const qsizetype comma = payload.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {payload, QString()};
    return {payload.left(comma), payload.mid(comma + 1)};
}

QString loginFailureMessage(const QString &word)
{
    if (word == QLatin1String("Pass"))
        return {};
    if (word == QLatin1String("Failed"))
        return QStringLiteral("密碼輸入錯誤請重新輸入");
    if (word == QLatin1String("Locked"))
        return QStringLiteral("此帳號已鎖定，請聯絡系統管理者");
    if (word == QLatin1String("Ver Error"))
        return QStringLiteral("版本錯誤，請重新下載安裝");
    if (word == QLatin1String("Sys Maintain"))
        return QStringLiteral("系統維護中，請稍後重試或聯絡系統管理者");
    // Any other word, an empty one included, is appended after the generic failure text, so the
    // user sees what the server sent.
    return QStringLiteral("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員\r\n系統回傳訊息 : ") + word;
}

std::optional<QString> accountCheckMessage(const QString &reply)
{
    if (reply.isEmpty())
        return QStringLiteral("系統連結錯誤,請檢查憑證設定是否正確或聯絡系統管理員");
    if (!frame::hasMarker(reply))
        return QStringLiteral("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員");
    const QString payload = frame::payload(reply);
    // Only these two payloads let the account go on; every other marked payload gets a message.
    if (payload == QLatin1String("Cline User") || payload == QLatin1String("Cline Admin"))
        return std::nullopt;
    if (payload == QLatin1String("Code Error"))
        return QStringLiteral("密碼比對有誤,請重新確認或聯絡系統管理員");
    if (payload == QLatin1String("Account Error"))
        return QStringLiteral("無此登入識別碼");
    if (payload == QLatin1String("Account Used"))
        return QStringLiteral("此識別碼已登入過,請聯絡系統管理員");
    if (payload == QLatin1String("Account Stop"))
        return QStringLiteral("此識別碼已停用,請聯絡系統管理員");
    return QStringLiteral("系統異常,請聯絡系統管理員");
}

LoginRecord parseLoginRecord(const QString &reply)
{
    LoginRecord record;
    record.marked = frame::hasMarker(reply);
    if (!record.marked)
        return record;
    bool ok = false;
    const qint64 number = frame::payload(reply).trimmed().toLongLong(&ok);
    if (ok)
        record.number = number;
    return record;
}

DownloadList parseDownloadList(const QString &reply)
{
    DownloadList list;
    const QStringList elements = reply.split(QLatin1Char(','));
    // For "a,b,c,d,42", last is 4, so "42" becomes the new mark and the pairs (a,b) and (c,d) are
    // read. For "a,b,c,7", the lone c before the mark is dropped. A single element gives neither a
    // mark nor items.
    const qsizetype last = elements.size() - 1;
    if (last >= 1) {
        static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
        if (number.match(elements[last]).hasMatch())
            list.newMark = elements[last];
    }
    for (qsizetype i = 0; i + 1 < last; i += 2)
        list.items.append({elements[i], elements[i + 1]});
    return list;
}

QString initialRunningMark(const QString &storedMark)
{
    return QLatin1Char('0') + storedMark.trimmed();
}

FetchWindow fetchWindow(qsizetype queued)
{
    // 75 queued items give a window that starts at 15 and shows 60; 40 give a window that starts
    // at 0 and shows 40.
    if (queued >= 60)
        return {queued - 60, 60};
    return {0, queued};
}

} // namespace qmr::replies
