// The HTTP fetch component: one synchronous GET at a time, on Qt Network.
//
// OpenURL blocks its caller until the whole reply has arrived, failed or timed out, but it waits in
// a local event loop, so window events (timer ticks, clicks, repaints) keep running meanwhile. A
// handler that runs during that wait and calls OpenURL on the same component gets failure 35764
// (StillExecuting) at once; the running fetch carries on undisturbed.
//
// Behaviour callers may rely on:
//  - RequestTimeout is a deadline on the whole exchange, from the call to the last byte: a server
//    that trickles bytes still fails at the deadline (35761). 0 or less means no deadline.
//  - The body comes back whatever the HTTP status: an error page is content, not a failure.
//    The status is in Result::httpStatus.
//  - Redirects are not followed: a 3xx reply comes back as content like any other status. The
//    system's server never redirects, and a redirect to another host (a captive portal, a proxy
//    page) must not be taken for the server's answer.
//  - A body cut short of its announced Content-Length fails (35756); it never passes as a short
//    success.
//  - Every transport failure is a failure number of the fetch range (35750..35764) with a
//    description; Result::bytes and Result::text are then empty.
//  - Certificates are always verified: against the system store plus, when the environment
//    variable QMR_CA_FILE names a PEM file, the certificates in that file. QMR_CA_FILE is read once,
//    when the Inet is constructed.
//  - Connections are kept alive from one fetch to the next where the server allows it; Cancel ends
//    the running request only, not the idle connections (they close when the server or Qt times
//    them out, or when the Inet is destroyed).
//  - HTTP/1.1 only (HTTP/2 is not offered); replies are asked for without content coding, so the
//    Content-Length check is exact.
#pragma once

#include "common/Failure.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QEventLoop;

namespace qmr {

class Inet : public QObject {
    Q_OBJECT

public:
    // How OpenURL hands back the body.
    enum DataType {
        Text = 0,  // decoded as code page 950 into Result::text (the bytes are kept as well)
        Bytes = 1, // Result::bytes only
    };

    struct Result {
        Failure failure;            // none when the whole body arrived
        QByteArray bytes;           // the body as it came
        QString text;               // Text mode: the body decoded; invalid bytes stand as U+FFFD
        int httpStatus = 0;         // 0 when no HTTP reply came
        qsizetype invalidBytes = 0; // Text mode: bytes that are not valid code page 950
        bool ok() const { return !failure.failed(); }
    };

    static constexpr int kDefaultRequestTimeout = 60;

    explicit Inet(QObject *parent = nullptr);
    ~Inet() override;
    Inet(const Inet &) = delete;
    Inet &operator=(const Inet &) = delete;

    // Whole seconds for each following fetch; 0 or less: no deadline. Default 60.
    void setRequestTimeout(int seconds);
    int requestTimeout() const { return m_requestTimeout; }

    // GETs an http:// or https:// address and waits for the whole reply (see above).
    Result OpenURL(const QString &address, DataType type = Text);

    // Ends the running fetch, if any (it fails with 35756, "cancelled"); harmless when idle.
    void Cancel();

    // True while a fetch runs.
    bool StillExecuting() const { return m_reply != nullptr; }

    // The certificates taken from QMR_CA_FILE at construction (for diagnostics).
    qsizetype extraCaCertificateCount() { sslConfiguration(); return m_extraCaCount; }

private:
    Result finish(QNetworkReply *reply, DataType type);

    QNetworkAccessManager *m_nam;
    const QSslConfiguration &sslConfiguration();

    QByteArray m_caFile;
    std::optional<QSslConfiguration> m_ssl; // built at the first secure fetch
    int m_requestTimeout = kDefaultRequestTimeout;
    int m_runningTimeout = 0; // the time-out of the running fetch, in case it is changed meanwhile
    qsizetype m_extraCaCount = 0;
    QNetworkReply *m_reply = nullptr;
    QEventLoop *m_loop = nullptr;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool *m_destroyed = nullptr; // set by the destructor when it runs during a fetch
};

} // namespace qmr
