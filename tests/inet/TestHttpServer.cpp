/*
 * Builds the cpp-httplib server, plain or TLS, registers the test pages and runs it on its own
 * thread. Success shows only through m_port: it stays -1 unless the server is valid, bound to a
 * loopback port and its accept loop has started, and running() reports exactly that. The /small
 * handler writes into a port set under m_mutex because it runs on server threads while tests read
 * and reset the set.
 */
#include "tests/inet/TestHttpServer.h"

#include <httplib.h>

#include <chrono>

// Block n holds the bytes (n + i) & 0xFF for i from 0 to 255, so block 1 starts at 1 and ends with
// 0. The total is 256 * 16384 = 4,194,304 bytes, and a shifted or dropped chunk changes the
// content.
QByteArray TestHttpServer::binaryBody()
{
    QByteArray body;
    body.reserve(256 * 16384);
    for (int block = 0; block < 16384; ++block) {
        for (int b = 0; b < 256; ++b)
            body.append(static_cast<char>((b + block) & 0xFF));
    }
    return body;
}

TestHttpServer::TestHttpServer(const std::string &certPath, const std::string &keyPath)
{
    // An empty certificate path selects plain HTTP, and the key path is then ignored.
    m_tls = !certPath.empty();
    if (m_tls)
        m_server = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
    else
        m_server = std::make_unique<httplib::Server>();
    // An invalid server returns here with m_port still -1 and no thread started, so running() is
    // false.
    if (!m_server->is_valid())
        return;
    // The library closes a kept-alive connection after 5 requests unless told otherwise, and
    // leaves Nagle's algorithm on, which stalls small replies on a kept-alive connection.
    m_server->set_keep_alive_max_count(10000);
    m_server->set_tcp_nodelay(true);

    auto &s = *m_server;
    s.Get("/big5", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("\xA4\xA4\xA4\xE5", "text/plain");
    });
    s.Get("/invalid", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("\xA4\xA4" "A\xFF" "B", "text/plain");
    });
    s.Get("/binary", [](const httplib::Request &, httplib::Response &res) {
        const QByteArray body = binaryBody();
        res.set_content(std::string(body.constData(), static_cast<size_t>(body.size())),
                        "application/octet-stream");
    });
    s.Get("/error", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
        res.set_content("server error page", "text/html");
    });
    s.Get("/redirect", [](const httplib::Request &, httplib::Response &res) {
        // set_redirect supplies the 302 status and the target. The body set after it is what the
        // client is expected to return, because the test expects "moved" rather than the "OK" of
        // /small.
        res.set_redirect("/small");
        res.set_content("moved", "text/plain");
    });
    // No content is set, so the reply is status 200 with an empty body.
    s.Get("/empty", [](const httplib::Request &, httplib::Response &res) { res.status = 200; });
    s.Get("/small", [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(m_mutex);
            // Each TCP connection has its own client port. The set's size therefore counts
            // connections, and repeated requests on one kept-alive connection add nothing.
            m_smallPorts.insert(req.remote_port);
        }
        res.set_content("OK", "text/plain");
    });
    s.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
        // Sleeps on a server worker thread. 800 ms leaves room for the tests' 100 ms timers to
        // fire while a fetch is in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.set_content("done", "text/plain");
    });

    const int port = s.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    // listen_after_bind blocks until stop(), which is why it runs on m_thread.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Waits up to about 5 s (5000 steps of 1 ms). If the loop never starts, m_port stays -1 and
    // running() is false even though the thread exists.
    if (m_server->is_running())
        m_port = port;
}

TestHttpServer::~TestHttpServer()
{
    // A thread exists only if binding succeeded. stop() ends listen_after_bind so that join can
    // return.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QByteArray TestHttpServer::url(const char *path) const
{
    // While m_port is -1 the URL is still formed, ending in ":-1".
    return (m_tls ? QByteArrayLiteral("https://127.0.0.1:") : QByteArrayLiteral("http://127.0.0.1:"))
           + QByteArray::number(m_port) + path;
}

size_t TestHttpServer::smallConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_smallPorts.size();
}

void TestHttpServer::resetSmallConnections()
{
    std::lock_guard lock(m_mutex);
    m_smallPorts.clear();
}
