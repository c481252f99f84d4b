/*
 * Tests the request frame. scramble maps text onto a 66-character alphabet behind one leading
 * start character. A shift marker at position 64 switches between the low and high halves of
 * character values, and the start is random unless given. unscramble reverses this and rejects
 * characters outside the alphabet. The file also tests cutting a reply at its 16-character marker
 * and building the http or https server addresses.
 */
#include "common/RequestFrame.h"
#include "common/SystemConstants.h"

#include <QRandomGenerator>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qmr;

namespace {
QString marker() { return frame::replyMarker(); }
// View over the 66 alphabet characters, used to look up a character's position.
QLatin1StringView alphabet() { return QLatin1StringView(kScramblerAlphabet.data(), 66); }
} // namespace

TEST(Scrambler, AlphabetHasShiftMarkerOutsideDataPositions)
{
    // All characters are distinct, so indexOf gives one unambiguous position per character.
    EXPECT_EQ(kScramblerAlphabet.size(), 66u);
    EXPECT_EQ(kScramblerAlphabet.find(kShiftMarker), 64u);
    for (char c : kScramblerAlphabet)
        EXPECT_EQ(kScramblerAlphabet.find(c), kScramblerAlphabet.rfind(c)) << c;
    EXPECT_EQ(kReplyMarker.size(), 16u);
}

TEST(Scrambler, EmptyTextGivesOneCharacter)
{
    const QString out = frame::scramble(QString());
    ASSERT_EQ(out.size(), 1);
    const qsizetype position = alphabet().indexOf(out.at(0));
    EXPECT_GE(position, 0);
    // Even with no text, the leading character must come from the alphabet.
    EXPECT_LT(position, 63);
    EXPECT_EQ(frame::unscramble(out), QString());
}

TEST(Scrambler, KnownValues)
{
    // s = 1: "A" gives v = 65 + 1 + 1 = 67, shifted to 3.
    EXPECT_EQ(frame::scramble(QStringLiteral("A"), 1), QStringLiteral("W.x"));
    // Codes whose v stays below 64 need no shift marker.
    const QString low = frame::scramble(QStringLiteral("!!!"), 1);
    EXPECT_FALSE(low.contains(QLatin1Char('.')));
    // One leading character plus three data characters, with no marker.
    EXPECT_EQ(low.size(), 4);
}

TEST(Scrambler, AlternatingHalvesGetAMarkerBeforeEveryCharacter)
{
    // With s = 1, v = c + 1 + i: 'A' at odd positions lands at 64 or more, '!' at even ones below.
    const QString plain = QStringLiteral("A!A!A!");
    const QString out = frame::scramble(plain, 1);
    // The marker switches halves instead of tagging one character, so alternating halves need a
    // marker before every character: six markers and 1 + 2·6 = 13 characters.
    EXPECT_EQ(out.count(QLatin1Char('.')), plain.size());
    EXPECT_EQ(out.size(), 1 + 2 * plain.size());
}

TEST(Scrambler, RandomRequestsRoundTrip)
{
    QRandomGenerator rng(20261216);
    for (int n = 0; n < 2000; ++n) {
        QString plain;
        const int length = int(rng.bounded(0, 120));
        for (int i = 0; i < length; ++i)
            plain.append(QChar(char16_t(rng.bounded(32, 127))));
        // Explicit starts are drawn from 1 to 63.
        const int start = int(rng.bounded(1, 64));
        const QString out = frame::scramble(plain, start);
        ASSERT_EQ(frame::unscramble(out), plain) << plain.toStdString();
        // Without the markers, the length is one leading character plus one per plain character.
        EXPECT_EQ(out.size() - out.count(QLatin1Char('.')), 1 + plain.size());
        for (QChar c : out) {
            const qsizetype p = alphabet().indexOf(c);
            // Only positions 0 to 64 may appear: data positions plus the marker.
            ASSERT_TRUE(p >= 0 && p <= 64) << "character outside the data positions";
        }
        // URL-safe without escaping.
        EXPECT_EQ(QString::fromLatin1(QUrl::toPercentEncoding(out)), out);
    }
}

TEST(Scrambler, TwoScramblesUsuallyDiffer)
{
    const QString plain = QStringLiteral("ABC1234,SECRET99,Ver 1.1");
    int different = 0;
    for (int n = 0; n < 20; ++n) {
        const QString a = frame::scramble(plain), b = frame::scramble(plain);
        different += a != b ? 1 : 0;
        EXPECT_EQ(frame::unscramble(a), plain);
        EXPECT_EQ(frame::unscramble(b), plain);
    }
    // The default start is random, so equal pairs can happen; at least 15 of 20 must differ.
    EXPECT_GE(different, 15);
}

TEST(Scrambler, UnscrambleRefusesForeignCharacters)
{
    EXPECT_FALSE(frame::unscramble(QString()).has_value());
    EXPECT_FALSE(frame::unscramble(QStringLiteral("W%20")).has_value());
    EXPECT_FALSE(frame::unscramble(QStringLiteral("P")).has_value()); // position 66 never leads
}

TEST(ReplyPayload, Cases)
{
    struct Case {
        const char *name;
        QString reply;
        bool marked;
        QString payload;
    };
    // The payload is the text before the first marker. Without a complete marker, hasMarker is
    // false and the whole reply comes back unchanged; 15 of the marker's 16 characters do not
    // count.
    const Case cases[] = {
        {"text then marker then text", QStringLiteral("Pass,TOKEN") + marker() + QStringLiteral("tail"),
         true, QStringLiteral("Pass,TOKEN")},
        {"marker twice keeps the first", QStringLiteral("a") + marker() + QStringLiteral("b") + marker(),
         true, QStringLiteral("a") + marker() + QStringLiteral("b")},
        {"marker alone", marker(), true, QString()},
        {"no marker", QStringLiteral("<html>error</html>"), false, QStringLiteral("<html>error</html>")},
        {"empty", QString(), false, QString()},
        {"marker cut short", marker().left(15), false, marker().left(15)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame::hasMarker(c.reply), c.marked) << c.name;
        EXPECT_EQ(frame::payload(c.reply), c.payload) << c.name;
    }
}

TEST(Addresses, SchemeAndPathFollowTheSslSetting)
{
    const QString host = QStringLiteral("qmr.example:8443");
    struct Case {
        QString ssl;
        QString base;
        QString box;
    };
    // Only the exact text "1" selects https and /SSL/. Empty text or " 1" fall back to http and
    // /NSL/, while the program box keeps the /Progbox/ path under either scheme.
    const Case cases[] = {
        {QStringLiteral("1"), QStringLiteral("https://qmr.example:8443/SSL/"),
         QStringLiteral("https://qmr.example:8443/Progbox/AB12CS.exe")},
        {QStringLiteral("0"), QStringLiteral("http://qmr.example:8443/NSL/"),
         QStringLiteral("http://qmr.example:8443/Progbox/AB12CS.exe")},
        {QString(), QStringLiteral("http://qmr.example:8443/NSL/"),
         QStringLiteral("http://qmr.example:8443/Progbox/AB12CS.exe")},
        {QStringLiteral(" 1"), QStringLiteral("http://qmr.example:8443/NSL/"),
         QStringLiteral("http://qmr.example:8443/Progbox/AB12CS.exe")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame::baseAddress(c.ssl, host), c.base);
        EXPECT_EQ(frame::programBoxAddress(c.ssl, host, QStringLiteral("AB12CS.exe")), c.box);
    }
}

TEST(Addresses, RequestAddressCarriesTheScrambledPlainRequest)
{
    const QString base = frame::baseAddress(QStringLiteral("1"), QStringLiteral("h"));
    // Fields are joined with plain commas, without escaping.
    const QString plain = frame::plainRequest({QStringLiteral("USER01"), QStringLiteral("PW1234"),
                                               QStringLiteral("Ver 1.1")});
    EXPECT_EQ(plain, QStringLiteral("USER01,PW1234,Ver 1.1"));
    // The scrambled text follows "?SN=" after the base address and page name, and unscrambles back
    // to the plain request.
    const QString address = frame::requestAddress(base, QStringLiteral("QMSGPW.asp"), plain);
    const QString prefix = QStringLiteral("https://h/SSL/QMSGPW.asp?SN=");
    ASSERT_TRUE(address.startsWith(prefix));
    EXPECT_EQ(frame::unscramble(address.mid(prefix.size())), plain);
}
