// refresh_vs_curl: a refresh of 1,000 new items (half with 20 KB attachments) from the reference
// server over HTTPS, against curl fetching the same 1,500 item addresses over one reused
// connection, in the same run.
#include "client/core/ItemList.h"
#include "client/core/MailboxNames.h"
#include "client/core/Refresh.h"
#include "common/Dates.h"
#include "common/Inet.h"
#include "common/Platform.h"
#include "common/RequestFrame.h"
#include "common/SettingsStore.h"
#include "server/RefServer.h"
#include "server/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace qmr;

namespace {
// 20 jobs of 50 items make 1,000 items. 50 stays under the per-job limit, so one refresh can take
// every item.
constexpr int kJobs = 20;        // the refresh fetches at most 60 items per job
constexpr int kItemsPerJob = 50;
const QString kUser = QStringLiteral("BENCH");
const QString kToken = QStringLiteral("BENCHTOKEN");

// Zero-padded to two digits: j=3 gives "JOB03RV".
QString jobCode(int j) { return QStringLiteral("JOB%1RV").arg(j, 2, 10, QLatin1Char('0')); }

// Discards status lines, prints messages to stderr, and runs the Qt event loop whenever the
// refresh asks it to.
class QuietView : public RefreshView {
public:
    // Must be set before the refresh runs, since folderFilled joins it with each folder.
    QString installDir;
    void appendStatus(const QString &) override {}
    void showMessage(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void processEvents() override { QCoreApplication::processEvents(); }
    // The window lists each filled folder; so does the benchmark.
    void folderFilled(const QString &dir) override { itemlist::buildListing(platform::joinPath(installDir, dir)); }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QList<server::Job> jobs;
    {
        // Scoped to this block, so the Store is destroyed before the server is built on the same
        // data folder.
        server::Store store(data);
        store.createUser(kUser, QStringLiteral("BENCHPW1"));
        store.setToken(kUser, kToken);
        // Seed 1 gives the same attachment bytes in every run.
        QRandomGenerator rng(1);
        QByteArray attachment(20 * 1024, Qt::Uninitialized);
        for (char &c : attachment)
            c = char(rng.bounded(256));
        const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd 08:00:00"));
        for (int j = 0; j < kJobs; ++j) {
            jobs.append({QStringLiteral("作業%1").arg(j), QStringLiteral("R"), jobCode(j), QStringLiteral("0"), QString::number(j + 1)});
            for (int i = 0; i < kItemsPerJob; ++i) {
                // Even items carry an attachment: 25 per job, 500 in all.
                const bool withAttachment = i % 2 == 0;
                store.addItem(kUser, jobCode(j), QStringLiteral("i%1").arg(i), QStringLiteral("主旨 %1").arg(i),
                              withAttachment ? QStringLiteral("有") : QString(), date, QStringLiteral("內文"),
                              withAttachment ? QStringLiteral("data.bin") : QString(),
                              withAttachment ? attachment : QByteArray());
            }
        }
        store.writeJobs(kUser, jobs);
    }
    server::ServerOptions options;
    options.dataDir = data;
    options.logToStderr = false;
    // Server log lines are dropped.
    options.log = [](const QString &) {};
    server::RefServer server(options);
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(why));
        return 1;
    }
    // Set in this process's environment before any Inet is made below.
    qputenv("QMR_CA_FILE", server.caFile().toUtf8());
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(server.httpsPort());
    const QString base = frame::baseAddress(QStringLiteral("1"), host);

    // The item addresses, as the refresh will ask for them; the containers are made on the way.
    QStringList urls;
    for (const server::Item &item : [&] {
             QList<server::Item> all;
             for (int j = 0; j < kJobs; ++j)
                 all += server.store().listHistory(kUser, jobCode(j), 3, dates::dayNumber(QDate::currentDate())).items;
             return all;
         }()) {
        // An item yields its own ref plus its attachment ref when that is nonempty: 1,000 + 500 =
        // 1,500 addresses.
        for (const QString &ref : {item.ref, item.attachmentRef}) {
            if (!ref.isEmpty())
                urls << frame::requestAddress(base, QStringLiteral("QMSCS05.ASP"),
                                              frame::plainRequest({kUser, kToken, ref, QStringLiteral("0")}));
        }
    }
    const QString cfg = dir.filePath(QStringLiteral("urls.cfg"));
    {
        QFile f(cfg);
        f.open(QIODevice::WriteOnly);
        for (const QString &u : urls)
            f.write("url = \"" + u.toUtf8() + "\"\noutput = \"/dev/null\"\n");
    }
    // A single curl process reads every address from the config through -K. It waits up to 600 s
    // and returns -1 on a nonzero exit.
    auto curlSeconds = [&] {
        QElapsedTimer t;
        t.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), server.caFile(),
                                            QStringLiteral("-K"), cfg});
        curl.waitForFinished(600000);
        return curl.exitCode() == 0 ? double(t.nsecsElapsed()) / 1e9 : -1.0;
    };

    // The fetch component alone over the same addresses: what the refresh adds is the rest.
    auto inetSeconds = [&] {
        Inet inet;
        inet.setRequestTimeout(90);
        QElapsedTimer t;
        t.start();
        for (const QString &u : urls) {
            // The first failed fetch ends the pass with -1.
            if (!inet.OpenURL(u, Inet::Bytes).ok())
                return -1.0;
        }
        return double(t.nsecsElapsed()) / 1e9;
    };

    // Each run gets its own install folder and settings file, so files stored by earlier runs are
    // never counted.
    auto refreshSeconds = [&](int run) {
        const QString install = dir.filePath(QStringLiteral("QMR%1").arg(run));
        SettingsStore settings(dir.filePath(QStringLiteral("config%1").arg(run)));
        settings.setMain(QStringLiteral("num"), QStringLiteral("0"));
        settings.setMain(QStringLiteral("file_ser0"), QStringLiteral("1"));
        QStringList receiveJobs;
        for (const server::Job &job : jobs) {
            QDir().mkpath(platform::joinPath(install, mailbox::folderDirName(job.code, kUser)));
            // The code is padded or cut to 20 characters and then followed by the name: "JOB00RV"
            // plus 13 spaces plus "作業0".
            receiveJobs << job.code.leftJustified(20, QLatin1Char(' '), true) + job.name;
        }
        Session session{kUser, kToken, base, QStringLiteral("QMSCS01"), 90, install};
        QuietView view;
        view.installDir = install;
        Inet inet;
        QElapsedTimer t;
        t.start();
        const RefreshOutcome outcome = runRefresh(inet, settings, session, receiveJobs, view);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        int stored = 0;
        for (const server::Job &job : jobs)
            stored += QDir(platform::joinPath(install, mailbox::folderDirName(job.code, kUser))).entryList(QDir::Files).size();
        // 1,000 item files plus 500 attachments: 20 × 50 × 3 / 2 = 1,500.
        if (outcome.aborted || stored != kJobs * kItemsPerJob * 3 / 2) {
            std::fprintf(stderr, "refresh stored %d files\n", stored);
            return -1.0;
        }
        return seconds;
    };

    // Items are new once per mark; a fresh user per run would change the server's state, so
    // the marks file is removed between runs to make every item new again.
    double best = 1e9, bestCurl = 1e9, bestInet = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Removed before each refresh, as the comment above explains.
        QFile::remove(data + QStringLiteral("/users/") + kUser + QStringLiteral("/marks.ini"));
        const double r = refreshSeconds(run);
        const double c = curlSeconds();
        if (r < 0 || c < 0)
            return 1;
        best = std::min(best, r);
        // Each of the three rounds runs refresh, then curl, then Inet, and the fastest of each is
        // kept.
        bestInet = std::min(bestInet, inetSeconds());
        bestCurl = std::min(bestCurl, c);
    }
    std::printf("refresh_1000_items_seconds: %.3f\n", best);
    std::printf("curl_%lld_urls_seconds: %.3f\n", static_cast<long long>(urls.size()), bestCurl);
    std::printf("inet_%lld_urls_seconds: %.3f\n", static_cast<long long>(urls.size()), bestInet);
    // Above 1.0 the refresh takes longer than curl over the same addresses.
    std::printf("refresh_vs_curl: %.2f\n", best / bestCurl);
    server.stop();
    return 0;
}
