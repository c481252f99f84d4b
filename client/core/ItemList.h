// Builds the item list of one folder from its directory: the sorted item entries and the rows
// shown for them, the unread count, and the broken item files it removed on the way.
#pragma once

#include "common/Failure.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qmr::itemlist {

inline const QString kEntrySeparator = QStringLiteral("$@#%");
inline const QString kNoDate = QStringLiteral("-------------------");
inline constexpr int kSubjectColumns = 56;

// The first three lines of an item file: subject, attachment note, date line.
struct ItemHeader {
    QString subject;
    QString note;
    QString dateLine;
};
// Nothing when the file cannot be read or has fewer than three lines.
std::optional<ItemHeader> readItemHeader(const QString &path);

// 500000 minus the day number of the date line, or 98231 for the 19 dashes; nothing when the
// line is neither.
std::optional<double> dateKey(const QString &dateLine);
// "*  " for a read item file, two blanks otherwise, followed by the date key in decimal.
QString sortKey(bool read, double dateKey);
// sort key $@#% item file $@#% container name.
QString entryText(const QString &sortKey, const QString &itemFileName);

struct Entry {
    QString sortKey;
    QString itemFile;
    QString container;
};
Entry splitEntry(const QString &entry);

// Rounds to the nearest whole number, a half going to the even neighbour.
qint64 roundHalfEven(double value);
// The subject fitted to a number of columns in which a two-byte character takes two.
QString fitText(const QString &text, int columns);
QString fitSubject(const QString &subject);
// The note (or "N/A" without a container) and two blanks, right-aligned in 11 characters.
QString attachmentColumn(const QString &note, bool hasContainer);
QString row(const QString &sortKey, const ItemHeader &header, bool hasContainer);

struct Listing {
    QStringList entries;   // sorted item entries
    QStringList rows;      // one row per entry, same order
    int unreadCount = 0;
    bool foundUnread = false;
    QStringList brokenItems; // item files removed as broken, each reported once
    Failure failure;         // the listing stopped early; entries and rows hold what was done
};

// Lists the item files (*.FD?) of a folder directory. Broken item files are removed with their
// containers and reported; a file name without a numeric serial stops the listing.
Listing buildListing(const QString &folderDirectory);

// The node text with the unread count: everything after its last "(" replaced, or "(n)" added.
QString nodeTextWithCount(const QString &text, int count);

} // namespace qmr::itemlist
