// The reference server's data: plain files under one data directory that a person can read and
// edit while the server runs (see README.txt written into the directory). Every public method
// is thread-safe; the page handlers of all worker threads share one store.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace qmr::server {

enum class UserState { Active, Locked, Stopped, LoggedIn };

QString userStateName(UserState state);
std::optional<UserState> userStateFromName(const QString &name);

struct UserRecord {
    QString id;
    UserState state = UserState::Active;
    bool admin = false;
    qint64 loginRecord = 0;
};

// One line of a user's job configuration.
struct Job {
    QString name;   // display name
    QString kind;   // "R" receive, "S" send, anything else a grouping node
    QString code;
    QString parent; // key of the parent, "0" at the top
    QString key;
};

struct Item {
    QString job;        // job code
    QString stem;       // file name without ".txt"
    QString path;       // the item's text file
    QString attachment; // the attachment file, empty when none
    QDate date;         // invalid when the item has no date (19 dashes) or an unreadable one
    QString ref;        // item reference as listed
    QString attachmentRef; // empty when none
};

struct StatusRecord {
    QDateTime time;
    QString code;
    QString job;
    QString note;
};

struct UpdateEntry {
    QString name;
    int dayNumber = 0;
};


class Store {
public:
    explicit Store(const QString &dataDir);

    QString dataDir() const { return dir_; }
    QString path(const QString &relative) const;

    // Normalises an id from a request: trimmed, upper case; empty when it is no valid id.
    static QString normalId(const QString &id);
    // Job codes and user ids: letters, digits, "_" and "-", 1 to 20 characters.
    static bool isSafeName(const QString &name);

    // Users.
    bool createUser(const QString &id, const QString &password, UserState state = UserState::Active,
                    bool admin = false);
    std::optional<UserRecord> user(const QString &id);
    bool checkPassword(const QString &id, const QString &password);
    bool setPassword(const QString &id, const QString &password);
    bool setState(const QString &id, UserState state);
    bool setToken(const QString &id, const QString &token);
    bool checkToken(const QString &id, const QString &token);
    // The next login record number of the user (grows with every login record); 0 when unknown.
    qint64 nextLoginRecord(const QString &id);
    bool maintenance();

    // Job configuration.
    bool writeJobs(const QString &id, const QList<Job> &jobs);
    QList<Job> jobs(const QString &id);
    // The job configuration as sent: header line and one CR LF separated line per job.
    QString jobConfiguration(const QString &id);
    // The receive job whose folder directory name (code + "_" + id) is given; empty when none.
    QString receiveJobOfFolder(const QString &id, const QString &folder);

    // Items. The attachment, when given, is copied into the item's attachment folder.
    bool addItem(const QString &id, const QString &job, const QString &stem, const QString &subject,
                 const QString &note, const QString &dateText, const QString &body,
                 const QString &attachmentName = {}, const QByteArray &attachment = {});
    struct Listing {
        QList<Item> items;
        qint64 mark = 0;
    };
    // The items of a receive job not yet delivered. The mark confirms every listing up to it;
    // listed items stay new until a later mark confirms them.
    Listing listNew(const QString &id, const QString &job, const QString &mark);
    // The items of a job dated from `day` for 1, 5 or 30 days (kind 1, 2, 3).
    Listing listHistory(const QString &id, const QString &job, int kind, qint64 day);
    // Marks every current item of the job as delivered (demo set-up: old items are not new).
    void markDelivered(const QString &id, const QString &job, const QDate &before);
    std::optional<Item> findItem(const QString &id, const QString &ref);
    // The item file as the client stores it: CP950 text, CR LF line ends.
    std::optional<QByteArray> itemFile(const Item &item);

    // Status records.
    bool appendStatus(const QString &id, const QDateTime &time, const QString &code,
                      const QString &job, const QString &note = {});
    QList<StatusRecord> statusRecords(const QString &id, const QDate &from, const QDate &to);

    // Program box and update list.
    QString programBoxFile(const QString &name);
    QList<UpdateEntry> updateList();

private:
    struct CachedUser {
        qint64 stamp = -1;
        QString passwordHash;
        QString tokenHash;
        UserRecord record;
    };
    struct ItemIndex {
        std::map<QString, qint64> dirStamps; // job code -> directory modification stamp
        std::map<QString, Item> byRef;
    };

    QString userDir(const QString &id) const;
    CachedUser *loadUser(const QString &id);
    bool writeUserValue(const QString &id, const QString &key, const QString &value);
    QList<Job> jobsLocked(const QString &id);
    QList<Item> scanJob(const QString &id, const QString &job);
    ItemIndex &indexOf(const QString &id, bool refresh);
    void remember(const QString &id, const QList<Item> &items);

    const QString dir_;
    std::mutex mutex_;
    std::map<QString, CachedUser> users_;
    std::map<QString, ItemIndex> indexes_;
    std::map<QString, std::pair<qint64, QByteArray>> itemBytes_; // path -> stamp, item file
    // item file path -> (stamps of the file and of its attachment folder, the item as read)
    std::map<QString, std::pair<std::pair<qint64, qint64>, Item>> scanned_;
};

} // namespace qmr::server
