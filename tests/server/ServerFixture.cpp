/*
 * Builds a fresh world for each test. SetUp fills a temporary data directory through Store with
 * four users in different states, three jobs for ALICE and BOB, today's, old and undated items,
 * two status records and one program file. It then starts RefServer on that directory and opens an
 * HTTPS client that verifies against the server's CA file, plus a plain HTTP client. page turns
 * fields into a scrambled request and hands it to get; login and logLines build on these. TearDown
 * drops both clients before stopping the server.
 */
#include "ServerFixture.h"

#include <QFile>

namespace qmr::server::test {

void ServerTest::SetUp()
{
    // Every path below lives in this directory, so a failed temporary directory must stop the test
    // before anything is written.
    ASSERT_TRUE(dir_.isValid());
    const QString data = dir_.filePath(QStringLiteral("data"));
    {
        Store store(data);
        ASSERT_TRUE(store.createUser(QStringLiteral("ALICE"), QStringLiteral("SECRET7")));
        ASSERT_TRUE(store.createUser(QStringLiteral("BOB"), QStringLiteral("BOBPASS1")));
        // Locked and Stopped users give the refusal replies checked in PagesTest (Locked at login,
        // Account Stop on the check page).
        ASSERT_TRUE(store.createUser(QStringLiteral("LOCKY"), QStringLiteral("LOCKED1"), UserState::Locked));
        ASSERT_TRUE(store.createUser(QStringLiteral("STOPPY"), QStringLiteral("STOPPED1"), UserState::Stopped));
        const QList<Job> jobs{
            {QStringLiteral("收件"), QStringLiteral("G"), QStringLiteral("G1"), QStringLiteral("0"), QStringLiteral("1")},
            {QStringLiteral("日報"), QStringLiteral("R"), QStringLiteral("DAILY1RV"), QStringLiteral("1"), QStringLiteral("2")},
            {QStringLiteral("上傳"), QStringLiteral("S"), QStringLiteral("SEND01CS"), QStringLiteral("1"), QStringLiteral("3")},
        };
        // Both users get the same job list; DAILY1RV is the folder every item below goes into.
        ASSERT_TRUE(store.writeJobs(QStringLiteral("ALICE"), jobs));
        ASSERT_TRUE(store.writeJobs(QStringLiteral("BOB"), jobs));
        const QString d = today().toString(QStringLiteral("yyyy/MM/dd"));
        const QString old = today().addDays(-10).toString(QStringLiteral("yyyy/MM/dd"));
        // Item a1 is dated today and is the only item of ALICE with an attachment, so it yields
        // the attachment reference in the list.
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a1"),
                                  QStringLiteral("今日報表"), QStringLiteral("有"), d + QStringLiteral(" 09:30:00"),
                                  QStringLiteral("內文第一行\n內文第二行"), QStringLiteral("明細.csv"),
                                  QByteArrayLiteral("a,b\n1,2\n")));
        // Item a2 is dated exactly ten days back, which puts it on the edge of the history ranges
        // tested.
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a2"),
                                  QStringLiteral("舊報表"), QString(), old + QStringLiteral(" 10:00:00"),
                                  QStringLiteral("舊的")));
        // A date of dashes makes a3 undated; the list puts it first and history searches never
        // match it.
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a3"),
                                  QStringLiteral("無日期"), QString(), QStringLiteral("-------------------"),
                                  QStringLiteral("沒有日期")));
        ASSERT_TRUE(store.addItem(QStringLiteral("BOB"), QStringLiteral("DAILY1RV"), QStringLiteral("b1"),
                                  QStringLiteral("Bob 的"), QStringLiteral("有"), d + QStringLiteral(" 08:00:00"),
                                  QStringLiteral("x"), QStringLiteral("b.txt"), QByteArrayLiteral("bob")));
        // Two status records: today at 09:05 and three days back at 07:00, which the status page
        // tests count.
        ASSERT_TRUE(store.appendStatus(QStringLiteral("ALICE"), QDateTime(today(), QTime(9, 5)),
                                       QStringLiteral("T"), QStringLiteral("上傳")));
        ASSERT_TRUE(store.appendStatus(QStringLiteral("ALICE"), QDateTime(today().addDays(-3), QTime(7, 0)),
                                       QStringLiteral("9"), QStringLiteral("上傳")));
        QFile prog(store.path(QStringLiteral("progbox/SEND01CS.exe")));
        ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
        prog.write("#!/bin/sh\necho started\n");
    }
    ServerOptions options;
    options.dataDir = data;
    // Port 0 lets the system choose a free port; the tests read the real one back through
    // httpPort().
    options.httpPort = 0;
    options.logToStderr = false;
    // log_ is shared with logLines, so every access to it holds logMutex_.
    options.log = [this](const QString &line) {
        const std::lock_guard lock(logMutex_);
        log_ << line;
    };
    server_ = std::make_unique<RefServer>(options);
    QString why;
    ASSERT_TRUE(server_->start(&why)) << why.toStdString();
    https_ = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->httpsPort());
    https_->set_ca_cert_path(server_->caFile().toStdString());
    https_->enable_server_certificate_verification(true);
    // Keep-alive lets the pages of one test reuse a single TLS connection.
    https_->set_keep_alive(true);
    // A ten-second read timeout makes a hung request fail instead of blocking the test.
    https_->set_read_timeout(10, 0);
    http_ = std::make_unique<httplib::Client>("127.0.0.1", server_->httpPort());
    http_->set_read_timeout(10, 0);
}

// The clients are reset before the server stops, and server_ may be null when an ASSERT ended
// SetUp early.
void ServerTest::TearDown()
{
    https_.reset();
    http_.reset();
    if (server_)
        server_->stop();
}

// On a transport failure the result keeps ok false, status 0 and an empty body, so any check on
// the body fails.
Fetched ServerTest::get(const QString &path, bool tls)
{
    Fetched f;
    const httplib::Result r = tls ? https_->Get(path.toStdString()) : http_->Get(path.toStdString());
    if (!r)
        return f;
    f.ok = true;
    f.status = r->status;
    f.body = QByteArray::fromStdString(r->body);
    return f;
}

// The fields are joined into one plain request and scrambled into SN, for example
// /SSL/QMSGPW.asp?SN=... for tls, or /NSL/ over plain HTTP.
Fetched ServerTest::page(const QString &name, const QStringList &fields, bool tls)
{
    const QString prefix = tls ? QStringLiteral("/SSL/") : QStringLiteral("/NSL/");
    return get(prefix + name + QStringLiteral("?SN=") + frame::scramble(frame::plainRequest(fields)), tls);
}

// Logs in with version "Ver 1.1"; a payload "Pass,XYZ" yields the token "XYZ" (the text after the
// five characters "Pass,"), and any other reply, or one without the marker, yields an empty
// string.
QString ServerTest::login(const QString &id, const QString &password)
{
    const QString reply = page(QStringLiteral("QMSGPW.asp"), {id, password, QStringLiteral("Ver 1.1")}).text();
    const QString payload = frame::payload(reply);
    if (!frame::hasMarker(reply) || !payload.startsWith(QLatin1String("Pass,")))
        return {};
    return payload.mid(5);
}

// Returns a copy taken under the lock, so the caller can read it while the server keeps logging.
QStringList ServerTest::logLines()
{
    const std::lock_guard lock(logMutex_);
    return log_;
}

} // namespace qmr::server::test
