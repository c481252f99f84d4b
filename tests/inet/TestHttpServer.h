// cpp-httplib serving the test pages over HTTP or HTTPS on 127.0.0.1, in a thread of its own.
//   /big5     "中文" in code page 950         /invalid  a code page 950 text with one bad byte
//   /binary   every byte value, 4 MiB          /error    status 500 with an error page
//   /redirect status 302 to /small             /empty    status 200, no body
//   /small    "OK"; the client's port is recorded, to count connections
//   /slow     "done" after 800 ms
#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class TestHttpServer {
public:
    // Plain HTTP without paths; HTTPS with a certificate and key (PEM files).
    TestHttpServer(const std::string &certPath = {}, const std::string &keyPath = {});
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    bool running() const { return m_port > 0; }
    QByteArray url(const char *path) const;

    // Distinct client ports seen by /small since the last reset: the TCP connections used.
    size_t smallConnections() const;
    void resetSmallConnections();

    static QByteArray binaryBody();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    bool m_tls = false;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::set<int> m_smallPorts;
};
