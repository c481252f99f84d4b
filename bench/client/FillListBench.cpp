// filllist_vs_scan: listing a folder of 10,000 items against a bare loop that lists the folder and
// reads the first three lines of each file, in the same run.
#include "client/core/ItemList.h"
#include "common/Cp950.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace qmr;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kItems = 10000;
    QTemporaryDir dir;
    const QDate start(2026, 1, 1);
    for (int i = 0; i < kItems; ++i) {
        // i%3 nonzero gives 'R', zero gives 'N'. So i=0 makes "R1000001.txt.FDN" and i=1 makes
        // "R1000002.txt.FDR".
        const QString name = QStringLiteral("R%1.txt.FD%2").arg(1000001 + i).arg(i % 3 ? QLatin1Char('R') : QLatin1Char('N'));
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        // Three CRLF-ended lines, then a fourth of 40 characters that the scan never reads. The
        // dates repeat every 300 items.
        const QString text = QStringLiteral("【銷售日報】第 %1 號報表 北區門市銷售彙總及各營業據點庫存\r\n有\r\n%2\r\n")
                                 .arg(i)
                                 .arg(start.addDays(i % 300).toString(QStringLiteral("yyyy/MM/dd 13:45:00")))
                             + QString(40, QChar(u'文')) + QStringLiteral("\r\n");
        // Stored in CP950, the encoding that the scan decodes with cp950::toText.
        f.write(cp950::toBytes(text));
        // Every even item also gets a bare "R<n>.txt" file, 5,000 in all, which the scan's pattern
        // skips.
        if (i % 2 == 0) {
            QFile c(dir.filePath(QStringLiteral("R%1.txt").arg(1000001 + i)));
            c.open(QIODevice::WriteOnly);
            c.write("container");
        }
    }

    // Sums the decoded length of the first three lines of every matching file. Files that fail to
    // open are skipped.
    auto scan = [&] {
        qsizetype bytes = 0;
        // "?" matches one character, so both .FDR and .FDN files match.
        QDirIterator it(dir.path(), {QStringLiteral("*.FD?")}, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (int line = 0; line < 3; ++line)
                bytes += cp950::toText(f.readLine()).size();
        }
        return bytes;
    };
    // Runs work five times and returns the fastest run in seconds. The 1e9 start lets the first
    // run always set it.
    auto best = [](auto work) {
        double fastest = 1e9;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            work();
            fastest = std::min(fastest, double(t.nsecsElapsed()) / 1e9);
        }
        return fastest;
    };
    const double list = best([&] {
        const itemlist::Listing l = itemlist::buildListing(dir.path());
        // A wrong row count is only reported, and the run is still timed.
        if (l.rows.size() != kItems)
            std::fprintf(stderr, "listed %lld\n", static_cast<long long>(l.rows.size()));
    });
    const double bare = best(scan);
    std::printf("filllist_10000_seconds: %.3f\n", list);
    std::printf("scan_10000_seconds: %.3f\n", bare);
    // Above 1.0 the listing takes longer than the bare scan.
    std::printf("filllist_vs_scan: %.2f\n", list / bare);
    return 0;
}
