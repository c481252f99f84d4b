// Reading the replies of the login, account check, login record and download list pages.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qmr::replies {

// Login: a reply word and its value. The marker alone means "Failed"; an empty reply or one
// without the marker gives an empty word.
struct LoginReply {
    QString word;
    QString value;
};
LoginReply parseLogin(const QString &reply);
// The message for a refused login word; nothing for "Pass".
QString loginFailureMessage(const QString &word);

// Account check at main-window start-up: nothing when the account may go on, else the message.
std::optional<QString> accountCheckMessage(const QString &reply);

// The login record number from the reply; nothing when the marker is missing or the payload
// is not a whole number.
struct LoginRecord {
    bool marked = false;
    std::optional<qint64> number;
};
LoginRecord parseLoginRecord(const QString &reply);

// Download list: reference pairs followed by the new mark.
struct ItemRefs {
    QString item;
    QString attachment; // blank: the item has no attachment
};
struct DownloadList {
    QList<ItemRefs> items;
    std::optional<QString> newMark; // the last element when it is a number and not the only one
};
DownloadList parseDownloadList(const QString &reply);

// The running mark a refresh starts with: "0" followed by the stored mark without blanks.
QString initialRunningMark(const QString &storedMark);

// Only the last 60 queued items are fetched.
struct FetchWindow {
    qsizetype start = 0;
    qsizetype shownTotal = 0;
};
FetchWindow fetchWindow(qsizetype queued);

} // namespace qmr::replies
