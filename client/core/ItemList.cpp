/*
 * Reads the three header lines of each item file and turns its date line into a numeric key and
 * its read state into a prefix. Both are joined with the item file name and the container name
 * into entry texts. buildListing scans a folder once, deletes item files whose header or date
 * cannot be read, together with their containers, and sorts the entries case-insensitively. It
 * then renders one row per entry from the headers it kept by file name. The fitting helpers cut a
 * subject to a column width in which a wide character counts twice.
 */
#include "client/core/ItemList.h"

#include "client/core/MailboxNames.h"
#include "common/Cp950.h"
#include "common/Dates.h"
#include "common/Platform.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace qmr::itemlist {

namespace {
// Subtracting the day number from this base gives later dates smaller keys, so among keys with the
// same number of digits the ascending text sort lists newer items first.
constexpr double kDateKeyBase = 500000.0;
constexpr double kNoDateKey = 98231.0;

// Splits off the next line ending in CR LF, CR or LF; false at the end of the text.
bool takeLine(const QByteArray &data, qsizetype &pos, QByteArray &line)
{
    if (pos >= data.size())
        return false;
    qsizetype end = pos;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n')
        ++end;
    line = data.mid(pos, end - pos);
    // A CR followed by an LF is consumed as one ending, so CR LF files yield no empty lines in
    // between. A final line without a terminator is still returned.
    if (end < data.size() && data[end] == '\r')
        ++end;
    if (end < data.size() && data[end] == '\n')
        ++end;
    pos = end;
    return true;
}
} // namespace

std::optional<ItemHeader> readItemHeader(const QString &path)
{
    // Plain system calls: this runs for every file of a folder, and a file object's extra status
    // queries cost more than the read itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The three header lines sit at the start; read on only for unusually long ones.
    QByteArray data;
    qsizetype lineEnds = 0;
    // Reads 4096 bytes first, then chunks that grow fourfold (16384, 65536, and so on) up to
    // 4194304 bytes. It stops once six CR or LF bytes have been seen, which is enough for three
    // lines even when each ends in CR LF.
    for (qsizetype chunk = 4096; lineEnds < 6; chunk = qMin<qsizetype>(chunk * 4, 1 << 22)) {
        const qsizetype old = data.size();
        data.resize(old + chunk);
        const ssize_t n = ::read(fd, data.data() + old, size_t(chunk));
        // An interrupted read drops the space reserved for it and tries again. The loop step still
        // enlarges the next chunk.
        if (n < 0 && errno == EINTR) {
            data.resize(old);
            continue;
        }
        // End of file or a read error keeps what was read so far. A file with fewer than three
        // lines then fails in takeLine below.
        data.resize(old + qMax<qsizetype>(n, 0));
        if (n <= 0)
            break;
        for (qsizetype i = old; i < data.size(); ++i)
            lineEnds += (data[i] == '\n' || data[i] == '\r') ? 1 : 0;
    }
    ::close(fd);
    qsizetype pos = 0;
    QByteArray lines[3];
    for (QByteArray &line : lines) {
        if (!takeLine(data, pos, line))
            return std::nullopt;
    }
    return ItemHeader{cp950::toText(lines[0]), cp950::toText(lines[1]), cp950::toText(lines[2])};
}

std::optional<double> dateKey(const QString &dateLine)
{
    // The 19-dash line maps to a fixed key. Any other line must parse as a date, or the item is
    // treated as broken by buildListing.
    if (dateLine == kNoDate)
        return kNoDateKey;
    const std::optional<QDateTime> moment = dates::parseDateTime(dateLine);
    if (!moment)
        return std::nullopt;
    return kDateKeyBase - dates::dayNumber(*moment);
}

// A blank sorts before '*', so unread items (two blanks) come before read ones in the ascending
// sort. For example, a read item with key 455000 gives "*  455000".
QString sortKey(bool read, double key)
{
    // Fifteen significant digits and no trailing zeros, as numbers are written as text here.
    return (read ? QStringLiteral("*  ") : QStringLiteral("  ")) + QString::number(key, 'g', 15);
}

QString entryText(const QString &key, const QString &itemFileName)
{
    return key + kEntrySeparator + itemFileName + kEntrySeparator + mailbox::containerName(itemFileName);
}

Entry splitEntry(const QString &entry)
{
    const QStringList parts = entry.split(kEntrySeparator);
    Entry e;
    if (parts.size() > 0)
        e.sortKey = parts[0];
    if (parts.size() > 1)
        e.itemFile = parts[1];
    if (parts.size() > 2)
        e.container = parts[2];
    return e;
}

// For example, 2.5 gives 2, 3.5 gives 4, 2.4 gives 2 and 2.6 gives 3.
qint64 roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return qint64(floor);
    if (diff > 0.5)
        return qint64(floor) + 1;
    return (qint64(floor) % 2 == 0) ? qint64(floor) : qint64(floor) + 1;
}

QString fitText(const QString &text, int columns)
{
    // The width is the character count plus one more for each wide character. Text that fits is
    // returned whole.
    if (text.size() + cp950::wideCount(text) <= columns)
        return text;
    // The cut keeps enough characters to fill the columns, counting the wide ones among the first
    // columns characters as two. For example, with 56 columns and 3 wide characters, 56 − 1.5 =
    // 54.5 rounds to 54 kept characters.
    const int wide = cp950::wideCount(text.left(columns));
    const qint64 keep = roundHalfEven(double(columns) - double(wide) / 2.0);
    return text.left(keep) + QStringLiteral("...");
}

QString fitSubject(const QString &subject) { return fitText(subject, kSubjectColumns); }

QString attachmentColumn(const QString &note, bool hasContainer)
{
    const QString text = (hasContainer ? note : QStringLiteral("N/A")) + QStringLiteral("  ");
    // Without truncation, a note longer than nine characters is not cut and widens the row.
    return text.rightJustified(11, QLatin1Char(' '));
}

QString row(const QString &key, const ItemHeader &header, bool hasContainer)
{
    // The mark is the reverse of the sort key: rows of items whose key has no '*' get "*  ", and
    // read items get three blanks.
    const QString mark = key.startsWith(QLatin1Char('*')) ? QStringLiteral("   ") : QStringLiteral("*  ");
    return mark + header.dateLine + attachmentColumn(header.note, hasContainer) + fitSubject(header.subject);
}

Listing buildListing(const QString &folderDirectory)
{
    Listing listing;
    QHash<QString, ItemHeader> headers;
    // One pass over the folder: the item files, and every name to tell which containers exist.
    QSet<QString> names;
    QStringList itemFiles;
    QDirIterator it(folderDirectory, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        names.insert(name);
        // Matches a four-character ending that starts with .FD in any letter case, e.g. .FDN or
        // .fdr.
        if (name.size() >= 4 && QStringView(name).right(4).startsWith(QLatin1String(".FD"), Qt::CaseInsensitive))
            itemFiles.append(name);
    }
    for (const QString &name : std::as_const(itemFiles)) {
        const QString path = platform::joinPath(folderDirectory, name);
        const bool read = mailbox::isRead(name);
        // A name without a numeric serial stops the scan. The entries gathered so far are still
        // sorted and rendered below.
        if (!mailbox::fileSerial(name)) {
            listing.failure = Failure::of(FailureNumber::TypeMismatch);
            break;
        }
        const std::optional<ItemHeader> header = readItemHeader(path);
        const std::optional<double> key = header ? dateKey(header->dateLine) : std::nullopt;
        if (!key) {
            // containerName only chops the last four characters, so applied to the full path it
            // gives the container's full path.
            const QString container = mailbox::containerName(path);
            platform::clearAttributes(path);
            QFile::remove(path);
            platform::clearAttributes(container);
            QFile::remove(container);
            listing.brokenItems.append(name);
            continue;
        }
        if (mailbox::isUnread(name)) {
            ++listing.unreadCount;
            listing.foundUnread = true;
        }
        listing.entries.append(entryText(sortKey(read, *key), name));
        // Headers are kept by file name so each row can be rebuilt after the sort from the item
        // file part of its entry.
        headers.insert(name, *header);
    }

    // Ascending text order, letter case ignored.
    std::sort(listing.entries.begin(), listing.entries.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &entry : std::as_const(listing.entries)) {
        const Entry e = splitEntry(entry);
        // Whether a container exists is judged from the single directory scan, not from a new
        // file-system query.
        const bool hasContainer = names.contains(e.container);
        listing.rows.append(row(e.sortKey, headers.value(e.itemFile), hasContainer));
    }
    return listing;
}

// For example, "Inbox(3)" with 5 gives "Inbox(5)", and "Inbox" gives "Inbox(5)". Anything after
// the last "(" is dropped, with or without a ")".
QString nodeTextWithCount(const QString &text, int count)
{
    const QString counted = QString::number(count) + QLatin1Char(')');
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0)
        return text.left(open + 1) + counted;
    return text + QLatin1Char('(') + counted;
}

} // namespace qmr::itemlist
