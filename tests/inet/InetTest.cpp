// The fetch component against real servers on 127.0.0.1: cpp-httplib over HTTP and HTTPS, and a
// bare socket server for replies that trickle or stop short.
#include "common/Inet.h"
#include "tests/inet/RawServer.h"
#include "tests/inet/TestCertificate.h"
#include "tests/inet/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

// Readable failure messages for Qt types.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using qmr::Inet;
namespace FN = qmr::FailureNumber;

namespace {

// Decodes a UTF-8 literal, so the expected strings in this file can be written as source text and
// compared with the component's decoded output.
QString text(const QByteArray &utf8) { return QString::fromUtf8(utf8); }

// The certificate and both servers are built once per suite and shared by every test through the
// static members.
class InetTest : public ::testing::Test {
protected:
    // The certificate must exist in the temporary directory before the HTTPS server loads it. Each
    // ASSERT_TRUE returns from this function on failure, so the later steps do not run.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_cert = makeSelfSignedCertificate(s_dir->path());
        ASSERT_TRUE(s_cert.ok()) << s_cert.error.toStdString();
        s_http = std::make_unique<TestHttpServer>();
        s_https = std::make_unique<TestHttpServer>(s_cert.certPath.toStdString(),
                                                   s_cert.keyPath.toStdString());
        ASSERT_TRUE(s_http->running());
        ASSERT_TRUE(s_https->running());
    }
    // Stops the servers in reverse order of creation, so the directory holding their certificate
    // and key is removed last.
    static void TearDownTestSuite()
    {
        s_https.reset();
        s_http.reset();
        s_dir.reset();
    }
    // Clears the CA variable after every test, including a test that sets it itself or stops
    // before unsetting it. Without this, the next Inet could trust the test certificate by
    // accident.
    void TearDown() override { qunsetenv("QMR_CA_FILE"); }

    // An Inet that trusts the test certificate.
    static std::unique_ptr<Inet> trustingInet()
    {
        // The variable only needs to be set while the Inet is constructed: the instance made here
        // still reports one extra CA after the variable is unset, and plain Inets built later
        // trust nothing extra.
        qputenv("QMR_CA_FILE", s_cert.certPath.toLocal8Bit());
        auto inet = std::make_unique<Inet>();
        qunsetenv("QMR_CA_FILE");
        return inet;
    }

    // Left empty until SetUpTestSuite runs, and emptied again by TearDownTestSuite.
    static std::unique_ptr<QTemporaryDir> s_dir;
    static TestCertificate s_cert;
    static std::unique_ptr<TestHttpServer> s_http;
    static std::unique_ptr<TestHttpServer> s_https;
};

std::unique_ptr<QTemporaryDir> InetTest::s_dir;
TestCertificate InetTest::s_cert;
std::unique_ptr<TestHttpServer> InetTest::s_http;
std::unique_ptr<TestHttpServer> InetTest::s_https;

// Bodies come back as sent, in both schemes; text is decoded as code page 950 and bad bytes are
// counted; the HTTP status never turns a reply into a failure.
TEST_F(InetTest, RepliesComeBackAsContent)
{
    // invalid is the expected invalidBytes, the count of bytes that could not be decoded.
    struct Case {
        const char *path;
        Inet::DataType type;
        int status;
        QString text;
        qsizetype invalid;
    };
    // The /invalid row expects the one bad byte replaced in the text and counted once. The /error
    // and /redirect rows expect 500 and 302 as httpStatus with the page body as text, which shows
    // that the redirect to /small is not followed.
    const Case cases[] = {
        {"/big5", Inet::Text, 200, text("中文"), 0},
        {"/invalid", Inet::Text, 200, text("中A\xEF\xBF\xBD" "B"), 1},
        {"/error", Inet::Text, 500, text("server error page"), 0},
        {"/redirect", Inet::Text, 302, text("moved"), 0},
        {"/empty", Inet::Text, 200, QString(), 0},
    };
    auto inet = trustingInet();
    // One Inet fetches from both servers in turn, so switching schemes on a single instance is
    // covered too.
    for (const TestHttpServer *server : {s_http.get(), s_https.get()}) {
        for (const Case &c : cases) {
            const QByteArray url = server->url(c.path);
            SCOPED_TRACE(url.toStdString());
            const Inet::Result r = inet->OpenURL(QString::fromLatin1(url), c.type);
            // ASSERT stops the test at the first failed fetch and prints its failure number and
            // description.
            ASSERT_TRUE(r.ok()) << r.failure.number << ' ' << r.failure.description.toStdString();
            EXPECT_EQ(r.httpStatus, c.status);
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.invalidBytes, c.invalid);
            // StillExecuting is false once OpenURL returns, meaning the whole fetch finishes
            // inside the call.
            EXPECT_FALSE(inet->StillExecuting());
        }
    }
}

TEST_F(InetTest, BytesArriveExactly)
{
    const QByteArray expected = TestHttpServer::binaryBody();
    auto inet = trustingInet();
    for (const TestHttpServer *server : {s_http.get(), s_https.get()}) {
        const Inet::Result r = inet->OpenURL(QString::fromLatin1(server->url("/binary")), Inet::Bytes);
        ASSERT_TRUE(r.ok()) << r.failure.description.toStdString();
        // The sizes are compared first so that a length mismatch prints the two numbers; the
        // content check uses == rather than EXPECT_EQ, which avoids dumping two 4 MiB arrays.
        EXPECT_EQ(r.bytes.size(), expected.size());
        EXPECT_TRUE(r.bytes == expected);
        // In Bytes mode the text stays empty.
        EXPECT_TRUE(r.text.isEmpty());
    }
}

TEST_F(InetTest, CertificateIsVerifiedAgainstTheExtraCaFile)
{
    const QString url = QString::fromLatin1(s_https->url("/small"));
    {
        // Built while QMR_CA_FILE is unset, because main and TearDown clear it. With no extra CA,
        // the self-signed server fails verification.
        Inet inet;
        EXPECT_EQ(inet.extraCaCertificateCount(), 0);
        const Inet::Result r = inet.OpenURL(url);
        EXPECT_EQ(r.failure.number, FN::SecureChannelFailed) << r.failure.description.toStdString();
        EXPECT_TRUE(r.text.isEmpty());
    }
    auto trusting = trustingInet();
    EXPECT_EQ(trusting->extraCaCertificateCount(), 1);
    const Inet::Result r = trusting->OpenURL(url);
    ASSERT_TRUE(r.ok()) << r.failure.description.toStdString();
    EXPECT_EQ(r.text, text("OK"));

    // A file without certificates leaves the system store alone, which refuses this server.
    qputenv("QMR_CA_FILE", QFile::encodeName(s_dir->filePath(QStringLiteral("missing.pem"))));
    Inet missing;
    EXPECT_EQ(missing.OpenURL(url).failure.number, FN::SecureChannelFailed);
}

TEST_F(InetTest, TransportFailuresCarryTheirNumbers)
{
    // Bound but not listening, so connecting to this port is refused and gives ConnectFailed.
    RefusingPort refusing;
    // Promises 1000 body bytes, sends 500 and returns. RawServer then closes the connection, which
    // must be reported as ConnectionLost rather than accepted as a short body.
    RawServer truncated([](int fd, const std::atomic<bool> &) {
        RawServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        RawServer::sendAll(fd, std::string(500, 'x'));
    });
    // The connection closes partway through a header line, before the head is complete.
    RawServer headCut([](int fd, const std::atomic<bool> &) {
        RawServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Le");
    });
    struct Case {
        QString url;
        int number;
    };
    const auto at = [](int port, const char *path) {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    };
    // The last three rows never reach the network: an unsupported scheme, text that is no URL, and
    // an empty string each give UrlMalformed.
    const Case cases[] = {
        {at(refusing.port(), "/"), FN::ConnectFailed},
        {at(truncated.port(), "/"), FN::ConnectionLost},
        {at(headCut.port(), "/"), FN::ConnectionLost},
        {QStringLiteral("ftp://127.0.0.1/x"), FN::UrlMalformed},
        {QStringLiteral("no address"), FN::UrlMalformed},
        {QString(), FN::UrlMalformed},
    };
    // A single Inet handles every row, so each failure must leave it ready for the next fetch.
    Inet inet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Both data types must report the same failure number and leave bytes and text empty.
        for (Inet::DataType type : {Inet::Text, Inet::Bytes}) {
            const Inet::Result r = inet.OpenURL(c.url, type);
            EXPECT_EQ(r.failure.number, c.number) << r.failure.description.toStdString();
            EXPECT_FALSE(r.failure.description.isEmpty());
            EXPECT_TRUE(r.bytes.isEmpty());
            EXPECT_TRUE(r.text.isEmpty());
        }
    }
}

// A body delimited by the end of the connection is whole when the connection ends.
TEST_F(InetTest, BodyEndedByCloseIsComplete)
{
    // With no Content-Length and Connection: close, the body runs until RawServer closes the
    // socket. This contrasts with the truncated case, where a declared length is not reached.
    RawServer server([](int fd, const std::atomic<bool> &) {
        RawServer::sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\xA4\xA4\xA4\xE5");
    });
    Inet inet;
    const Inet::Result r = inet.OpenURL(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    ASSERT_TRUE(r.ok()) << r.failure.description.toStdString();
    EXPECT_EQ(r.text, text("中文"));
}

// The time-out bounds the whole exchange, not the silence between two bytes.
TEST_F(InetTest, TricklingServerTimesOut)
{
    // Sends the head at once, then one byte after each 200 ms pause, so the whole body would take
    // about 20 s. The handler ends when sendAll fails because the client left, or when pause
    // reports that the server is stopping.
    RawServer trickle([](int fd, const std::atomic<bool> &stopping) {
        if (!RawServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"))
            return;
        for (int i = 0; i < 100; ++i) {
            if (!RawServer::pause(200, stopping) || !RawServer::sendAll(fd, "x"))
                return;
        }
    });
    Inet inet;
    // The limit is checked against a server that never goes silent for more than 200 ms, so only a
    // bound on the whole exchange can end this fetch.
    inet.setRequestTimeout(1);
    EXPECT_EQ(inet.requestTimeout(), 1);
    const Inet::Result r = inet.OpenURL(QStringLiteral("http://127.0.0.1:%1/").arg(trickle.port()));
    EXPECT_EQ(r.failure.number, FN::RequestTimedOut) << r.failure.description.toStdString();
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_FALSE(inet.StillExecuting());
}

// A handler that runs during a fetch (here a timer) gets the busy failure at once; the running
// fetch is not disturbed, and the component works again afterwards.
TEST_F(InetTest, FetchDuringFetchIsRefused)
{
    // A QTimer fires only while an event loop runs; here that can only happen inside OpenURL. The
    // outer /slow fetch takes 800 ms, so the 100 ms timer fires partway through it.
    Inet inet;
    const QString slow = QString::fromLatin1(s_http->url("/slow"));
    Inet::Result nested;
    bool busyInside = false;
    // -1 marks that the timer never ran, and the EXPECT_GE below turns that into a readable
    // message.
    qint64 nestedMs = -1;
    QTimer::singleShot(100, [&] {
        busyInside = inet.StillExecuting();
        QElapsedTimer clock;
        clock.start();
        nested = inet.OpenURL(QString::fromLatin1(s_http->url("/small")));
        nestedMs = clock.elapsed();
    });
    const Inet::Result outer = inet.OpenURL(slow);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(nested.failure.number, FN::StillExecuting);
    EXPECT_FALSE(nested.failure.description.isEmpty());
    EXPECT_GE(nestedMs, 0) << "the timer did not run during the fetch";
    ASSERT_TRUE(outer.ok()) << outer.failure.description.toStdString();
    EXPECT_EQ(outer.text, text("done"));
    // After the refused nested call, the same Inet fetches normally again.
    EXPECT_TRUE(inet.OpenURL(QString::fromLatin1(s_http->url("/small"))).ok());
}

TEST_F(InetTest, CancelEndsTheRunningFetchAndIsHarmlessWhenIdle)
{
    Inet inet;
    // Cancel on an idle component, twice and again after a completed fetch, must not affect the
    // next fetch.
    inet.Cancel();
    inet.Cancel();
    const QString small = QString::fromLatin1(s_http->url("/small"));
    ASSERT_TRUE(inet.OpenURL(small).ok());
    inet.Cancel();

    // Cancels 100 ms into the 800 ms /slow fetch. The fetch must end with ConnectionLost, and the
    // component must still work for /small afterwards.
    QTimer::singleShot(100, [&] { inet.Cancel(); });
    const Inet::Result r = inet.OpenURL(QString::fromLatin1(s_http->url("/slow")));
    EXPECT_EQ(r.failure.number, FN::ConnectionLost) << r.failure.description.toStdString();
    EXPECT_TRUE(r.text.isEmpty());
    const Inet::Result after = inet.OpenURL(small);
    ASSERT_TRUE(after.ok()) << after.failure.description.toStdString();
    EXPECT_EQ(after.text, text("OK"));
}

// A window closed from a handler during its fetch takes its component along; the fetch returns
// a failure without touching the destroyed component.
TEST_F(InetTest, DestroyedDuringFetch)
{
    // A raw pointer captured by reference, so the timer can both delete the object and null the
    // pointer. OpenURL, called through the pointer, must return after its own object is gone.
    auto *inet = new Inet;
    QTimer::singleShot(100, [&] {
        delete inet;
        inet = nullptr;
    });
    const Inet::Result r = inet->OpenURL(QString::fromLatin1(s_http->url("/slow")));
    // A null pointer here proves that the deletion happened during the fetch, not after it.
    EXPECT_EQ(inet, nullptr);
    EXPECT_EQ(r.failure.number, FN::ConnectionLost);
}

// Consecutive fetches share one kept-alive connection, Cancel after each included.
TEST_F(InetTest, ConnectionIsKeptAlive)
{
    auto inet = trustingInet();
    for (TestHttpServer *server : {s_http.get(), s_https.get()}) {
        SCOPED_TRACE(server->url("").toStdString());
        // Clears the recorded ports per server, so each count covers only this loop's 20 fetches.
        server->resetSmallConnections();
        const QString url = QString::fromLatin1(server->url("/small"));
        for (int i = 0; i < 20; ++i) {
            const Inet::Result r = inet->OpenURL(url);
            ASSERT_TRUE(r.ok()) << r.failure.description.toStdString();
            inet->Cancel();
        }
        // At most two distinct client ports across 20 fetches shows the connection is reused, even
        // with a Cancel after each fetch.
        EXPECT_LE(server->smallConnections(), 2u);
    }
}

// Not a check: prints the cost of one small fetch over a kept-alive connection, HTTP and HTTPS.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Throughput*'.
TEST_F(InetTest, DISABLED_Throughput)
{
    auto inet = trustingInet();
    // HTTPS appears twice, so its cost is printed both before and after the HTTP run.
    for (const TestHttpServer *server : {s_https.get(), s_http.get(), s_https.get()}) {
        const QString url = QString::fromLatin1(server->url("/small"));
        // One untimed fetch first, so connection setup and any TLS handshake are not counted.
        ASSERT_TRUE(inet->OpenURL(url).ok());
        const int n = 1000;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(inet->OpenURL(url).ok());
        const qint64 ns = clock.nsecsElapsed();
        // Elapsed nanoseconds divided by n and then by 1000 give microseconds per fetch; for
        // example, 2,500,000,000 ns over 1000 fetches prints 2500.0 us.
        std::printf("%s: %d fetches, %.1f us per fetch\n", qPrintable(url), n,
                    double(ns) / n / 1000.0);
    }
}

} // namespace
