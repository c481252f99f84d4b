// Every fault switch spoils exactly the next N replies of its page.
#include "ServerFixture.h"

#include "common/SystemConstants.h"
#include "server/Faults.h"

#include <QFile>
#include <QThread>

using namespace qmr;
using namespace qmr::server;
using namespace qmr::server::test;

namespace {

// Unless overridden, the fault spoils one reply, carries no word and no amount, and has a delay of
// 120000 ms, which is two minutes.
Fault F(FaultKind kind, int count = 1, const QString &word = {}, int amount = 0, int delayMs = 120000)
{
    Fault f;
    f.kind = kind;
    f.count = count;
    f.word = word;
    f.amount = amount;
    f.delayMs = delayMs;
    return f;
}

// Checks the container head at offset i: byte i+1 must equal byte i XOR kMarkerMaskA, and byte i+3
// must equal byte i+2 XOR kMarkerMaskB. With fewer than four bytes from i, the result is false.
bool markerRelationsAt(const QByteArray &b, qsizetype i)
{
    return b.size() > i + 3 && quint8(b[i + 1]) == (quint8(b[i]) ^ kMarkerMaskA)
           && quint8(b[i + 3]) == (quint8(b[i + 2]) ^ kMarkerMaskB);
}

// Lanes whose stored checksum byte disagrees with the payload, as the client's check counts them.
int disagreeingLanes(const QByteArray &b)
{
    // Byte 4 gives the starting index into kKeyTable. The payload begins at offset 97 and is
    // XOR-folded into four lanes by position, so byte 97 goes to lane 0 and byte 102 to lane 1.
    // The stored lane bytes at offsets 8 to 11 are unmasked with kKeyTable[k + m] before the
    // comparison.
    const int k = quint8(b[4]);
    quint8 computed[4] = {};
    for (qsizetype j = 97; j < b.size(); ++j)
        computed[(j - 97) % 4] ^= quint8(b[j]);
    int d = 0;
    for (int m = 0; m < 4; ++m)
        d += (quint8(b[8 + m]) ^ kKeyTable[std::size_t(k + m)]) != computed[m];
    return d;
}

} // namespace

TEST(FaultSwitch, ParsesOptionAndFileForms)
{
    // Covers both forms: fields separated by colons, and fields separated by spaces, where the
    // number after the count becomes amount. An unknown kind, or a kind with nothing after it,
    // gives no switch.
    const auto a = parseFaultSwitch(QStringLiteral("QMSGPW.asp:word:2:Ver Error"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->first, QStringLiteral("QMSGPW.asp"));
    EXPECT_EQ(a->second.kind, FaultKind::Word);
    EXPECT_EQ(a->second.count, 2);
    EXPECT_EQ(a->second.word, QStringLiteral("Ver Error"));
    const auto b = parseFaultSwitch(QStringLiteral("Progbox zero-lanes 1 3"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->second.amount, 3);
    EXPECT_FALSE(parseFaultSwitch(QStringLiteral("QMSGPW.asp:bogus")));
    EXPECT_FALSE(parseFaultSwitch(QStringLiteral("QMSGPW.asp:word")));
}

TEST_F(ServerTest, TextFaultsSpoilOnlyTheNextReplies)
{
    const QStringList loginFields{QStringLiteral("ALICE"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.1")};
    // Each call sends a fresh login request with the same three fields.
    const auto loginReply = [&] { return page(QStringLiteral("QMSGPW.asp"), loginFields).text(); };
    struct Case { const char *name; Fault fault; std::function<bool(const QString &)> spoiled; };
    // Every fault here has a count of 2, so two consecutive replies must be spoiled before the
    // third is normal again. The no-marker and truncated cases both accept a Pass reply that lacks
    // the marker.
    const Case cases[] = {
        {"error page", F(FaultKind::ErrorPage, 2), [](const QString &r) { return r.startsWith(QLatin1Char('<')) && !frame::hasMarker(r); }},
        {"empty", F(FaultKind::Empty, 2), [](const QString &r) { return r.isEmpty(); }},
        {"no marker", F(FaultKind::NoMarker, 2), [](const QString &r) { return r.startsWith(QLatin1String("Pass,")) && !frame::hasMarker(r); }},
        {"truncated", F(FaultKind::Truncated, 2, QString(), 5), [](const QString &r) { return r.startsWith(QLatin1String("Pass,")) && !frame::hasMarker(r); }},
        {"locked", F(FaultKind::Word, 2, QStringLiteral("Locked")), [](const QString &r) { return r == QStringLiteral("Locked,") + frame::replyMarker(); }},
        {"version", F(FaultKind::Word, 2, QStringLiteral("Ver Error")), [](const QString &r) { return frame::payload(r) == QStringLiteral("Ver Error,"); }},
        {"maintenance", F(FaultKind::Word, 2, QStringLiteral("Sys Maintain")), [](const QString &r) { return frame::payload(r) == QStringLiteral("Sys Maintain,"); }},
    };
    for (const Case &c : cases) {
        // The page is named in a different case from the requests, so this only passes if the
        // switch matches pages regardless of case.
        server_->faults().set(QStringLiteral("qmsgpw.ASP"), c.fault);
        EXPECT_TRUE(c.spoiled(loginReply())) << c.name;
        EXPECT_TRUE(c.spoiled(loginReply())) << c.name;
        // A normal third reply shows that the count of two was used up.
        EXPECT_TRUE(frame::payload(loginReply()).startsWith(QLatin1String("Pass,"))) << c.name;
    }
}

TEST_F(ServerTest, AccountCheckWordsAndBrokenJobLine)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    const QStringList check{QStringLiteral("ALICE"), token, QStringLiteral("1")};
    // "Whatever" shows that any word is returned as given, followed by the marker. With a count of
    // 1, each word spoils a single reply.
    for (const char *word : {"Code Error", "Account Error", "Account Used", "Account Stop", "Cline Admin", "Whatever"}) {
        server_->faults().set(QStringLiteral("QMSCKL.asp"), F(FaultKind::Word, 1, QString::fromLatin1(word)));
        EXPECT_EQ(page(QStringLiteral("QMSCKL.asp"), check).text(), QString::fromLatin1(word) + frame::replyMarker());
    }
    // With the last word fault used up, the normal account check reply comes back.
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCKL.asp"), check).text()), QStringLiteral("Cline User"));

    server_->faults().set(QStringLiteral("QMSDML.asp"), F(FaultKind::BrokenLine, 1));
    const QStringList lines = page(QStringLiteral("QMSDML.asp"), {QStringLiteral("ALICE"), token}).text().split(QStringLiteral("\r\n"));
    // The broken reply's last line has fewer than five comma-separated fields, and the reply after
    // it again splits into four lines.
    EXPECT_LT(lines.last().split(QLatin1Char(',')).size(), 5);
    EXPECT_EQ(page(QStringLiteral("QMSDML.asp"), {QStringLiteral("ALICE"), token}).text().split(QStringLiteral("\r\n")).size(), 4);
}

TEST_F(ServerTest, ContainerFaults)
{
    const auto archive = [&] { return get(QStringLiteral("/Progbox/SEND01CS.exe")).body; };
    const QByteArray good = archive();
    // The untouched archive must pass both checks before any fault output is compared against it.
    ASSERT_TRUE(markerRelationsAt(good, 0));
    ASSERT_EQ(disagreeingLanes(good), 0);

    server_->faults().set(QStringLiteral("Progbox"), F(FaultKind::StrayBytes, 1, QString(), 3));
    const QByteArray stray = archive();
    // Three stray bytes are put in front and the rest is unchanged, so the marker check at offset
    // 0 fails.
    EXPECT_EQ(stray.mid(3), good);
    EXPECT_FALSE(markerRelationsAt(stray, 0));

    // Each count from 1 to 3 spoils that many lanes while keeping the archive's size.
    for (int lanes = 1; lanes <= 3; ++lanes) {
        server_->faults().set(QStringLiteral("Progbox"), F(FaultKind::ZeroLanes, 1, QString(), lanes));
        const QByteArray zeroed = archive();
        ASSERT_EQ(zeroed.size(), good.size());
        EXPECT_EQ(disagreeingLanes(zeroed), lanes);
        EXPECT_EQ(zeroed.right(4).count('\0'), good.right(4).count('\0') + lanes);
    }
    server_->faults().set(QStringLiteral("Progbox"), F(FaultKind::Truncated, 1));
    // A Truncated fault with amount 0 keeps size - size/2 bytes; for 1001 bytes that is 1001 - 500
    // = 501, the larger half of an odd size. The next request gets the whole archive again.
    EXPECT_EQ(archive(), good.left(good.size() - good.size() / 2));
    EXPECT_EQ(archive(), good);
}

TEST_F(ServerTest, DelayAndCutConnectionFailTheTransfer)
{
    // A read time-out of 0 s plus 300000 us is 300 ms, shorter than the 1500 ms delay, so the
    // first request fails.
    https_->set_read_timeout(0, 300000);
    server_->faults().set(QStringLiteral("Update_Log.asp"), F(FaultKind::Delay, 1, QString(), 0, 1500));
    EXPECT_FALSE(get(QStringLiteral("/SSL/Update_Log.asp?Time=1")).ok);
    // The 1500 ms delay began about 300 ms earlier with the failed request, so 1300 ms more lets
    // that reply finish before the next request.
    QThread::msleep(1300); // let the delayed reply go by
    // Restores a 10 s read time-out so the normal reply has time to arrive.
    https_->set_read_timeout(10, 0);
    EXPECT_TRUE(frame::hasMarker(get(QStringLiteral("/SSL/Update_Log.asp?Time=1")).text()));

    server_->faults().set(QStringLiteral("Update_Log.asp"), F(FaultKind::CutConnection, 1));
    const Fetched cut = get(QStringLiteral("/SSL/Update_Log.asp?Time=1"));
    // A cut connection can show either as a failed transfer or as a reply without the marker; the
    // check accepts both.
    EXPECT_FALSE(cut.ok && frame::hasMarker(cut.text()));
    EXPECT_TRUE(frame::hasMarker(get(QStringLiteral("/SSL/Update_Log.asp?Time=1")).text()));
}

TEST_F(ServerTest, StopWakesADelayedReply)
{
    // 600000 ms is ten minutes. If stop did not wake the waiting reply, the join below would block
    // for that long.
    server_->faults().set(QStringLiteral("Update_Log.asp"), F(FaultKind::Delay, 1, QString(), 0, 600000));
    std::thread waiter([this] { get(QStringLiteral("/SSL/Update_Log.asp?Time=1")); });
    // 200 ms gives the request time to reach the delay before stop is called.
    QThread::msleep(200);
    server_->stop(); // returns long before the ten minutes
    waiter.join();
}

TEST_F(ServerTest, FaultsFileArmsSwitchesForManualRuns)
{
    // The switch is armed only through this file, with no call to faults().set, and the line
    // starting with # does not stop the switch below it from taking effect.
    QFile file(dir_.filePath(QStringLiteral("data/faults.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# manual switches\nQMSGPW.asp word 1 Sys Maintain\n");
    file.close();
    const QStringList fields{QStringLiteral("ALICE"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.1")};
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSGPW.asp"), fields).text()), QStringLiteral("Sys Maintain,"));
    // Count 1 from the file spoils exactly one reply, so the second login passes.
    EXPECT_TRUE(frame::payload(page(QStringLiteral("QMSGPW.asp"), fields).text()).startsWith(QLatin1String("Pass,")));
}
