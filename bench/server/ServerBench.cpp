// Item requests per second that the reference server answers over keep-alive HTTPS, measured
// with curl (two processes, each on one kept-alive connection) on 127.0.0.1. The reference is
// the cheapest page (the update list) measured the same way in the same run.
#include "common/RequestFrame.h"
#include "server/DemoData.h"
#include "server/RefServer.h"
#include "server/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <cstdio>
#include <memory>

using namespace qmr;
using namespace qmr::server;

namespace {

// Two clients of 2,000 each make 4,000 requests per measurement.
constexpr int kClients = 2;
constexpr int kPerClient = 2000;

// Runs kClients curl processes, each fetching its URL list over one connection; requests/s.
double rate(const QString &caFile, const QString &dir, const QStringList &urls)
{
    QList<QProcess *> procs;
    for (int c = 0; c < kClients; ++c) {
        const QString cfg = dir + QStringLiteral("/urls%1.cfg").arg(c);
        QFile f(cfg);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        for (int i = 0; i < kPerClient; ++i)
            f.write(("url = \"" + urls.at((c * kPerClient + i) % urls.size()).toUtf8() + "\"\noutput = \"/dev/null\"\n"));
        f.close();
    }
    QElapsedTimer timer;
    // The timer starts after the configs are written, so it covers process start-up and the
    // requests.
    timer.start();
    for (int c = 0; c < kClients; ++c) {
        auto *p = new QProcess;
        p->start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), caFile,
                                          QStringLiteral("-K"), dir + QStringLiteral("/urls%1.cfg").arg(c)});
        procs << p;
    }
    bool ok = true;
    for (QProcess *p : procs) {
        // ok goes last, so every process is still waited for and deleted after a failure.
        ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
        delete p;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return ok ? kClients * kPerClient / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    {
        Store store(data);
        QString why;
        if (!createDemoData(store, QCoreApplication::applicationDirPath(), QDate::currentDate(), &why)) {
            std::fprintf(stderr, "demo data: %s\n", qPrintable(why));
            return 1;
        }
    }
    ServerOptions options;
    options.dataDir = data;
    options.logToStderr = false;
    // Held by shared_ptr so that the lambda's copy keeps the file open. Each line is flushed at
    // once. If the open fails, options.log is left unset.
    auto logFile = std::make_shared<QFile>(data + QStringLiteral("/requests.log"));
    if (logFile->open(QIODevice::Append))
        options.log = [logFile](const QString &line) {
            logFile->write(line.toUtf8() + '\n');
            logFile->flush();
        };
    RefServer server(options);
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "start: %s\n", qPrintable(why));
        return 1;
    }
    const QString base = QStringLiteral("https://127.0.0.1:%1/SSL/").arg(server.httpsPort());

    // Log in and list the demo user's items with a scripted client.
    httplib::SSLClient cli("127.0.0.1", server.httpsPort());
    cli.set_ca_cert_path(server.caFile().toStdString());
    cli.enable_server_certificate_verification(true);
    // Sends the scrambled request in the SN query over the verified connection. No response gives
    // an empty string.
    const auto fetch = [&](const QString &page, const QStringList &fields) {
        const auto r = cli.Get((QStringLiteral("/SSL/") + page + QStringLiteral("?SN=") + frame::scramble(frame::plainRequest(fields))).toStdString());
        return r ? QString::fromStdString(r->body) : QString();
    };
    // The token is the reply's payload with its first five characters dropped.
    const QString token = frame::payload(fetch(QStringLiteral("QMSGPW.asp"), {QStringLiteral("DEMO01"), QStringLiteral("QMRDEMO1"), QStringLiteral("Ver 1.1")})).mid(5);
    QStringList refs;
    for (const char *job : {"SALE01RV", "ORDR02RV", "NEWS03RV"}) {
        // The last field is the day count of the date 29 days ago, counted from the fixed start
        // date in the code.
        const QStringList f = fetch(QStringLiteral("QMSCS02.ASP"),
                                    {QStringLiteral("DEMO01"), token, QString::fromLatin1(job) + QStringLiteral("_DEMO01"), QStringLiteral("3"),
                                     QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate().addDays(-29)))})
                                  .split(QLatin1Char(','));
        // The reply is read as comma-separated pairs, and the first of each pair is a ref. An odd
        // trailing field is ignored.
        for (int i = 0; i + 1 < f.size(); i += 2)
            refs << f.at(i);
    }
    if (refs.isEmpty()) {
        std::fprintf(stderr, "no items listed\n");
        return 1;
    }
    QStringList itemUrls, listUrls;
    for (const QString &ref : refs)
        itemUrls << base + QStringLiteral("QMSCS05.ASP?SN=") + frame::scramble(frame::plainRequest({QStringLiteral("DEMO01"), token, ref, QStringLiteral("1")}));
    listUrls << base + QStringLiteral("Update_Log.asp?Time=46000.5");

    // The update list is measured first, then the items, against the same running server.
    const double reference = rate(server.caFile(), dir.path(), listUrls);
    const double items = rate(server.caFile(), dir.path(), itemUrls);
    server.stop();
    std::printf("server_item_requests_per_second: %.0f\n", items);
    std::printf("server_update_list_requests_per_second: %.0f\n", reference);
    // 0 when the reference rate is 0, to avoid dividing by zero.
    std::printf("server_item_vs_update_list_ratio: %.2f\n", reference > 0 ? items / reference : 0.0);
    // The exit status is a failure only when the item rate is 0.
    return items > 0 ? 0 : 1;
}
