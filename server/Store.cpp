/*
 * Keeps all server data as plain files under one data directory and answers the pages from them:
 * users in user.ini, jobs in jobs.csv, items as text files with optional attachment folders,
 * download marks in marks.ini, status records, and the program box. One mutex_ guards the caches
 * (users_, scanned_, indexes_, itemBytes_) and the file updates. Methods that touch these take the
 * lock, while loadUser, writeUserValue, jobsLocked, scanJob, indexOf and remember expect it held.
 * Each cache entry is keyed by a file stamp, so a file edited by hand is read again at its next
 * use. Listing new items issues rising mark numbers; a later request naming a mark confirms it,
 * and items listed only under unconfirmed marks are listed again.
 */
#include "server/Store.h"

#include "common/Cp950.h"
#include "common/Dates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <openssl/evp.h>

#include <algorithm>

namespace qmr::server {

namespace {

// The count is also written into each stored hash, and passwordMatches rejects any other count.
// Changing this value therefore makes every stored password fail until it is set again.
constexpr int kHashIterations = 20000;
// The first line of the job configuration reply, ahead of one line per job.
const QString kJobHeader = QStringLiteral("作業別,類別,作業代碼,上層節點,節點");

// Tokens are kept only as this hex digest, so user.ini holds the digest and never the token.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Yields "pbkdf2-sha256$20000$<salt hex>$<64 hex digits>". The 32-byte PBKDF2-HMAC-SHA256 output
// becomes the last part.
QString hashPassword(const QString &password, const QByteArray &salt)
{
    const QByteArray pw = password.toUtf8();
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                      kHashIterations, EVP_sha256(), sizeof out, out);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kHashIterations)
        .arg(QString::fromLatin1(salt.toHex()),
             QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex()));
}

// Each call draws 16 fresh bytes of salt, so the same password stored twice gives two different
// strings.
QString newPasswordHash(const QString &password)
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return hashPassword(password, salt);
}

// Recomputes with the stored salt and compares the whole string. Prefix, count and salt are then
// equal by construction, so only the digest can differ.
bool passwordMatches(const QString &stored, const QString &password)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256")
        || parts.at(1).toInt() != kHashIterations)
        return false;
    const QString computed = hashPassword(password, QByteArray::fromHex(parts.at(2).toLatin1()));
    // Compare without an early exit.
    if (computed.size() != stored.size())
        return false;
    // Every character pair is XORed into diff, so the loop runs to the end even after a mismatch.
    int diff = 0;
    for (qsizetype i = 0; i < computed.size(); ++i)
        diff |= computed.at(i).unicode() ^ stored.at(i).unicode();
    return diff == 0;
}

// Written by the Store constructor only when README.txt is missing, so a copy edited by hand is
// kept.
const QString kReadme = QStringLiteral(R"(Data directory of the QMR reference server. Every file is plain text (UTF-8) and may be edited
while the server runs; the server reads each file again when it changes.

users/<ID>/user.ini        [user] password (salted PBKDF2 hash; write password_plain=NEW to set a
                           new one, the server replaces it by its hash), state (active, locked,
                           stopped, logged-in), role (user, admin), token (hash of the current
                           login token), login_record (last login record number)
users/<ID>/jobs.csv        job configuration, one job a line: name,kind,code,parent,key
                           (kind R receive, S send, anything else a grouping node; parent 0 = top)
users/<ID>/items/<JOB>/<NAME>.txt
                           one item: line 1 subject, line 2 attachment note, line 3 date
                           (yyyy/MM/dd HH:mm:ss) or 19 dashes, then the body
users/<ID>/items/<JOB>/<NAME>.files/<file>
                           the item's attachment (the one file in that folder), sent as a container
users/<ID>/marks.ini       which items were listed under which download mark (delete to make every
                           item new again)
users/<ID>/status.csv      status records: yyyy/MM/dd HH:mm:ss,code,job name,note
progbox/<file>             program box: real files, sent as program archives (containers)
update.lst                 update list: file name[,date or day number] per line; without the file,
                           every file of progbox/ is listed
server.ini                 [server] maintenance=true answers every login "Sys Maintain"
faults.txt                 fault switches, one a line: PAGE KIND [COUNT] [ARG]; read again when changed
qmr.conf                   optional ArchivePassPhrase=... for containers
tls/server.crt, tls/server.key
                           the server's certificate (also the CA file for QMR_CA_FILE) and key
cache/                     containers made from real files; may be deleted at any time
requests.log               one line per request (passwords and tokens masked)
)");

// Returns milliseconds since the epoch times 1000 plus size mod 1000, or -1 for a missing path. A
// file modified at 5000 ms with 2345 bytes gets 5000345.
qint64 stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    return info.lastModified().toMSecsSinceEpoch() * 1000 + (info.size() % 1000);
}

// A missing or unreadable file gives an empty list. CRs are removed, so CRLF and LF files read
// alike. A final newline leaves one empty last element, which callers skip as blank.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

// Parent folders are made first. QSaveFile writes a temporary file and renames it on commit, so
// readers see either the old or the whole new file. The result is commit's.
bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

QString refOf(const QString &job, const QString &stem)
{
    const QByteArray h = QCryptographicHash::hash((job + QLatin1Char('/') + stem).toUtf8(),
                                                  QCryptographicHash::Sha1);
    return QString::fromLatin1(h.toHex().left(12)).toUpper();
}

// Leading zeros are dropped while keeping at least one character: "0007" gives 7 and "000" gives
// 0. Text that is no number, and any value of 0 or less, gives 0.
qint64 parseMark(const QString &text)
{
    QString t = text.trimmed();
    while (t.size() > 1 && t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

// Items go out oldest first, so that a client that keeps only the last ones keeps the newest.
void sortByDate(QList<Item> &items)
{
    // Undated items go first, then dates ascending, and equal dates fall back to stem order, so
    // "a" precedes "b". stable_sort keeps the order of anything else that compares equal.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.date != b.date)
            return !a.date.isValid() || (b.date.isValid() && a.date < b.date);
        return a.stem < b.stem;
    });
}

} // namespace

// These names are what user.ini stores under state, and userStateFromName reads them back.
QString userStateName(UserState state)
{
    switch (state) {
    case UserState::Active: return QStringLiteral("active");
    case UserState::Locked: return QStringLiteral("locked");
    case UserState::Stopped: return QStringLiteral("stopped");
    case UserState::LoggedIn: return QStringLiteral("logged-in");
    }
    return {};
}

// Matching ignores surrounding space and letter case, so " Locked " gives Locked. An unknown name
// gives nullopt, which loadUser turns into Active.
std::optional<UserState> userStateFromName(const QString &name)
{
    for (UserState s : {UserState::Active, UserState::Locked, UserState::Stopped, UserState::LoggedIn}) {
        if (name.trimmed().compare(userStateName(s), Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

namespace {
// An invalid moment for a text that is no date.
QDateTime parseMoment(const QString &text) { return dates::parseDateTime(text).value_or(QDateTime()); }
} // namespace

// dir_ is made absolute once, so every path() result is absolute.
Store::Store(const QString &dataDir) : dir_(QDir(dataDir).absolutePath())
{
    QDir().mkpath(path(QStringLiteral("users")));
    QDir().mkpath(path(QStringLiteral("progbox")));
    const QString readme = path(QStringLiteral("README.txt"));
    if (!QFileInfo::exists(readme))
        writeFileAtomically(readme, kReadme.toUtf8());
}

// Joins without any check. Callers pass fixed names or ids and job codes already accepted by
// normalId or isSafeName.
QString Store::path(const QString &relative) const
{
    return dir_ + QLatin1Char('/') + relative;
}

// " ab1 " becomes "AB1". An id with a slash, a dot, a space inside, or more than 20 characters
// gives an empty string, so an id can never point outside users/.
QString Store::normalId(const QString &id)
{
    const QString n = id.trimmed().toUpper();
    return isSafeName(n) ? n : QString();
}

bool Store::isSafeName(const QString &name)
{
    // The pattern is anchored at both ends, so the whole name must match.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,20}$"));
    return re.match(name).hasMatch();
}

QString Store::userDir(const QString &id) const
{
    return path(QStringLiteral("users/") + id);
}

// ---- users -----------------------------------------------------------------------------------

Store::CachedUser *Store::loadUser(const QString &rawId)
{
    // The caller holds mutex_. The pointer refers into users_ and stays valid only until that
    // entry is erased, which is why callers copy what they need before unlocking.
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return nullptr;
    const QString file = userDir(id) + QStringLiteral("/user.ini");
    const qint64 stamp = stampOf(file);
    // A missing user.ini also drops any cached entry, so a deleted user disappears at once.
    if (stamp < 0) {
        users_.erase(id);
        return nullptr;
    }
    CachedUser &cached = users_[id];
    if (cached.stamp == stamp)
        return &cached;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("user"));
    // A person may write a password in the clear; it is replaced by its hash at once.
    const QString plain = ini.value(QStringLiteral("password_plain")).toString();
    if (!plain.isEmpty()) {
        // The clear password is trimmed and upper-cased like every other password path, so "abc"
        // and "ABC" are the same password.
        ini.setValue(QStringLiteral("password"), newPasswordHash(plain.trimmed().toUpper()));
        ini.remove(QStringLiteral("password_plain"));
        ini.sync();
    }
    cached.passwordHash = ini.value(QStringLiteral("password")).toString();
    cached.tokenHash = ini.value(QStringLiteral("token")).toString();
    cached.record.id = id;
    cached.record.state = userStateFromName(ini.value(QStringLiteral("state")).toString())
                              .value_or(UserState::Active);
    cached.record.admin = ini.value(QStringLiteral("role")).toString().trimmed()
                          == QLatin1String("admin");
    cached.record.loginRecord = ini.value(QStringLiteral("login_record")).toLongLong();
    ini.endGroup();
    // The stamp is taken again because the sync above may have rewritten the file. Keeping the
    // earlier stamp would make the next call reload.
    cached.stamp = stampOf(file);
    return &cached;
}

// Expects the lock and a normalised id. The cached entry is dropped so the next loadUser reads the
// new value. On a QSettings error the cache is left as it was.
bool Store::writeUserValue(const QString &id, const QString &key, const QString &value)
{
    const QString file = userDir(id) + QStringLiteral("/user.ini");
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("user/") + key, value);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    users_.erase(id);
    return true;
}

// The old user.ini is removed first, so creating an existing id resets password, state, role and
// token, and sets the login record to 0. jobs.csv, items, marks and status in the folder stay.
bool Store::createUser(const QString &rawId, const QString &password, UserState state, bool admin)
{
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty() || !QDir().mkpath(userDir(id)))
        return false;
    const QString file = userDir(id) + QStringLiteral("/user.ini");
    QFile::remove(file);
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("user"));
        ini.setValue(QStringLiteral("password"), newPasswordHash(password.trimmed().toUpper()));
        ini.setValue(QStringLiteral("state"), userStateName(state));
        ini.setValue(QStringLiteral("role"), admin ? QStringLiteral("admin") : QStringLiteral("user"));
        ini.setValue(QStringLiteral("token"), QString());
        ini.setValue(QStringLiteral("login_record"), 0);
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    users_.erase(id);
    return true;
}

std::optional<UserRecord> Store::user(const QString &id)
{
    const std::lock_guard lock(mutex_);
    const CachedUser *u = loadUser(id);
    if (!u)
        return std::nullopt;
    return u->record;
}

// Only the stored hash is copied under the lock, because the cached entry may be replaced once the
// lock is released.
bool Store::checkPassword(const QString &id, const QString &password)
{
    QString stored;
    {
        const std::lock_guard lock(mutex_);
        const CachedUser *u = loadUser(id);
        if (!u)
            return false;
        stored = u->passwordHash;
    }
    // The slow hash runs outside the lock.
    return passwordMatches(stored, password.trimmed().toUpper());
}

// The slow hash runs before the lock is taken. The loadUser check keeps writeUserValue from
// creating a user.ini for an id that does not exist.
bool Store::setPassword(const QString &id, const QString &password)
{
    const QString hash = newPasswordHash(password.trimmed().toUpper());
    const std::lock_guard lock(mutex_);
    return loadUser(id) && writeUserValue(normalId(id), QStringLiteral("password"), hash);
}

bool Store::setState(const QString &id, UserState state)
{
    const std::lock_guard lock(mutex_);
    return loadUser(id) && writeUserValue(normalId(id), QStringLiteral("state"), userStateName(state));
}

bool Store::setToken(const QString &id, const QString &token)
{
    const std::lock_guard lock(mutex_);
    return loadUser(id) && writeUserValue(normalId(id), QStringLiteral("token"), sha256Hex(token));
}

// A new user has an empty token hash, so every token fails until setToken. A blank token fails
// too. Otherwise the trimmed token's digest must equal the stored one.
bool Store::checkToken(const QString &id, const QString &token)
{
    const std::lock_guard lock(mutex_);
    const CachedUser *u = loadUser(id);
    return u && !u->tokenHash.isEmpty() && !token.trimmed().isEmpty()
           && u->tokenHash == sha256Hex(token.trimmed());
}

// A stored 41 is written as 42 and 42 is returned. An unknown user or a failed write returns 0, so
// 0 never names a real record.
qint64 Store::nextLoginRecord(const QString &id)
{
    const std::lock_guard lock(mutex_);
    const CachedUser *u = loadUser(id);
    if (!u)
        return 0;
    const qint64 next = u->record.loginRecord + 1;
    if (!writeUserValue(normalId(id), QStringLiteral("login_record"), QString::number(next)))
        return 0;
    return next;
}

// Read at every call with no cache, so an edit takes effect at the next login. A missing file or
// key reads as false.
bool Store::maintenance()
{
    const QSettings ini(path(QStringLiteral("server.ini")), QSettings::IniFormat);
    return ini.value(QStringLiteral("server/maintenance")).toBool();
}

// ---- jobs ------------------------------------------------------------------------------------

bool Store::writeJobs(const QString &rawId, const QList<Job> &jobs)
{
    // Rewrites the whole file. Its first line starts with # so jobsLocked skips it, and each job's
    // fields are joined with commas as given.
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return false;
    QString text = QStringLiteral("# 顯示名稱,類別 (R 收件, S 傳送, 其他為群組),作業代碼,上層節點 (0 為最上層),節點\n");
    for (const Job &j : jobs)
        text += QStringList{j.name, j.kind, j.code, j.parent, j.key}.join(QLatin1Char(',')) + QLatin1Char('\n');
    return writeFileAtomically(userDir(id) + QStringLiteral("/jobs.csv"), text.toUtf8());
}

// Expects the lock and a normalised id. Blank and # lines are skipped, and missing fields read as
// empty strings, so "IN,R" gives a job with no code, parent or key.
QList<Job> Store::jobsLocked(const QString &id)
{
    QList<Job> jobs;
    for (const QString &line : readLines(userDir(id) + QStringLiteral("/jobs.csv"))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        Job j;
        j.name = f.value(0).trimmed();
        j.kind = f.value(1).trimmed();
        j.code = f.value(2).trimmed();
        j.parent = f.value(3).trimmed();
        j.key = f.value(4).trimmed();
        jobs << j;
    }
    return jobs;
}

QList<Job> Store::jobs(const QString &rawId)
{
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    return id.isEmpty() ? QList<Job>() : jobsLocked(id);
}

// Lines are joined with CRLF and no CRLF is added after the last. The lock is taken inside jobs().
QString Store::jobConfiguration(const QString &id)
{
    QStringList lines{kJobHeader};
    for (const Job &j : jobs(id))
        lines << QStringList{j.name, j.kind, j.code, j.parent, j.key}.join(QLatin1Char(','));
    return lines.join(QStringLiteral("\r\n"));
}

// For id ABC and a receive job with code IN1, the folder "in1_abc" matches and IN1 is returned.
// Only R jobs with a safe code count, the first match in file order wins, and no match gives an
// empty string.
QString Store::receiveJobOfFolder(const QString &rawId, const QString &folder)
{
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return {};
    for (const Job &j : jobs(id)) {
        if (j.kind == QLatin1String("R") && isSafeName(j.code)
            && folder.trimmed().compare(j.code + QLatin1Char('_') + id, Qt::CaseInsensitive) == 0)
            return j.code;
    }
    return {};
}

// ---- items -----------------------------------------------------------------------------------

bool Store::addItem(const QString &rawId, const QString &job, const QString &stem,
                    const QString &subject, const QString &note, const QString &dateText,
                    const QString &body, const QString &attachmentName, const QByteArray &attachment)
{
    // The job must be a safe name and the stem non-empty without '/'. The text file has subject,
    // note and date text on the first three lines, then the body.
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty() || !isSafeName(job) || stem.isEmpty() || stem.contains(QLatin1Char('/')))
        return false;
    const QString base = userDir(id) + QStringLiteral("/items/") + job + QLatin1Char('/') + stem;
    const QString text = subject + QLatin1Char('\n') + note + QLatin1Char('\n') + dateText
                         + QLatin1Char('\n') + body;
    if (!writeFileAtomically(base + QStringLiteral(".txt"), text.toUtf8()))
        return false;
    // The attachment goes into <stem>.files/, which is the folder scanJob reads. A name with '/'
    // or a leading '.' returns false.
    if (!attachmentName.isEmpty()) {
        if (attachmentName.contains(QLatin1Char('/')) || attachmentName.startsWith(QLatin1Char('.')))
            return false;
        if (!writeFileAtomically(base + QStringLiteral(".files/") + attachmentName, attachment))
            return false;
    }
    return true;
}

// Expects the lock. Only *.txt files in name order are read, and stems containing a comma are
// passed over. A cached Item is reused while both the text file's and the attachment folder's
// stamps match. An absent folder stamps as -1, so adding the folder invalidates the entry.
QList<Item> Store::scanJob(const QString &id, const QString &job)
{
    QList<Item> items;
    const QDir dir(userDir(id) + QStringLiteral("/items/") + job);
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        Item item;
        item.job = job;
        item.stem = name.chopped(4);
        if (item.stem.contains(QLatin1Char(',')))
            continue;
        item.path = dir.filePath(name);
        const QString attachmentDir = dir.filePath(item.stem + QStringLiteral(".files"));
        // Reading every item file at every listing is what a listing would cost most: keep what
        // was read until the file or its attachment folder changes.
        const std::pair<qint64, qint64> stamps{stampOf(item.path), stampOf(attachmentDir)};
        const auto cached = scanned_.find(item.path);
        if (cached != scanned_.end() && cached->second.first == stamps) {
            items << cached->second.second;
            continue;
        }
        const QStringList lines = readLines(item.path);
        item.date = parseMoment(lines.value(2)).date();
        item.ref = QStringLiteral("I") + refOf(job, item.stem);
        const QDir att(attachmentDir);
        const QStringList files = att.entryList(QDir::Files, QDir::Name);
        if (!files.isEmpty()) {
            // The attachment is the first file by name in the folder. With several files, the
            // others are ignored.
            item.attachment = att.filePath(files.first());
            item.attachmentRef = QStringLiteral("A") + refOf(job, item.stem);
        }
        scanned_[item.path] = {stamps, item};
        items << item;
    }
    sortByDate(items);
    return items;
}

// With refresh false, returns whatever remember() has gathered, possibly nothing. With refresh
// true, rebuilds the index from every R job with a safe code. The item reference and its
// attachment reference both map to the same Item.
Store::ItemIndex &Store::indexOf(const QString &id, bool refresh)
{
    ItemIndex &index = indexes_[id];
    if (!refresh)
        return index;
    index = ItemIndex();
    for (const Job &j : jobsLocked(id)) {
        if (j.kind != QLatin1String("R") || !isSafeName(j.code))
            continue;
        for (const Item &item : scanJob(id, j.code)) {
            index.byRef[item.ref] = item;
            if (!item.attachmentRef.isEmpty())
                index.byRef[item.attachmentRef] = item;
        }
    }
    return index;
}

// Merges into the existing index and never clears it, so earlier listings stay findable.
void Store::remember(const QString &id, const QList<Item> &items)
{
    // Listed items become findable by their references without rescanning every job.
    ItemIndex &index = indexes_[id];
    for (const Item &item : items) {
        index.byRef[item.ref] = item;
        if (!item.attachmentRef.isEmpty())
            index.byRef[item.attachmentRef] = item;
    }
}

// Example: issued 5 and confirmed 3, and the client sends "0004". Confirmed becomes 4. Items never
// listed (0) or listed under 5 are listed again, issued becomes 6, each listed item is stored
// under 6, and 6 is returned. With nothing to list, 5 is returned and no mark is issued.
Store::Listing Store::listNew(const QString &rawId, const QString &job, const QString &markText)
{
    const std::lock_guard lock(mutex_);
    Listing out;
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return out;
    QSettings marks(userDir(id) + QStringLiteral("/marks.ini"), QSettings::IniFormat);
    qint64 issued = marks.value(QStringLiteral("mark/issued")).toLongLong();
    qint64 confirmed = marks.value(QStringLiteral("mark/confirmed")).toLongLong();
    // Capping at issued means a client cannot confirm a mark that was never given out. Confirmed
    // never goes down.
    const qint64 requested = std::min(parseMark(markText), issued);
    if (requested > confirmed) {
        confirmed = requested;
        marks.setValue(QStringLiteral("mark/confirmed"), confirmed);
    }
    // An unsafe job name lists nothing, but a confirmation is still saved and the current mark is
    // returned.
    if (isSafeName(job)) {
        const QString group = QStringLiteral("job-") + job + QLatin1Char('/');
        for (const Item &item : scanJob(id, job)) {
            const qint64 listed = marks.value(group + item.stem).toLongLong();
            if (listed == 0 || listed > confirmed)
                out.items << item;
        }
        if (!out.items.isEmpty()) {
            ++issued;
            marks.setValue(QStringLiteral("mark/issued"), issued);
            for (const Item &item : out.items)
                marks.setValue(group + item.stem, issued);
            remember(id, out.items);
        }
    }
    marks.sync();
    out.mark = issued;
    return out;
}

// Kinds 1, 2 and 3 cover 1, 5 and 30 days starting at the given day number. Kind 2 on day D covers
// D to D+4 inclusive. Any other kind gives no items with the current mark. Marks are never changed
// here, and undated items are never listed.
Store::Listing Store::listHistory(const QString &rawId, const QString &job, int kind, qint64 day)
{
    const std::lock_guard lock(mutex_);
    Listing out;
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return out;
    const QSettings marks(userDir(id) + QStringLiteral("/marks.ini"), QSettings::IniFormat);
    out.mark = marks.value(QStringLiteral("mark/issued")).toLongLong();
    const int span = kind == 1 ? 1 : kind == 2 ? 5 : kind == 3 ? 30 : 0;
    if (span == 0 || !isSafeName(job))
        return out;
    const QDate from = dates::dateOfDayNumber(day);
    const QDate to = from.addDays(span - 1);
    for (const Item &item : scanJob(id, job)) {
        if (item.date.isValid() && item.date >= from && item.date <= to)
            out.items << item;
    }
    // Items listed here become findable by reference just like newly listed ones.
    remember(id, out.items);
    return out;
}

// Raises issued to at least 1 and confirms it. Items dated strictly before `before` are stored
// under mark 1, which is never above confirmed, so listNew skips them. An item dated on `before`
// itself stays new.
void Store::markDelivered(const QString &rawId, const QString &job, const QDate &before)
{
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty() || !isSafeName(job))
        return;
    QSettings marks(userDir(id) + QStringLiteral("/marks.ini"), QSettings::IniFormat);
    const qint64 issued = std::max<qint64>(1, marks.value(QStringLiteral("mark/issued")).toLongLong());
    marks.setValue(QStringLiteral("mark/issued"), issued);
    marks.setValue(QStringLiteral("mark/confirmed"), issued);
    for (const Item &item : scanJob(id, job)) {
        if (item.date.isValid() && item.date < before)
            marks.setValue(QStringLiteral("job-") + job + QLatin1Char('/') + item.stem, 1);
    }
    marks.sync();
}

// Tries the index as it stands first and rebuilds it only on a miss. A hit also needs the item's
// text file to still exist, otherwise the rebuilt index decides. The reference is trimmed, so "
// IABC " finds "IABC".
std::optional<Item> Store::findItem(const QString &rawId, const QString &ref)
{
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return std::nullopt;
    for (bool refresh : {false, true}) {
        const ItemIndex &index = indexOf(id, refresh);
        const auto it = index.byRef.find(ref.trimmed());
        if (it != index.byRef.end() && QFileInfo::exists(it->second.path))
            return it->second;
    }
    return std::nullopt;
}

// The stamp check and the cache store take the lock, but reading and converting the file happen
// without it. "S\nN\nD\nbody\n\n" loses its trailing empty lines (never fewer than three lines
// remain) and becomes "S\r\nN\r\nD\r\nbody\r\n" in CP950.
std::optional<QByteArray> Store::itemFile(const Item &item)
{
    // Item files are read far more often than they change: keep the converted bytes until the
    // file's time or size changes.
    const qint64 stamp = stampOf(item.path);
    {
        const std::lock_guard lock(mutex_);
        const auto it = itemBytes_.find(item.path);
        if (it != itemBytes_.end() && it->second.first == stamp)
            return it->second.second;
    }
    QFile f(item.path);
    if (stamp < 0 || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (lines.size() > 3 && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray bytes = cp950::toBytes(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    const std::lock_guard lock(mutex_);
    itemBytes_[item.path] = {stamp, bytes};
    return bytes;
}

// ---- status ----------------------------------------------------------------------------------

bool Store::appendStatus(const QString &rawId, const QDateTime &time, const QString &code,
                         const QString &job, const QString &note)
{
    // Each field has commas turned into full-width commas and newlines removed, so a record stays
    // one line of four fields. Opening for append creates status.csv if needed, and a write of
    // zero bytes returns false.
    const std::lock_guard lock(mutex_);
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return false;
    auto clean = [](QString s) { return s.replace(QLatin1Char(','), QStringLiteral("，")).remove(QLatin1Char('\n')); };
    QFile f(userDir(id) + QStringLiteral("/status.csv"));
    if (!f.open(QIODevice::Append))
        return false;
    const QString line = time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QLatin1Char(',')
                         + clean(code) + QLatin1Char(',') + clean(job) + QLatin1Char(',')
                         + clean(note) + QLatin1Char('\n');
    return f.write(line.toUtf8()) > 0;
}

QList<StatusRecord> Store::statusRecords(const QString &rawId, const QDate &from, const QDate &to)
{
    const std::lock_guard lock(mutex_);
    QList<StatusRecord> out;
    const QString id = normalId(rawId);
    if (id.isEmpty())
        return out;
    for (const QString &line : readLines(userDir(id) + QStringLiteral("/status.csv"))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        // Fields from the fourth on are joined back with a full-width comma, so an extra comma in
        // a line edited by hand stays inside the note.
        StatusRecord r{parseMoment(f.value(0)), f.value(1).trimmed(), f.value(2).trimmed(),
                       f.mid(3).join(QStringLiteral("，")).trimmed()};
        // from and to are inclusive calendar dates, and lines whose time is not a date are
        // skipped.
        if (r.time.isValid() && r.time.date() >= from && r.time.date() <= to)
            out << r;
    }
    // stable_sort keeps file order among records with the same time.
    std::stable_sort(out.begin(), out.end(),
                     [](const StatusRecord &a, const StatusRecord &b) { return a.time < b.time; });
    return out;
}

// ---- program box -----------------------------------------------------------------------------

QString Store::programBoxFile(const QString &name)
{
    // Only plain names directly in the program box.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return {};
    // Gives the absolute path only when it names an existing regular file, and an empty string
    // otherwise.
    const QFileInfo info(path(QStringLiteral("progbox/")) + name);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

// Entries come from update.lst when it exists, otherwise from the names of progbox/ files, which
// have no second field. A second field that is an integer is the day number; otherwise it must
// parse as a date, or the line is dropped. A line without a day takes the local modification date
// of that file in progbox/, and is dropped when the file is missing.
QList<UpdateEntry> Store::updateList()
{
    QList<UpdateEntry> out;
    const QString listFile = path(QStringLiteral("update.lst"));
    QStringList lines;
    if (QFileInfo::exists(listFile)) {
        lines = readLines(listFile);
    } else {
        lines = QDir(path(QStringLiteral("progbox"))).entryList(QDir::Files, QDir::Name);
    }
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        UpdateEntry e;
        e.name = f.value(0).trimmed();
        // The client reads names from a 20-character field.
        if (e.name.isEmpty() || e.name.size() > 20)
            continue;
        const QString day = f.value(1).trimmed();
        if (!day.isEmpty()) {
            bool ok = false;
            e.dayNumber = day.toInt(&ok);
            if (!ok) {
                const QDateTime dt = parseMoment(day);
                if (!dt.isValid())
                    continue;
                e.dayNumber = int(dates::dayNumber(dt.date()));
            }
        } else {
            const QString file = programBoxFile(e.name);
            if (file.isEmpty())
                continue;
            e.dayNumber = int(dates::dayNumber(QFileInfo(file).lastModified().toLocalTime().date()));
        }
        out << e;
    }
    return out;
}

} // namespace qmr::server
