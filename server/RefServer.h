// The reference server: HTTPS (and optionally plain HTTP) on one address, every page of the
// system under /SSL/ and /NSL/, the program box under /Progbox/. A test starts one in its own
// process on ephemeral ports of 127.0.0.1 and stops it again.
#pragma once

#include "server/Faults.h"

#include <QString>

#include <functional>
#include <memory>

namespace qmr::server {

class Store;

struct ServerOptions {
    QString dataDir;
    QString bindAddress = QStringLiteral("127.0.0.1");
    int httpsPort = 0;  // 0: any free port
    int httpPort = -1;  // -1: no plain HTTP; 0: any free port
    QString certificateFile; // empty: dataDir/tls/server.crt, made at first start
    QString keyFile;         // empty: dataDir/tls/server.key
    // One line per request; the default writes to standard error. Set an empty function to drop.
    std::function<void(const QString &)> log;
    bool logToStderr = true;
};

class RefServer {
public:
    explicit RefServer(ServerOptions options);
    ~RefServer();
    RefServer(const RefServer &) = delete;
    RefServer &operator=(const RefServer &) = delete;

    // Binds, makes the certificate if needed and starts serving; false with the reason otherwise.
    bool start(QString *error = nullptr);
    // Stops serving, wakes delayed replies and waits for the worker threads.
    void stop();

    int httpsPort() const;
    int httpPort() const;
    // The certificate to trust (QMR_CA_FILE).
    QString caFile() const;
    // e.g. "https://127.0.0.1:4431"
    QString httpsOrigin() const;
    QString httpOrigin() const;

    FaultRegistry &faults();
    Store &store();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qmr::server
