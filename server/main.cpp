// qmr-refserver: the reference server for tests and the demo.
#include "server/DemoData.h"
#include "server/Faults.h"
#include "server/RefServer.h"
#include "server/Store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

using namespace qmr::server;

namespace {

// Writes the text as UTF-8 with a newline and flushes at once, so a program reading this process's
// output through a pipe sees each line as soon as it is printed.
void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// Parses the options, seeds demo data if asked, starts the server, applies fault switches and
// prints where it listens, then blocks until SIGINT or SIGTERM and stops the server.
int main(int argc, char **argv)
{
    // Worker threads inherit this mask; the main thread waits for the stopSignals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This runs before QCoreApplication or the server can start any thread, so a stop signal stays
    // pending until the sigwait at the end takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a connection the peer has closed fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmr-refserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference server of the QMR suite"));
    parser.addHelpOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data directory."),
                                     QStringLiteral("dir"), QStringLiteral("qmr-server-data"));
    const QCommandLineOption httpsOpt(QStringLiteral("https-port"),
                                      QStringLiteral("HTTPS port (0: any free port)."),
                                      QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption httpOpt(QStringLiteral("http-port"),
                                     QStringLiteral("Plain HTTP port (0: any free port, -1: none)."),
                                     QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption certOpt(QStringLiteral("cert"),
                                     QStringLiteral("Certificate (PEM) to use instead of the made one."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Private key (PEM) of --cert."),
                                    QStringLiteral("file"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                     QStringLiteral("Create the demo data set when the data directory has none."));
    const QCommandLineOption faultOpt(
        QStringLiteral("fault"),
        QStringLiteral("Fault switch \"PAGE:KIND[:COUNT[:ARG]]\", e.g. QMSGPW.asp:word:1:Locked "
                       "(kinds: error-page empty no-marker delay truncated cut-connection "
                       "stray-bytes zero-lanes word broken-line). Repeatable; see also faults.txt."),
        QStringLiteral("switch"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"),
                                      QStringLiteral("Log requests only to requests.log."));
    parser.addOptions({dataOpt, httpsOpt, httpOpt, bindOpt, certOpt, keyOpt, demoOpt, faultOpt, quietOpt});
    parser.process(app);

    ServerOptions options;
    // A relative --data is resolved against the working directory at start; by default this is
    // qmr-server-data in that directory.
    options.dataDir = QDir(parser.value(dataOpt)).absolutePath();
    options.bindAddress = parser.value(bindOpt);
    // toInt gives 0 for text that is not a number, which the help text defines as any free port.
    options.httpsPort = parser.value(httpsOpt).toInt();
    options.httpPort = parser.value(httpOpt).toInt();
    options.certificateFile = parser.value(certOpt);
    options.keyFile = parser.value(keyOpt);
    // Giving only one of the two ends with exit code 2; giving neither leaves the server to make
    // its own certificate.
    if (options.certificateFile.isEmpty() != options.keyFile.isEmpty()) {
        print(QStringLiteral("--cert and --key go together"));
        return 2;
    }
    options.logToStderr = !parser.isSet(quietOpt);
    // The directory must exist before requests.log can be opened in it; a failed mkpath shows up
    // only as a log that does not open.
    QDir().mkpath(options.dataDir);
    auto logFile = std::make_shared<QFile>(options.dataDir + QStringLiteral("/requests.log"));
    // If the log cannot be opened, options.log is left unset. The lambda keeps its own shared_ptr
    // to the file and flushes every line, so a person can read the log while the server runs.
    if (logFile->open(QIODevice::Append | QIODevice::Text))
        options.log = [logFile](const QString &line) {
            logFile->write(line.toUtf8() + '\n');
            logFile->flush();
        };

    if (parser.isSet(demoOpt)) {
        Store store(options.dataDir);
        // Demo data is written only into a store whose users directory has no entries, so an
        // existing data set is never overwritten; this Store is destroyed when the block ends.
        if (QDir(store.path(QStringLiteral("users"))).isEmpty()) {
            QString why;
            if (!createDemoData(store, QCoreApplication::applicationDirPath(), QDate::currentDate(), &why)) {
                print(QStringLiteral("demo data: ") + why);
                return 1;
            }
            print(QStringLiteral("demo data created in ") + options.dataDir);
        }
    }

    RefServer server(options);
    QString why;
    // On failure, start puts the reason in why, and main exits with code 1.
    if (!server.start(&why)) {
        print(QStringLiteral("cannot start: ") + why);
        return 1;
    }
    // Each repeated --fault is parsed and set in the order given; the first one that does not
    // parse ends main with exit code 2.
    for (const QString &option : parser.values(faultOpt)) {
        const auto fault = parseFaultSwitch(option, &why);
        if (!fault) {
            print(QStringLiteral("--fault ") + option + QStringLiteral(": ") + why);
            return 2;
        }
        server.faults().set(fault->first, fault->second);
    }

    print(QStringLiteral("QMR reference server, data in ") + options.dataDir);
    print(QStringLiteral("  HTTPS: ") + server.httpsOrigin() + QStringLiteral("/SSL/  (and /NSL/, /Progbox/)"));
    // The plain HTTP line is printed only for a positive port, so it is left out when the port is
    // -1.
    if (server.httpPort() > 0)
        print(QStringLiteral("  HTTP:  ") + server.httpOrigin() + QStringLiteral("/NSL/"));
    print(QStringLiteral("QMR_CA_FILE=") + server.caFile());
    if (parser.isSet(demoOpt)) {
        print(QStringLiteral("Demo users (initial passwords):"));
        for (const DemoUser &u : demoUsers())
            print(QStringLiteral("  %1  %2  %3").arg(u.id, -8).arg(u.password, -12).arg(u.what));
    }

    int sig = 0;
    // Blocks until one of the blocked stop signals arrives, then stops the server before the
    // locals are destroyed.
    sigwait(&stopSignals, &sig);
    print(QStringLiteral("stopping"));
    server.stop();
    return 0;
}
