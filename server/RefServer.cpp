/*
 * Runs the reference server on cpp-httplib. start() builds the Store, ContainerMaker and Pages
 * over the data directory, makes sure a certificate exists, binds an HTTPS server and optionally a
 * plain HTTP one, and runs each listening loop on its own thread. Every GET goes through serve().
 * serve() rereads faults.txt when it has changed, routes the request to Pages, lets a pending
 * fault switch bend the reply, and writes one log line. stop() first raises the stopping flag and
 * wakes any delayed reply, then stops and joins both loops, so a Delay fault cannot hold shutdown
 * for its whole length.
 */
#include "server/RefServer.h"

#include "common/ArchivePassPhrase.h"
#include "common/Cp950.h"
#include "common/RequestFrame.h"
#include "common/SystemConstants.h"
#include "server/Certificate.h"
#include "server/ContainerMaker.h"
#include "server/Pages.h"
#include "server/Store.h"

#include <QDateTime>
#include <QFileInfo>

#include <httplib.h>

#include <netinet/tcp.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

namespace qmr::server {

namespace {

// Each listener gets its own pool of this size. A Delay fault keeps one of these threads asleep
// for as long as it lasts.
constexpr size_t kWorkerThreads = 32;

// Bytes in front of a container that cannot be taken for its marker bytes.
const QByteArray kStray = QByteArrayLiteral("\r\n \r\n \r\n \r\n \r\n ");

// lanes arrives already clamped to 1..3 by serve(). Bytes that are already zero are skipped, not
// counted, so fewer than lanes bytes may change when the tail holds zeros.
void zeroLanes(QByteArray &body, int lanes)
{
    // The last four bytes are the last bytes of the four checksum lanes; zero those that are
    // not zero already, so each one really breaks its lane.
    int zeroed = 0;
    // The loop looks at no more than the last four positions and never below offset 97. Trace with
    // a 200-byte body ending 00 07 00 09 and lanes = 2: p=199 (09) becomes 0, p=198 is skipped,
    // p=197 (07) becomes 0, and the loop stops.
    for (qsizetype p = body.size() - 1; p >= 97 && p >= body.size() - 4 && zeroed < lanes; --p) {
        if (body[p] != 0) {
            body[p] = 0;
            ++zeroed;
        }
    }
}

} // namespace

// All server state lives here behind the pointer. store, containers and pages are made in start()
// and survive stop(), which resets only the two servers. Members are destroyed in reverse order,
// so pages goes before the store and container maker it refers to.
struct RefServer::Impl {
    ServerOptions opt;
    std::unique_ptr<Store> store;
    std::unique_ptr<ContainerMaker> containers;
    std::unique_ptr<Pages> pages;
    FaultRegistry faults;
    std::unique_ptr<httplib::SSLServer> https;
    std::unique_ptr<httplib::Server> http;
    std::thread httpsThread, httpThread;
    // -1 until a successful bind. httpPort also stays -1 when plain HTTP is off.
    int httpsPort = -1, httpPort = -1;
    QString certFile, keyFile;

    std::mutex stopMutex;
    std::condition_variable stopCv;
    // Guarded by stopMutex. start() clears it and stop() sets it. sleepUnlessStopped waits on
    // stopCv for it.
    bool stopping = false;

    // Serialises writeLog across worker threads of both servers, so log lines do not interleave.
    std::mutex logMutex;
    std::mutex faultFileMutex;
    // Last seen stamp of faults.txt (modification time XOR size), or -1 when the file is absent.
    // It is read and updated only under faultFileMutex.
    qint64 faultFileStamp = -1;

    void setup(httplib::Server &svr, bool tls);
    void serve(const httplib::Request &req, httplib::Response &res, bool tls);
    void readFaultFile();
    void writeLog(const QString &line);
    bool sleepUnlessStopped(int ms);
};

// Both sinks are written under the one lock. An empty opt.log function is skipped, and stderr is
// written only when logToStderr is set.
void RefServer::Impl::writeLog(const QString &line)
{
    const std::lock_guard lock(logMutex);
    if (opt.log)
        opt.log(line);
    if (opt.logToStderr) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

// Returns true when the full ms passed and false when stop() raised the flag. The predicate is
// checked before waiting, so a stop that came earlier returns at once.
bool RefServer::Impl::sleepUnlessStopped(int ms)
{
    std::unique_lock lock(stopMutex);
    return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

// Runs at the start of every request. It costs one stat and reads the file only when the stamp
// differs. The stamp is stored before the file is opened, so an unreadable file is not retried
// until it changes again. This method only sets switches and never clears them, so deleting the
// file leaves earlier switches in the registry.
void RefServer::Impl::readFaultFile()
{
    const QString file = store->path(QStringLiteral("faults.txt"));
    const QFileInfo info(file);
    const qint64 stamp = info.exists() ? info.lastModified().toMSecsSinceEpoch() ^ info.size() : -1;
    // The stat happens outside the lock, but the compare and update happen inside it. Concurrent
    // requests therefore read a changed file only once.
    const std::lock_guard lock(faultFileMutex);
    if (stamp == faultFileStamp)
        return;
    faultFileStamp = stamp;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        QString why;
        // A line that parses becomes a switch. A line that does not is only logged with its
        // reason, and the remaining lines still apply.
        if (const auto entry = parseFaultSwitch(line, &why))
            faults.set(entry->first, entry->second);
        else
            writeLog(QStringLiteral("faults.txt: ") + why);
    }
}

void RefServer::Impl::serve(const httplib::Request &req, httplib::Response &res, bool tls)
{
    readFaultFile();
    const QString path = QString::fromStdString(req.path);
    QString pageKey;
    QString logged;
    Reply reply;
    bool isPage = false;
    // Only the /(SSL|NSL)/ route has two capture groups, so matches.size() >= 3 singles it out.
    // /Progbox/ gives 2 matches and the catch-all gives 1.
    if (req.matches.size() >= 3 && req.matches[1].length() > 0
        && (req.matches[1] == "SSL" || req.matches[1] == "NSL")) {
        pageKey = QString::fromStdString(req.matches[2]);
        // The update list comes unscrambled with a Time query parameter, and only that parameter
        // is logged.
        if (pageKey.compare(page::UpdateList, Qt::CaseInsensitive) == 0) {
            logged = QStringLiteral("Time=") + QString::fromStdString(req.get_param_value("Time"));
            reply = pages->updateList();
        } else {
            isPage = true;
            const std::optional<QString> plain =
                frame::unscramble(QString::fromStdString(req.get_param_value("SN")));
            // A request with no SN parameter, or one whose SN frame::unscramble rejects, gets a
            // 400 page. pageKey is already set here, so fault switches still apply to that reply.
            if (!req.has_param("SN") || !plain) {
                reply = errorPage(400, QStringLiteral("Bad Request"));
                logged = QStringLiteral("(no readable SN)");
            } else {
                // The plain text holds the fields separated by commas, so "A,B,C" becomes three
                // fields. The log gets the masked form before the page handles the fields.
                const QStringList fields = plain->split(QLatin1Char(','));
                logged = maskedRequest(pageKey, fields);
                reply = pages->handle(pageKey, fields);
            }
        }
    } else if (req.matches.size() >= 2 && path.startsWith(QLatin1String("/Progbox/"))) {
        pageKey = page::ProgramBox;
        reply = pages->programBox(QString::fromStdString(req.matches[1]));
    } else {
        // Anything else, including the root, gets a 404 page with an empty pageKey, so no fault
        // switch is consumed.
        reply = errorPage(404, QStringLiteral("Not Found"));
    }
    Q_UNUSED(isPage);

    QString faultNote;
    bool cut = false;
    if (!pageKey.isEmpty()) {
        // take() receives whether the reply is a container, and at most one switch is consumed per
        // request.
        if (const std::optional<Fault> fault = faults.take(pageKey, reply.kind == Reply::Kind::Container)) {
            faultNote = QStringLiteral(" [fault ") + faultKindName(fault->kind) + QLatin1Char(']');
            const QByteArray marker = frame::replyMarker().toLatin1();
            switch (fault->kind) {
            case FaultKind::ErrorPage:
                reply = errorPage(500, QStringLiteral("Internal Server Error"));
                break;
            case FaultKind::Empty:
                reply.body.clear();
                break;
            case FaultKind::NoMarker:
                reply.body.replace(marker, QByteArray());
                break;
            case FaultKind::Delay:
                // The sleep happens on this worker thread before any byte is sent. stop() cuts it
                // short and the log line notes "(stopped)".
                if (!sleepUnlessStopped(fault->delayMs))
                    faultNote += QStringLiteral(" (stopped)");
                break;
            case FaultKind::Truncated: {
                // With amount 0 half the body is dropped: 10 bytes become 5. An amount larger than
                // the body, say 50 of 10, empties it.
                const qsizetype drop = fault->amount > 0 ? fault->amount : reply.body.size() / 2;
                reply.body.chop(std::min(drop, reply.body.size()));
                break;
            }
            case FaultKind::CutConnection:
                cut = true;
                break;
            case FaultKind::StrayBytes:
                reply.body.prepend(kStray.left(fault->amount > 0 ? std::min<qsizetype>(fault->amount, kStray.size()) : 3));
                break;
            case FaultKind::ZeroLanes:
                // Without a count one lane byte is zeroed, and never more than three.
                zeroLanes(reply.body, std::clamp(fault->amount > 0 ? fault->amount : 1, 1, 3));
                break;
            case FaultKind::Word: {
                const bool login = pageKey.compare(page::Login, Qt::CaseInsensitive) == 0;
                // The whole reply is replaced by the switch's word as marked text. On the login
                // page the word gets a trailing comma.
                reply = markedText(fault->word + (login ? QStringLiteral(",") : QString()), fault->word);
                break;
            }
            case FaultKind::BrokenLine:
                // The line is appended after whatever the body already ends with, so in a marked
                // reply it comes after the marker.
                reply.body += cp950::toBytes(QStringLiteral("\r\n損壞的設定行,R"));
                break;
            }
        }
    }

    res.status = reply.status;
    const std::string type = reply.contentType().toStdString();
    // The provider announces the full length but writes only the first half, then returns false so
    // httplib ends the connection. A 1000-byte body announces 1000 bytes and sends 500. The body
    // is captured by value because the provider runs after serve() returns.
    if (cut) {
        const QByteArray body = reply.body;
        res.set_content_provider(size_t(body.size()), type,
                                 [body](size_t offset, size_t, httplib::DataSink &sink) {
                                     const size_t half = size_t(body.size()) / 2;
                                     if (offset < half)
                                         sink.write(body.constData() + offset, half - offset);
                                     return false; // the connection ends here
                                 });
    } else {
        res.set_content(reply.body.constData(), size_t(reply.body.size()), type.c_str());
    }
    // The logged byte count is the body size after faults. For a cut connection that is the
    // announced size, not what was sent.
    writeLog(QStringLiteral("%1 %2 %3 GET %4 [%5] -> %6 %7 bytes: %8%9")
                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                      QString::fromStdString(req.remote_addr),
                      tls ? QStringLiteral("https") : QStringLiteral("http"), path, logged)
                 .arg(reply.status)
                 .arg(reply.body.size())
                 .arg(reply.summary, faultNote));
}

// Both servers get the same pool, keep-alive, socket options and routes. The tls flag only reaches
// serve() for the log.
void RefServer::Impl::setup(httplib::Server &svr, bool tls)
{
    svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // The default of 5 requests per connection would force the client to reconnect.
    svr.set_keep_alive_max_count(1000000);
    // A connection left idle for 10 seconds is closed.
    svr.set_keep_alive_timeout(10);
    // Replies go out as header and body in separate writes; without TCP_NODELAY each kept-alive
    // request would wait for a delayed acknowledgement. Accepted sockets inherit the option.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        // SO_REUSEADDR lets a restarted server bind a port that still has connections in
        // TIME_WAIT.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    auto handler = [this, tls](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, tls);
    };
    // Routes are registered specific first and catch-all last, so the catch-all gets only what the
    // two patterns above do not take.
    svr.Get(R"(/(SSL|NSL)/([^/]+))", handler);
    svr.Get(R"(/Progbox/([^/]+))", handler);
    svr.Get(R"(/.*)", handler);
}

// Only stores the options. Nothing is built or bound until start().
RefServer::RefServer(ServerOptions options) : d(std::make_unique<Impl>())
{
    d->opt = std::move(options);
}

RefServer::~RefServer()
{
    // stop() checks each server and thread before touching it, so destroying a server that never
    // started does nothing.
    stop();
}

bool RefServer::start(QString *error)
{
    // Every failure path also calls stop(), which stops and joins whatever was already started
    // before start() returns false.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    // Each start() builds a new Store. Its constructor makes users/ and progbox/, and writes
    // README.txt when it is missing.
    d->store = std::make_unique<Store>(d->opt.dataDir);
    d->containers = std::make_unique<ContainerMaker>(d->store->path(QStringLiteral("cache")),
                                                     archivePassPhrase(d->store->dataDir()));
    d->pages = std::make_unique<Pages>(*d->store, *d->containers);
    d->certFile = d->opt.certificateFile.isEmpty() ? d->store->path(QStringLiteral("tls/server.crt"))
                                                   : d->opt.certificateFile;
    d->keyFile = d->opt.keyFile.isEmpty() ? d->store->path(QStringLiteral("tls/server.key"))
                                          : d->opt.keyFile;
    QString why;
    // ensureCertificate makes the pair when needed; the header says this happens at first start.
    if (!ensureCertificate({d->certFile, d->keyFile}, &why))
        return fail(QStringLiteral("certificate: ") + why);
    {
        const std::lock_guard lock(d->stopMutex);
        // Cleared here so a server started again after stop() can run Delay faults again.
        d->stopping = false;
    }
    const std::string host = d->opt.bindAddress.toStdString();

    d->https = std::make_unique<httplib::SSLServer>(d->certFile.toLocal8Bit().constData(),
                                                    d->keyFile.toLocal8Bit().constData());
    if (!d->https->is_valid())
        return fail(QStringLiteral("cannot load the certificate or key"));
    d->setup(*d->https, true);
    // With port 0, bind_to_any_port returns the port it chose. Otherwise bind_to_port only reports
    // success, so the requested port is kept, or -1 on failure.
    if (d->opt.httpsPort == 0)
        d->httpsPort = d->https->bind_to_any_port(host);
    else
        d->httpsPort = d->https->bind_to_port(host, d->opt.httpsPort) ? d->opt.httpsPort : -1;
    if (d->httpsPort <= 0)
        return fail(QStringLiteral("cannot bind the HTTPS port"));

    // Per ServerOptions, -1 means no plain HTTP server is made at all.
    if (d->opt.httpPort >= 0) {
        d->http = std::make_unique<httplib::Server>();
        d->setup(*d->http, false);
        if (d->opt.httpPort == 0)
            d->httpPort = d->http->bind_to_any_port(host);
        else
            d->httpPort = d->http->bind_to_port(host, d->opt.httpPort) ? d->opt.httpPort : -1;
        if (d->httpPort <= 0)
            return fail(QStringLiteral("cannot bind the HTTP port"));
        d->httpThread = std::thread([this] { d->http->listen_after_bind(); });
    }
    d->httpsThread = std::thread([this] { d->https->listen_after_bind(); });
    // A stop() before the listening loop runs would be lost; wait until both loops are up.
    for (int i = 0; i < 5000; ++i) {
        if (d->https->is_running() && (!d->http || d->http->is_running()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fail(QStringLiteral("the server did not start"));
}

// The flag and notification come first so sleeping workers return. Only then can the servers stop
// and their threads be joined. Calling stop() again, or before start(), finds nothing to stop or
// join.
void RefServer::stop()
{
    {
        const std::lock_guard lock(d->stopMutex);
        d->stopping = true;
    }
    d->stopCv.notify_all();
    if (d->https)
        d->https->stop();
    if (d->http)
        d->http->stop();
    if (d->httpsThread.joinable())
        d->httpsThread.join();
    if (d->httpThread.joinable())
        d->httpThread.join();
    // The servers are dropped so the next start() makes new ones. The store, container maker and
    // pages stay until the next start() replaces them.
    d->https.reset();
    d->http.reset();
}

int RefServer::httpsPort() const { return d->httpsPort; }
int RefServer::httpPort() const { return d->httpPort; }
QString RefServer::caFile() const { return d->certFile; }
FaultRegistry &RefServer::faults() { return d->faults; }
// Dereferences the store made in start(), so it needs a prior start().
Store &RefServer::store() { return *d->store; }

QString RefServer::httpsOrigin() const
{
    return QStringLiteral("https://%1:%2").arg(d->opt.bindAddress).arg(d->httpsPort);
}

QString RefServer::httpOrigin() const
{
    return QStringLiteral("http://%1:%2").arg(d->opt.bindAddress).arg(d->httpPort);
}

} // namespace qmr::server
