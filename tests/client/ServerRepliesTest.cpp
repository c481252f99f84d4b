/*
 * Tests the parsers for server replies: login, account check, login record, download list with its
 * fetch window, and the job configuration with its receive-list entries. Most replies count only
 * when they end with the reply marker, which marked() appends, and each case compares the word,
 * value, number or user message a parser derives.
 */
#include "client/core/JobConfig.h"
#include "client/core/ServerReplies.h"

#include "common/RequestFrame.h"

#include <gtest/gtest.h>

using namespace qmr;

namespace {
QString marked(const QString &payload) { return payload + frame::replyMarker(); }
QString s(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

TEST(LoginReply, WordsAndValues)
{
    struct Case {
        QString reply;
        QString word;
        QString value;
    };
    // The word is the text before the first comma and the value everything after it; a marker
    // alone reads as "Failed", while an unmarked or empty reply gives neither.
    const Case cases[] = {
        {marked(s("Pass,TOKEN-123")), s("Pass"), s("TOKEN-123")},
        {marked(s("Pass,a,b")), s("Pass"), s("a,b")},
        {frame::replyMarker(), s("Failed"), QString()},
        {marked(s("Locked,")), s("Locked"), QString()},
        {marked(s("Sys Maintain")), s("Sys Maintain"), QString()},
        {s("Pass,TOKEN"), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        const replies::LoginReply r = replies::parseLogin(c.reply);
        EXPECT_EQ(r.word, c.word) << c.reply.toStdString();
        EXPECT_EQ(r.value, c.value) << c.reply.toStdString();
    }
    // "Pass" needs no message; any other word gets the generic login-failure text with the reply
    // appended, except the version error, which has its own text.
    EXPECT_EQ(replies::loginFailureMessage(s("Pass")), QString());
    EXPECT_EQ(replies::loginFailureMessage(s("Ver Error")), s("版本錯誤，請重新下載安裝"));
    EXPECT_EQ(replies::loginFailureMessage(QString()),
              s("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員\r\n系統回傳訊息 : "));
    EXPECT_EQ(replies::loginFailureMessage(s("Busy")),
              s("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員\r\n系統回傳訊息 : Busy"));
}

TEST(AccountCheck, Words)
{
    // Both client words pass; an empty reply, an unmarked reply and a marked unknown word each get
    // a different message.
    EXPECT_EQ(replies::accountCheckMessage(marked(s("Cline User"))), std::nullopt);
    EXPECT_EQ(replies::accountCheckMessage(marked(s("Cline Admin"))), std::nullopt);
    EXPECT_EQ(replies::accountCheckMessage(marked(s("Account Used"))), s("此識別碼已登入過,請聯絡系統管理員"));
    EXPECT_EQ(replies::accountCheckMessage(marked(s("whatever"))), s("系統異常,請聯絡系統管理員"));
    EXPECT_EQ(replies::accountCheckMessage(QString()), s("系統連結錯誤,請檢查憑證設定是否正確或聯絡系統管理員"));
    EXPECT_EQ(replies::accountCheckMessage(s("<html>")), s("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員"));
}

TEST(LoginRecord, NumberOrNothing)
{
    // A number comes only from a marked integer, and marked is reported apart from whether the
    // number parsed.
    EXPECT_EQ(replies::parseLoginRecord(marked(s("42"))).number, 42);
    EXPECT_FALSE(replies::parseLoginRecord(marked(s("x"))).number.has_value());
    EXPECT_TRUE(replies::parseLoginRecord(marked(s("x"))).marked);
    EXPECT_FALSE(replies::parseLoginRecord(s("42")).marked);
}

TEST(DownloadList, PairsAndMark)
{
    struct Case {
        const char *reply;
        int pairs;
        std::optional<QString> mark;
    };
    // Fields pair up as item and attachment, and a numeric last field becomes the new mark; a
    // non-numeric last field or a lone number gives no mark, and a blank attachment still forms a
    // pair.
    const Case cases[] = {
        {"a,b,c,d,7", 2, s("7")},
        {"a,b,c,7", 1, s("7")},
        {"a,b,c", 1, std::nullopt},
        {"7", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"a, ,12", 1, s("12")},
    };
    for (const Case &c : cases) {
        const replies::DownloadList l = replies::parseDownloadList(s(c.reply));
        EXPECT_EQ(l.items.size(), c.pairs) << c.reply;
        EXPECT_EQ(l.newMark, c.mark) << c.reply;
    }
    const replies::DownloadList l = replies::parseDownloadList(s("i1,a1,i2,a2,9"));
    EXPECT_EQ(l.items[1].item, s("i2"));
    EXPECT_EQ(l.items[1].attachment, s("a2"));
    // The running mark is "0" followed by the trimmed text.
    EXPECT_EQ(replies::initialRunningMark(s(" 5 ")), s("05"));
    EXPECT_EQ(replies::initialRunningMark(QString()), s("0"));
}

TEST(DownloadList, OnlyTheLastSixtyAreFetched)
{
    // Only the last 60 items are fetched: 75 items start at 75 − 60 = 15, while 60 or fewer start
    // at 0 and show all.
    EXPECT_EQ(replies::fetchWindow(75).start, 15);
    EXPECT_EQ(replies::fetchWindow(75).shownTotal, 60);
    EXPECT_EQ(replies::fetchWindow(60).start, 0);
    EXPECT_EQ(replies::fetchWindow(59).shownTotal, 59);
}

TEST(JobConfig, TreeRecords)
{
    // Fields are trimmed around the commas, so " G " is a group and "AB01CS " becomes "AB01CS";
    // the first line is the header.
    const QString reply = s("作業別,類別,代碼,父,鍵\r\n"
                            "業務, G ,,0,1\r\n"
                            "收件一,R,AB01CR,1,2\r\n"
                            "傳送一, S ,AB01CS , 1 ,3");
    const jobs::JobConfig c = jobs::parseJobConfig(reply);
    ASSERT_TRUE(c.headerFound);
    ASSERT_FALSE(c.failure);
    ASSERT_EQ(c.records.size(), 3);
    EXPECT_EQ(c.records[0].kind, jobs::Kind::Group);
    EXPECT_EQ(c.records[1].kind, jobs::Kind::Receive);
    EXPECT_EQ(c.records[2].kind, jobs::Kind::Send);
    EXPECT_EQ(c.records[2].jobCode, s("AB01CS"));
    EXPECT_EQ(c.records[2].parentKey, s("1"));
}

TEST(JobConfig, Failures)
{
    struct Case {
        const char *name;
        QString reply;
        bool header;
        int records;
        int failure;
    };
    // Records read before a failure are kept, as the trailing-break and repeated-key cases show,
    // while an unknown parent keeps none.
    const Case cases[] = {
        {"header only", s("作業別,a,b,c,d"), true, 0, 0},
        {"no header", s("<html>"), false, 0, 0},
        {"trailing line break", s("作業別,a,b,c,d\r\n收,R,X,0,1\r\n"), true, 1, 9},
        {"unknown parent", s("作業別,a,b,c,d\r\n收,R,X,7,1"), true, 0, 35601},
        {"repeated key", s("作業別,a,b,c,d\r\n收,R,X,0,1\r\n收,R,Y,0,1"), true, 1, 35602},
    };
    for (const Case &c : cases) {
        const jobs::JobConfig config = jobs::parseJobConfig(c.reply);
        EXPECT_EQ(config.headerFound, c.header) << c.name;
        EXPECT_EQ(config.records.size(), c.records) << c.name;
        EXPECT_EQ(config.failure.number, c.failure) << c.name;
    }
}

TEST(ReceiveList, CodeCutToTwentyCharacters)
{
    jobs::JobRecord r{s("收件"), jobs::Kind::Receive, s("AB01CR"), s("0"), s("1")};
    const QString entry = jobs::receiveListEntry(r);
    // The code is padded or cut to 20 characters and the name follows directly, so the name starts
    // at column 20 and the code is read back trimmed.
    EXPECT_EQ(entry, s("AB01CR              收件"));
    EXPECT_EQ(jobs::jobCodeOfEntry(entry), s("AB01CR"));
    EXPECT_EQ(jobs::displayNameOfEntry(entry), s("收件"));
    r.jobCode = s("ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(jobs::receiveListEntry(r), s("ABCDEFGHIJKLMNOPQRST收件"));
}
