/*
 * Tests the item-list helpers: fitting a subject to a fixed column width, sort keys built from a
 * read mark and a date, listing rows and tree-node counts, and buildListing. buildListing reads
 * the item files of a folder, orders them, counts unread ones and deletes broken items with their
 * containers. Items are written in CP950 as three header lines (subject, attachment note, date)
 * and a body, the layout item() builds.
 */
#include "client/core/ItemList.h"

#include "common/Cp950.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;
using namespace qmr::itemlist;

namespace {
void writeItem(const QString &dir, const QString &name, const QString &text)
{
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp950::toBytes(text));
}

// Each header line ends with CR LF; a file with fewer lines than this is treated as broken.
QString item(const QString &subject, const QString &note, const QString &date)
{
    return subject + QStringLiteral("\r\n") + note + QStringLiteral("\r\n") + date + QStringLiteral("\r\n本文\r\n");
}
} // namespace

TEST(SubjectFitting, Table)
{
    struct Case {
        const char *name;
        QString subject;
        QString shown;
    };
    const QString ascii60(60, QLatin1Char('a'));
    const QString wide60(60, QChar(u'中'));
    const QString wide40(40, QChar(u'中'));
    const QString mixed = QString(27, QChar(u'中')) + QStringLiteral("ab");  // 27*2 + 2 = 56: fits
    const QString odd = QString(3, QChar(u'中')) + QString(60, QLatin1Char('a')); // w56 = 3: 54.5 -> 54
    // The expected cuts match 56 minus half the wide characters among the first 56, rounded half
    // to even: 60 wide gives 56 − 28 = 28, 40 wide gives 56 − 20 = 36, and odd gives 56 − 1.5 =
    // 54.5, which rounds to 54.
    const Case cases[] = {
        {"short", QStringLiteral("報表"), QStringLiteral("報表")},
        {"60 one-byte", ascii60, ascii60.left(56) + QStringLiteral("...")},
        {"60 wide", wide60, wide60.left(28) + QStringLiteral("...")},
        {"40 wide", wide40, wide40.left(36) + QStringLiteral("...")},
        {"exactly 56 columns", mixed, mixed},
        {"half goes to even", odd, odd.left(54) + QStringLiteral("...")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitSubject(c.subject), c.shown) << c.name;
    // Halves go to the even neighbour, so 55.5 rounds up and 54.5 rounds down.
    EXPECT_EQ(roundHalfEven(55.5), 56);
    EXPECT_EQ(roundHalfEven(54.5), 54);
    EXPECT_EQ(roundHalfEven(36.0), 36);
}

TEST(SortKeys, ReadMarkThenDateKey)
{
    EXPECT_EQ(dateKey(kNoDate), 98231.0);
    EXPECT_FALSE(dateKey(QStringLiteral("not a date")).has_value());
    // 2026/12/16 is day 46372; noon adds half a day.
    EXPECT_EQ(sortKey(false, *dateKey(QStringLiteral("2026/12/16 12:00:00"))), QStringLiteral("  453627.5"));
    EXPECT_EQ(sortKey(true, *dateKey(QStringLiteral("2026/12/16"))), QStringLiteral("*  453628"));
    EXPECT_EQ(sortKey(false, *dateKey(QStringLiteral("2026/12/16 08:00:00"))), QStringLiteral("  453627.666666667"));
}

TEST(Rows, MarkDateAttachmentAndSubject)
{
    const ItemHeader h{QStringLiteral("主旨一"), QStringLiteral("附件"), QStringLiteral("2026/05/02 10:00:00")};
    // A key without "*" makes the row start with "*", a key with "*" makes it start with blanks;
    // the flag picks the note or N/A for the right-aligned attachment column.
    EXPECT_EQ(row(QStringLiteral("  453"), h, true), QStringLiteral("*  2026/05/02 10:00:00       附件  主旨一"));
    EXPECT_EQ(row(QStringLiteral("*  453"), h, false), QStringLiteral("   2026/05/02 10:00:00      N/A  主旨一"));
    // A note wider than the column is kept whole and followed by the two-space gap.
    EXPECT_EQ(attachmentColumn(QStringLiteral("a-very-long-note"), true), QStringLiteral("a-very-long-note  "));
}

TEST(NodeText, CountReplacesAfterLastParenthesis)
{
    // Without parentheses "(n)" is appended; otherwise the text after the last "(" is replaced, so
    // an earlier "(b)" survives.
    EXPECT_EQ(nodeTextWithCount(QStringLiteral("收件"), 3), QStringLiteral("收件(3)"));
    EXPECT_EQ(nodeTextWithCount(QStringLiteral("收件(3)"), 12), QStringLiteral("收件(12)"));
    EXPECT_EQ(nodeTextWithCount(QStringLiteral("A(b) c(1)"), 2), QStringLiteral("A(b) c(2)"));
}

TEST(Listing, UnreadNewestFirstThenReadThenUndated)
{
    QTemporaryDir dir;
    writeItem(dir.path(), QStringLiteral("R1.txt.FDN"), item(QStringLiteral("一"), QStringLiteral("a"), QStringLiteral("2026/05/02 09:00:00")));
    writeItem(dir.path(), QStringLiteral("R2.txt.FDN"), item(QStringLiteral("二"), QStringLiteral("b"), QStringLiteral("2026/05/03 09:00:00")));
    writeItem(dir.path(), QStringLiteral("R3.txt.FDR"), item(QStringLiteral("三"), QStringLiteral("c"), QStringLiteral("2026/05/04 09:00:00")));
    writeItem(dir.path(), QStringLiteral("R4.txt.FDN"), item(QStringLiteral("四"), QStringLiteral("d"), kNoDate));
    // A container without the .FDN or .FDR suffix is not an item and must not be listed.
    writeItem(dir.path(), QStringLiteral("R2.txt"), QStringLiteral("container"));

    const Listing l = buildListing(dir.path());
    ASSERT_FALSE(l.failure);
    QStringList order;
    for (const QString &e : l.entries)
        order.append(splitEntry(e).itemFile);
    // Unread items come first, newest date first, with the undated one after the dated ones; read
    // items follow.
    EXPECT_EQ(order, (QStringList{QStringLiteral("R2.txt.FDN"), QStringLiteral("R1.txt.FDN"),
                                  QStringLiteral("R4.txt.FDN"), QStringLiteral("R3.txt.FDR")}));
    EXPECT_EQ(l.unreadCount, 3);
    EXPECT_TRUE(l.foundUnread);
    ASSERT_EQ(l.rows.size(), 4);
    EXPECT_TRUE(l.rows[0].startsWith(QStringLiteral("*  2026/05/03")));
    EXPECT_TRUE(l.rows[0].contains(QStringLiteral("   b  二")));
    EXPECT_TRUE(l.rows[1].contains(QStringLiteral("N/A  一")));
    EXPECT_TRUE(l.rows[2].startsWith(QStringLiteral("*  -------------------")));
    EXPECT_TRUE(l.rows[3].startsWith(QStringLiteral("   2026/05/04")));
}

TEST(Listing, BrokenItemsAreRemovedWithTheirContainersAndReported)
{
    QTemporaryDir dir;
    writeItem(dir.path(), QStringLiteral("R1.txt.FDN"), item(QStringLiteral("好"), QStringLiteral("a"), QStringLiteral("2026/05/02")));
    // Too few header lines here, and an unparseable date in R3, make both items broken: each is
    // deleted, R2 together with its container, and reported, without setting failure.
    writeItem(dir.path(), QStringLiteral("R2.txt.FDN"), QStringLiteral("only\r\ntwo lines\r\n"));
    writeItem(dir.path(), QStringLiteral("R2.txt"), QStringLiteral("container"));
    writeItem(dir.path(), QStringLiteral("R3.txt.FDR"), item(QStringLiteral("壞"), QStringLiteral("a"), QStringLiteral("yesterday")));

    const Listing l = buildListing(dir.path());
    EXPECT_FALSE(l.failure);
    EXPECT_EQ(l.entries.size(), 1);
    QStringList broken = l.brokenItems;
    broken.sort();
    EXPECT_EQ(broken, (QStringList{QStringLiteral("R2.txt.FDN"), QStringLiteral("R3.txt.FDR")}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("R2.txt.FDN"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("R2.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("R3.txt.FDR"))));
}

TEST(Listing, ANameWithoutSerialStopsTheListing)
{
    QTemporaryDir dir;
    writeItem(dir.path(), QStringLiteral("Rxyz.txt.FDN"), item(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("2026/05/02")));
    const Listing l = buildListing(dir.path());
    EXPECT_TRUE(l.failure);
    // A name without a numeric serial fails the whole listing instead of counting as one broken
    // item.
    EXPECT_EQ(l.failure.number, 13);
}
