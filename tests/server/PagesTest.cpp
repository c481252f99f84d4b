// A scripted client walks every page of the server over verified HTTPS.
#include "ServerFixture.h"

#include "cmpzip/CmpZip.h"
#include "common/PasswordCode.h"
#include "common/SystemConstants.h"
#include "server/Store.h"

#include <QDir>
#include <QFile>

using namespace qmr;
using namespace qmr::server;
using namespace qmr::server::test;

namespace {

// Wraps the shared reply marker as a QString, so replies can be built, appended to or searched
// with it.
QString kMarker() { return frame::replyMarker(); }

// Counts days from 1899-12-30: 1900-01-01 gives 2, and an earlier date gives a negative number.
// The history page takes its start day on this scale and the update list reports dates on it.
QString dayOf(const QDate &d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }

// Decodes a container with the archive library and returns the one extracted file's bytes.
QByteArray unpack(const QByteArray &container, const QString &dir)
{
    // mkpath also creates missing parents, so the container file below can be opened for writing.
    QDir().mkpath(dir);
    // The container is written to disk because DeCode works on file names, not on bytes.
    QFile f(dir + QStringLiteral("/c.ztp"));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(container);
    f.close();
    CmpZip zip;
    std::string note;
    const std::string pass(kDefaultArchivePassPhrase);
    // On a nonzero DeCode result the function returns an empty array, so a failed decode compares
    // the same as an empty file.
    if (zip.DeCode(f.fileName().toStdString(), (dir + QStringLiteral("/out")).toStdString(), pass, note) != 0)
        return {};
    // The container is deleted first so that the extracted file is the only file left in dir;
    // without this the count check below would see two files.
    QFile::remove(f.fileName());
    const QStringList files = QDir(dir).entryList(QDir::Files);
    if (files.size() != 1)
        return {};
    QFile out(dir + QLatin1Char('/') + files.first());
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

} // namespace

// Each case sends id, password and client version to the login page and compares the first comma
// field of the payload. The accepted case uses lower-case id and password against upper-case
// stored ones, so the test requires login to ignore case.
TEST_F(ServerTest, LoginWords)
{
    struct Case { const char *name; QString id, password, version, word; };
    const Case cases[] = {
        {"accepted", QStringLiteral("alice"), QStringLiteral("secret7"), QStringLiteral("Ver 1.1"), QStringLiteral("Pass")},
        {"wrong password", QStringLiteral("ALICE"), QStringLiteral("WRONG77"), QStringLiteral("Ver 1.1"), QStringLiteral("Failed")},
        {"unknown id", QStringLiteral("NOBODY"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.1"), QStringLiteral("Failed")},
        {"old version", QStringLiteral("ALICE"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.0"), QStringLiteral("Ver Error")},
        {"locked", QStringLiteral("LOCKY"), QStringLiteral("LOCKED1"), QStringLiteral("Ver 1.1"), QStringLiteral("Locked")},
    };
    for (const Case &c : cases) {
        const Fetched f = page(QStringLiteral("QMSGPW.asp"), {c.id, c.password, c.version});
        // ASSERT inside the loop ends the whole test at the first case without a marker; the name
        // labels which one.
        ASSERT_TRUE(frame::hasMarker(f.text())) << c.name;
        const QString payload = frame::payload(f.text());
        // The server always sends a comma after the word.
        EXPECT_EQ(payload.section(QLatin1Char(','), 0, 0), c.word) << c.name;
        EXPECT_TRUE(payload.contains(QLatin1Char(','))) << c.name;
    }
    // server.ini is written only after the loop, so the five cases run outside maintenance. The
    // next login must then report maintenance while the server keeps running.
    QFile ini(dir_.filePath(QStringLiteral("data/server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[server]\nmaintenance=true\n");
    ini.close();
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSGPW.asp"), {QStringLiteral("ALICE"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.1")}).text()),
              QStringLiteral("Sys Maintain,"));
}

TEST_F(ServerTest, TokenGuardsEveryLaterPage)
{
    // A user-chosen password gives a 16-character token; a system-issued one gives four characters
    // instead (see SystemIssuedPasswordGivesTheKeptCharactersAsToken).
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    ASSERT_EQ(token.size(), 16);
    const QString id = QStringLiteral("ALICE  "); // stored ids may carry trailing blanks
    // The whole reply is "Cline User" followed directly by the marker, so its payload is exactly
    // that word.
    EXPECT_EQ(page(QStringLiteral("QMSCKL.asp"), {id, token, QStringLiteral("12345")}).text(),
              QStringLiteral("Cline User") + kMarker());
    // Each failure has its own word: a wrong token gives Code Error, an unknown id with a valid
    // token gives Account Error.
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCKL.asp"), {id, QStringLiteral("BADTOKEN"), QStringLiteral("1")}).text()),
              QStringLiteral("Code Error"));
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCKL.asp"), {QStringLiteral("NOBODY"), token, QStringLiteral("1")}).text()),
              QStringLiteral("Account Error"));
    const QString stopToken = login(QStringLiteral("STOPPY"), QStringLiteral("STOPPED1"));
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCKL.asp"), {QStringLiteral("STOPPY"), stopToken, QStringLiteral("1")}).text()),
              QStringLiteral("Account Stop"));

    // A later login replaces the token; the old one is refused everywhere.
    const QString newer = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    ASSERT_FALSE(newer.isEmpty());
    const QString bad = token;
    // Each page refuses the stale token in its own way: QMSDML and QMSCPW return an error page
    // whose body starts with '<', QMSCS01 answers Failed, and QMSUPS3 answers text starting
    // "Error,".
    EXPECT_TRUE(page(QStringLiteral("QMSDML.asp"), {id, bad}).body.startsWith('<'));
    EXPECT_TRUE(page(QStringLiteral("QMSCPW.asp"), {id, bad, QStringLiteral("NEWPASS1")}).body.startsWith('<'));
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCS01.ASP"), {id, bad, QStringLiteral("DAILY1RV_ALICE"), QStringLiteral("0"), QStringLiteral("0")}).text()),
              QStringLiteral("Failed"));
    EXPECT_TRUE(page(QStringLiteral("QMSUPS3.ASP"), {id, bad, QStringLiteral("1"), QStringLiteral("1")}).text().startsWith(QLatin1String("Error,")));
}

// QMSIOC needs no token. A Login request returns a record number, and a Logout request takes that
// number back.
TEST_F(ServerTest, LoginRecordsAndJobConfiguration)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    // Each call opens a new login record; the test requires consecutive numbers, so two calls give
    // n and n + 1.
    const auto record = [&] {
        return frame::payload(page(QStringLiteral("QMSIOC.asp"), {QStringLiteral("ALICE"), QStringLiteral("Login"), QStringLiteral("0")}).text()).toInt();
    };
    const int first = record();
    EXPECT_GT(first, 0);
    EXPECT_EQ(record(), first + 1);
    EXPECT_TRUE(frame::hasMarker(page(QStringLiteral("QMSIOC.asp"), {QStringLiteral("ALICE"), QStringLiteral("Logout"), QString::number(first + 1)}).text()));
    // An unknown user gets a reply without the marker.
    EXPECT_FALSE(frame::hasMarker(page(QStringLiteral("QMSIOC.asp"), {QStringLiteral("NOBODY"), QStringLiteral("Login"), QStringLiteral("0")}).text()));

    // The job configuration comes as a header line followed by one line per job written in SetUp.
    // Lines are joined by CR LF with no trailing CR LF, so splitting gives exactly 1 + 3 = 4
    // lines.
    const QString config = page(QStringLiteral("QMSDML.asp"), {QStringLiteral("ALICE"), token}).text();
    EXPECT_TRUE(config.startsWith(QStringLiteral("作業別")));
    EXPECT_FALSE(config.endsWith(QLatin1String("\r\n")));
    const QStringList lines = config.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    for (const QString &line : lines)
        EXPECT_EQ(line.split(QLatin1Char(',')).size(), 5) << line.toStdString();
    // Index 2 is the second job, because index 0 is the header line.
    EXPECT_EQ(lines.at(2), QStringLiteral("日報,R,DAILY1RV,1,2"));
}

TEST_F(ServerTest, NewItemsFollowTheMarkExchange)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    // The folder argument is the job folder, "_", then the user id. The last argument is the mark
    // the client sends back, "0" for none.
    const auto list = [&](const QString &mark) {
        return page(QStringLiteral("QMSCS01.ASP"), {QStringLiteral("ALICE"), token, QStringLiteral("DAILY1RV_ALICE"), QStringLiteral("0"), mark})
            .text().split(QLatin1Char(','));
    };
    const QStringList first = list(QStringLiteral("0"));
    // Three items as pairs (oldest first, undated first), then the mark; no marker after it.
    ASSERT_EQ(first.size(), 7);
    // Field 1 belongs to the undated item a3, which has no attachment, so its attachment reference
    // is empty.
    EXPECT_TRUE(first.at(1).isEmpty());
    // Field 5 belongs to the newest item a1, whose attachment reference starts with 'A'.
    EXPECT_TRUE(first.at(5).startsWith(QLatin1Char('A')));
    const QString mark = first.last();
    EXPECT_GT(mark.toInt(), 0);

    // Sent back unconfirmed (the refresh was cut short), the items come again.
    EXPECT_EQ(list(QStringLiteral("0")).size(), 7);
    const QString mark2 = list(QStringLiteral("0")).last();
    // Confirmed with the latest mark (the client prefixes a 0), nothing is new any more.
    const QStringList after = list(QStringLiteral("0") + mark2);
    // With nothing new, the reply is only the mark, and the mark is unchanged.
    EXPECT_EQ(after.size(), 1);
    EXPECT_EQ(after.first(), mark2);

    // An item added later is new once.
    Store store(dir_.filePath(QStringLiteral("data")));
    ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a4"), QStringLiteral("新的"),
                              QString(), today().toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("x")));
    // Two leading zeros must work like one; the reply is a single pair plus the new mark, 2 + 1 =
    // 3 fields.
    const QStringList fresh = list(QStringLiteral("00") + mark2);
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_EQ(list(QStringLiteral("0") + fresh.last()).size(), 1);
    // Another user's folder name lists nothing.
    EXPECT_EQ(page(QStringLiteral("QMSCS01.ASP"), {QStringLiteral("ALICE"), token, QStringLiteral("DAILY1RV_BOB"), QStringLiteral("0"), QStringLiteral("0")})
                  .text().split(QLatin1Char(',')).size(), 1);
}

TEST_F(ServerTest, ItemFilesAndAttachmentContainers)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    const QStringList l = page(QStringLiteral("QMSCS01.ASP"), {QStringLiteral("ALICE"), token, QStringLiteral("DAILY1RV_ALICE"), QStringLiteral("0"), QStringLiteral("0")})
                              .text().split(QLatin1Char(','));
    ASSERT_EQ(l.size(), 7);
    // Field 4 is the newest item a1 (oldest first), and the mark from the list goes along as the
    // last field.
    const Fetched item = page(QStringLiteral("QMSCS05.ASP"), {QStringLiteral("ALICE"), token, l.at(4), l.last()});
    // An item file is the title, the second field given to addItem, the date and time, then the
    // body lines, all joined by CR LF.
    const QStringList lines = item.text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.at(0), QStringLiteral("今日報表"));
    EXPECT_EQ(lines.at(1), QStringLiteral("有"));
    EXPECT_EQ(lines.at(2), today().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 09:30:00"));
    EXPECT_EQ(lines.at(3), QStringLiteral("內文第一行"));
    EXPECT_EQ(item.body, cp950::toBytes(item.text())); // CP950 bytes, not UTF-8
    // Item files are sent bare, with no reply marker, unlike framed replies.
    EXPECT_FALSE(item.body.contains(kMarker().toLatin1()));

    const Fetched att = page(QStringLiteral("QMSCS05.ASP"), {QStringLiteral("ALICE"), token, l.at(5), l.last()});
    // The attachment reference returns a container, and unpacking it must give back the bytes
    // stored for a1 in SetUp.
    EXPECT_EQ(unpack(att.body, dir_.filePath(QStringLiteral("att"))), QByteArrayLiteral("a,b\n1,2\n"));

    // References of another user, or made up, get an error page.
    EXPECT_TRUE(page(QStringLiteral("QMSCS05.ASP"), {QStringLiteral("BOB"), login(QStringLiteral("BOB"), QStringLiteral("BOBPASS1")), l.at(4), l.last()})
                    .body.startsWith('<'));
    // A reference shaped like a path outside the store also gets an error page.
    EXPECT_TRUE(page(QStringLiteral("QMSCS05.ASP"), {QStringLiteral("ALICE"), token, QStringLiteral("../../x"), QStringLiteral("1")}).body.startsWith('<'));
}

TEST_F(ServerTest, HistoryListByRangeKindAndDayNumber)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    // The reply is item pairs and one more field, so the item count is (fields - 1) / 2; for
    // example 3 fields give 1 item.
    const auto count = [&](int kind, const QDate &from) {
        const QStringList f = page(QStringLiteral("QMSCS02.ASP"), {QStringLiteral("ALICE"), token, QStringLiteral("DAILY1RV_ALICE"), QString::number(kind), dayOf(from)})
                                  .text().split(QLatin1Char(','));
        return (f.size() - 1) / 2;
    };
    // Kind 1 covers the single given day: today finds a1, ten days back finds a2, and nine days
    // back finds nothing.
    EXPECT_EQ(count(1, today()), 1);
    EXPECT_EQ(count(1, today().addDays(-10)), 1);
    EXPECT_EQ(count(1, today().addDays(-9)), 0);
    // Kind 2 covers five days from the start day: from -4 it reaches today's a1.
    EXPECT_EQ(count(2, today().addDays(-4)), 1);
    EXPECT_EQ(count(2, today().addDays(-14)), 1); // -14 .. -10
    // Kind 3 from -29 reaches both a2 at -10 and a1 today, but never the undated a3.
    EXPECT_EQ(count(3, today().addDays(-29)), 2); // undated items never match
    // Kind 0 lists nothing, even for today.
    EXPECT_EQ(count(0, today()), 0);
}

TEST_F(ServerTest, StatusRecordsAndErrorReplies)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    const auto status = [&](const QString &kind, const QDate &from) {
        // This page counts days from 1900-01-01, two days later than the base used by dayOf, so
        // the same date gives a number 2 smaller here.
        return page(QStringLiteral("QMSUPS3.ASP"), {QStringLiteral("ALICE"), token, kind, QString::number(QDate(1900, 1, 1).daysTo(from))}).text();
    };
    const QString one = status(QStringLiteral("1"), today());
    ASSERT_TRUE(frame::hasMarker(one));
    QStringList f = one.split(QLatin1Char(','));
    // Four header fields, four per record, the marker in a field of its own.
    ASSERT_EQ(f.size(), 4 + 4 + 1);
    // Field 4 opens the first record: the full date and time of today's 09:05 record, followed by
    // the code and job name given to appendStatus.
    EXPECT_EQ(f.at(4), today().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 09:05:00"));
    EXPECT_EQ(f.at(5), QStringLiteral("T"));
    EXPECT_EQ(f.at(6), QStringLiteral("上傳"));
    // Kind 2 from four days back holds two records, today's and the one from three days back: 4 +
    // 2 × 4 + 1 fields.
    EXPECT_EQ(status(QStringLiteral("2"), today().addDays(-4)).split(QLatin1Char(',')).size(), 4 + 8 + 1);
    // Kind 7 is not a valid kind; the reply is "Error," and a message, and the marker must come in
    // a field after the message, not inside it.
    const QString err = status(QStringLiteral("7"), today());
    EXPECT_TRUE(err.startsWith(QLatin1String("Error,")));
    EXPECT_TRUE(frame::hasMarker(err));
    EXPECT_FALSE(err.section(QLatin1Char(','), 1, 1).contains(kMarker()));
}

TEST_F(ServerTest, PasswordChangeReallyChangesThePassword)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    const auto change = [&](const QString &pw) {
        return page(QStringLiteral("QMSCPW.asp"), {QStringLiteral("ALICE"), token, pw}).text();
    };
    // Two refusals come before the accepted change, so the password is still SECRET7 when the
    // second one is checked.
    EXPECT_FALSE(frame::hasMarker(change(QStringLiteral("SHORT")))); // refused: too short
    EXPECT_FALSE(frame::hasMarker(change(QStringLiteral("SECRET7")))); // refused: the old one
    EXPECT_TRUE(frame::hasMarker(change(QStringLiteral("newpass9"))));
    EXPECT_TRUE(login(QStringLiteral("ALICE"), QStringLiteral("SECRET7")).isEmpty());
    // The password was set in lower case, but logging in with it in upper case works, so passwords
    // are compared without regard to case.
    EXPECT_FALSE(login(QStringLiteral("ALICE"), QStringLiteral("NEWPASS9")).isEmpty());
}

TEST_F(ServerTest, SystemIssuedPasswordGivesTheKeptCharactersAsToken)
{
    // The code built from the kept characters and the id serves as the new user's first password.
    const QString initial = systemPasswordCode(QStringLiteral("QMR8"), QStringLiteral("NEW1"));
    Store store(dir_.filePath(QStringLiteral("data")));
    ASSERT_TRUE(store.createUser(QStringLiteral("NEW1"), initial));
    // A system-issued password makes login return its four kept characters as the token.
    EXPECT_EQ(login(QStringLiteral("NEW1"), initial), QStringLiteral("QMR8"));
    // The client keeps the kept characters and its id padded to seven characters.
    const QString id = QStringLiteral("NEW1   ");
    EXPECT_EQ(frame::payload(page(QStringLiteral("QMSCKL.asp"), {id, QStringLiteral("QMR8"), QStringLiteral("1")}).text()),
              QStringLiteral("Cline User"));
    // Changing to the system-issued code itself is refused; a password of the user's own is
    // accepted.
    EXPECT_FALSE(frame::hasMarker(page(QStringLiteral("QMSCPW.asp"), {id, QStringLiteral("QMR8"), initial}).text()));
    EXPECT_TRUE(frame::hasMarker(page(QStringLiteral("QMSCPW.asp"), {id, QStringLiteral("QMR8"), QStringLiteral("MYOWN12")}).text()));
}

TEST_F(ServerTest, UpdateListProgramBoxAndPlainHttp)
{
    // The update list holds one entry, for the single file in progbox, and then the marker in a
    // field of its own.
    const QString list = get(QStringLiteral("/SSL/Update_Log.asp?Time=46000.5")).text();
    ASSERT_TRUE(frame::hasMarker(list));
    const QStringList entries = list.split(QLatin1Char(','));
    ASSERT_EQ(entries.size(), 2);
    // An entry is the file name padded to 20 characters with blanks, then the file's day number in
    // its last five characters.
    EXPECT_EQ(entries.at(0).left(20).trimmed(), QStringLiteral("SEND01CS.exe"));
    EXPECT_EQ(entries.at(0).right(5), dayOf(today()));
    EXPECT_EQ(entries.at(1), kMarker());

    const Fetched archive = get(QStringLiteral("/Progbox/SEND01CS.exe"));
    // Fetching the program returns it packed as a container; unpacking it gives back the script
    // written in SetUp.
    EXPECT_EQ(unpack(archive.body, dir_.filePath(QStringLiteral("prog"))), QByteArrayLiteral("#!/bin/sh\necho started\n"));
    // An encoded slash in a progbox name, an unknown file and an unknown page each return an error
    // page.
    EXPECT_TRUE(get(QStringLiteral("/Progbox/..%2Fusers")).body.startsWith('<'));
    EXPECT_TRUE(get(QStringLiteral("/Progbox/NOPE.exe")).body.startsWith('<'));
    EXPECT_TRUE(get(QStringLiteral("/SSL/NOPAGE.asp?SN=W")).body.startsWith('<'));

    // The same pages over plain HTTP under /NSL/.
    EXPECT_TRUE(frame::payload(page(QStringLiteral("QMSGPW.asp"), {QStringLiteral("ALICE"), QStringLiteral("SECRET7"), QStringLiteral("Ver 1.1")}, false).text())
                    .startsWith(QLatin1String("Pass,")));
    EXPECT_TRUE(frame::hasMarker(get(QStringLiteral("/NSL/Update_Log.asp?Time=1"), false).text()));
}

TEST_F(ServerTest, LogHasOneLinePerRequestWithoutSecrets)
{
    const QString token = login(QStringLiteral("ALICE"), QStringLiteral("SECRET7"));
    page(QStringLiteral("QMSCPW.asp"), {QStringLiteral("ALICE"), token, QStringLiteral("OTHERPW1")});
    page(QStringLiteral("QMSDML.asp"), {QStringLiteral("ALICE"), token});
    // The login, the password change and the config request give exactly three lines.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3);
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1String("SECRET7"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("OTHERPW1"))) << line.toStdString();
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        // No line may show a password, the token or the raw scrambled query.
        EXPECT_FALSE(line.contains(QLatin1String("SN="))) << line.toStdString();
    }
    // The login line shows the id and the version in clear, with the password masked as ****.
    EXPECT_TRUE(lines.at(0).contains(QLatin1String("[ALICE,****,Ver 1.1]")));
}

TEST_F(ServerTest, CertificateIsVerifiedAgainstTheCaFile)
{
    // A client that loads its CA from a path that does not exist cannot verify the server, so the
    // request returns no result.
    httplib::SSLClient stranger("127.0.0.1", server_->httpsPort());
    stranger.enable_server_certificate_verification(true);
    stranger.set_ca_cert_path("/nonexistent-ca.pem");
    EXPECT_FALSE(stranger.Get("/SSL/Update_Log.asp?Time=1"));
    // Connecting by name and verifying with the CA file the server reports must succeed and return
    // 200.
    httplib::SSLClient byName("localhost", server_->httpsPort());
    byName.set_ca_cert_path(server_->caFile().toStdString());
    byName.enable_server_certificate_verification(true);
    const auto r = byName.Get("/SSL/Update_Log.asp?Time=1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}
