// A bare TCP server on 127.0.0.1 for replies that a real HTTP server will not send: a body
// trickled byte by byte, a body cut short of its length. One connection at a time; each gets its
// request head read and is then handed to the handler, and closed when the handler returns.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

class RawServer {
public:
    // `stopping` turns true when the server shuts down; a slow handler should give up then.
    using Handler = std::function<void(int fd, const std::atomic<bool> &stopping)>;

    explicit RawServer(Handler handler);
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    int port() const { return m_port; }
    int accepted() const { return m_accepted; }

    // Writes all of data; false when the peer has gone.
    static bool sendAll(int fd, std::string_view data);
    // Sleeps up to ms milliseconds; false when the server is stopping.
    static bool pause(int ms, const std::atomic<bool> &stopping);

private:
    void run();

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, held while it lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
