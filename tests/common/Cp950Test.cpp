/*
 * Tests the CP950 codec end to end. Decoding turns bytes into text, replacing each bad byte with
 * U+FFFD while counting and locating it. Encoding writes '?' for characters without a code and
 * counts them. The tests also cover how many characters of a text take two bytes, and the signed
 * 16-bit code of a single character.
 */
#include "common/Cp950.h"

#include <gtest/gtest.h>

using namespace qmr;

TEST(Cp950, DecodesBig5AndAscii)
{
    const cp950::Decoded d = cp950::decode(QByteArray("\xA4\xA4\xA4\xE5 ok\r\n", 9));
    EXPECT_TRUE(d.ok());
    EXPECT_EQ(d.text, QStringLiteral("中文 ok\r\n"));
}

TEST(Cp950, TrailByte5CStaysInsideItsCharacter)
{
    // 功 is A5 5C: the trail byte is a backslash in ASCII.
    const cp950::Decoded d = cp950::decode(QByteArray("\xA5\x5C\\", 3));
    // The third byte is a real backslash and must decode on its own; the 5C inside the pair must
    // not be taken for it.
    EXPECT_EQ(d.text, QStringLiteral("功\\"));
    EXPECT_EQ(cp950::toBytes(QStringLiteral("功")), QByteArray("\xA5\x5C", 2));
}

TEST(Cp950, InvalidBytesAreReportedNotDropped)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
        qsizetype invalid;
        qsizetype first;
    };
    // Each bad byte becomes one U+FFFD, and first is the byte offset of the first bad one. For
    // example, "AB\xA4" ends in a lead byte with no trail byte at offset 2.
    const Case cases[] = {
        {"lone 0xFF", QByteArray("A\xFF" "B", 3), QStringLiteral("A\uFFFDB"), 1, 1},
        {"lead byte at the end", QByteArray("AB\xA4", 3), QStringLiteral("AB\uFFFD"), 1, 2},
        {"two bad bytes", QByteArray("\xFF\xFF", 2), QStringLiteral("\uFFFD\uFFFD"), 2, 0},
    };
    for (const Case &c : cases) {
        const cp950::Decoded d = cp950::decode(c.bytes);
        EXPECT_FALSE(d.ok()) << c.name;
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.invalidBytes, c.invalid) << c.name;
        EXPECT_EQ(d.firstInvalid, c.first) << c.name;
    }
}

TEST(Cp950, EncodeMarksCharactersWithoutACode)
{
    const cp950::Encoded e = cp950::encode(QStringLiteral("業務a\U0001F600é"));
    EXPECT_EQ(e.unmappable, 2);
    EXPECT_EQ(e.bytes, QByteArray("\xB7\x7E\xB0\xC8" "a??", 7));
    EXPECT_TRUE(cp950::encode(QStringLiteral("業務資料傳輸")).ok());
}

TEST(Cp950, WideCountCountsTwoByteCharacters)
{
    struct Case {
        QString text;
        int wide;
    };
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("abc 123"), 0},
        {QStringLiteral("業務資料傳輸"), 6},
        {QStringLiteral("主旨:Report 一"), 3},
        {QStringLiteral("\u00A7"), 1},  // § has a two-byte code in CP950
        {QStringLiteral("é"), 0},       // no code at all: shown as '?'
    };
    for (const Case &c : cases)
        EXPECT_EQ(cp950::wideCount(c.text), c.wide) << c.text.toStdString();
}

TEST(Cp950, AnsiCodeIsSignedForTwoByteCharacters)
{
    EXPECT_EQ(cp950::ansiCode(QLatin1Char('A')), 65);
    // The two-byte code read as a signed 16-bit value is negative whenever the lead byte is 0x80
    // or more.
    EXPECT_EQ(cp950::ansiCode(QChar(u'中')), int(qint16(0xA4A4)));
    EXPECT_LT(cp950::ansiCode(QChar(u'中')), 0);
    EXPECT_EQ(cp950::ansiCode(QChar(u'é')), int('?'));
}
