/*
 * Tests the naming rules that turn a job code and user into folder names and tags, an item file
 * name into its container, read name and serial, and a job code into a yes or no on staying inside
 * the install directory, plus counting unread files in a folder.
 */
#include "client/core/MailboxNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;

TEST(MailboxNames, Derivations)
{
    EXPECT_EQ(mailbox::folderDirName(QStringLiteral("AB01CR"), QStringLiteral("USER1")), QStringLiteral("AB01CR_USER1"));
    // The receive flag appends ".R" to the tag; folderDir drops it again, so both tags lead to the
    // same folder.
    EXPECT_EQ(mailbox::folderTag(QStringLiteral("AB01CR"), QStringLiteral("USER1"), true), QStringLiteral("AB01CR_USER1.R"));
    EXPECT_EQ(mailbox::folderTag(QStringLiteral("AB01CS"), QStringLiteral("USER1"), false), QStringLiteral("AB01CS_USER1"));
    EXPECT_EQ(mailbox::folderDir(QStringLiteral("/q"), QStringLiteral("AB01CR_USER1.R")), QStringLiteral("/q/AB01CR_USER1"));
    EXPECT_EQ(mailbox::folderDir(QStringLiteral("/q"), QStringLiteral("AB01CR_USER1")), QStringLiteral("/q/AB01CR_USER1"));
    EXPECT_EQ(mailbox::newItemFileName(1000001), QStringLiteral("R1000001.txt.FDN"));
    EXPECT_EQ(mailbox::containerName(QStringLiteral("R1000001.txt.FDN")), QStringLiteral("R1000001.txt"));
    EXPECT_EQ(mailbox::readName(QStringLiteral("R1000001.txt.FDN")), QStringLiteral("R1000001.txt.FDR"));
    EXPECT_TRUE(mailbox::isUnread(QStringLiteral("R5.txt.FDN")));
    EXPECT_FALSE(mailbox::isUnread(QStringLiteral("R5.txt.FDR")));
    EXPECT_EQ(mailbox::fileSerial(QStringLiteral("R1000001.txt.FDR")), 1000001);
    EXPECT_EQ(mailbox::fileSerial(QStringLiteral("Rabc.txt.FDN")), std::nullopt);
    // A serial needs "R", digits and ".txt" before the suffix; without ".txt" there is none.
    EXPECT_EQ(mailbox::fileSerial(QStringLiteral("R12.FDN")), std::nullopt);
}

TEST(MailboxNames, JobCodesThatWouldLeaveTheInstallDirectory)
{
    for (const char *bad : {"", ".", "..", "a/b", "..\\x", "/etc"})
        EXPECT_FALSE(mailbox::isSafeJobCode(QString::fromLatin1(bad))) << bad;
    // An embedded NUL is rejected; dots alone fail only as "." or "..", so "..." passes.
    EXPECT_FALSE(mailbox::isSafeJobCode(QStringLiteral("A") + QChar(0) + QStringLiteral("B")));
    for (const char *good : {"AB01CR", "X.Y", "...", "工作1"})
        EXPECT_TRUE(mailbox::isSafeJobCode(QString::fromUtf8(good))) << good;
}

TEST(MailboxNames, UnreadCountCountsOnlyFdnFiles)
{
    QTemporaryDir dir;
    for (const char *name : {"R1.txt.FDN", "R2.txt.FDR", "R2.txt", ".R3.txt.FDN", "x.fdn.bak"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The hidden ".R3.txt.FDN" counts, while "x.fdn.bak" does not end in .FDN; a missing folder
    // counts zero.
    EXPECT_EQ(mailbox::unreadCount(dir.path()), 2);
    EXPECT_EQ(mailbox::unreadCount(dir.filePath(QStringLiteral("missing"))), 0);
}
