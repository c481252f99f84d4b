/*
 * Runs the loopback TCP servers used for replies that a real HTTP server will not send. The
 * constructor binds a free port and starts a thread that accepts one connection at a time, reads
 * its request head, hands the socket to the handler and then closes it. The destructor sets
 * m_stop, which the accept loop polls and which handlers receive as `stopping`, and then joins.
 * RefusingPort only binds, so connects to its port are refused for as long as it lives.
 */
#include "tests/inet/RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// Port 0 lets the kernel pick a free loopback port, and getsockname reads back which one. Any
// failure returns -1 and leaves *port untouched.
int boundSocket(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// Reads up to the blank line that ends the request head (or gives up after two seconds).
void readRequestHead(int fd)
{
    std::string head;
    char buf[1024];
    // The two-second deadline keeps a client that never finishes its head from holding the single
    // server thread. The 50 ms poll lets the loop re-check that deadline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 means the peer closed and a negative value means an error; in both cases the handler
        // still runs on this socket.
        if (n <= 0)
            return;
        head.append(buf, static_cast<size_t>(n));
    }
}

} // namespace

RawServer::RawServer(Handler handler) : m_handler(std::move(handler))
{
    m_listen = boundSocket(&m_port);
    if (m_listen >= 0 && ::listen(m_listen, 8) == 0)
        m_thread = std::thread([this] { run(); });
}

RawServer::~RawServer()
{
    // run sees the flag within one 50 ms poll. join also waits for a handler that is running, so a
    // slow handler must watch `stopping`, or this destructor blocks until the handler ends.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void RawServer::run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_accepted;
        readRequestHead(fd);
        // After the handler returns, the write side is shut down and the socket closed; this is
        // how a body with no declared length ends for the client.
        m_handler(fd, m_stop);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

bool RawServer::sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RawServer::pause(int ms, const std::atomic<bool> &stopping)
{
    // Sleeps in 10 ms steps and checks the flag before each step, so a stop is noticed within
    // about 10 ms; a 200 ms pause is 20 steps.
    for (int waited = 0; waited < ms; waited += 10) {
        if (stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stopping;
}

RefusingPort::RefusingPort() { m_fd = boundSocket(&m_port); }

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
