/*
 * Tests the main window's refresh: item downloads from the item page with retries on error pages,
 * a fetch that times out, items stored under rising file serials, damaged attachment containers
 * that are repaired or dropped, and folder listings shown when a node is clicked. Faults for the
 * item page are queued before the login that triggers the first refresh, or before a direct call
 * to refresh. Stored containers are checked by decoding them with CmpZip and the archive pass
 * phrase and comparing the attachment inside.
 */
#include "ClientFixture.h"

#include "client/ui/MainWindow.h"
#include "cmpzip/CmpZip.h"
#include "common/ArchivePassPhrase.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::test {

namespace {
// Item page requested for each item during a refresh. Faults queued on it hit the item downloads.
const QString kItemPage = QStringLiteral("QMSCS05.ASP");

// Builds a fault of one kind. count sets how many replies the fault covers, which the ten and
// eleven error-page tests depend on. amount sizes the damage, for example the number of stray
// bytes or zeroed lanes in the container cases.
server::Fault fault(server::FaultKind kind, int count = 1, int amount = 0)
{
    server::Fault f;
    f.kind = kind;
    f.count = count;
    f.amount = amount;
    return f;
}

// Decodes a copy of a downloaded container in a temporary directory and returns the attachment's
// bytes. On failure it returns a short marker instead: "DeCode" plus the return code, or "missing"
// when the attachment file cannot be opened. A failed comparison then shows which step went wrong.
QByteArray unpackedAttachment(const QString &container)
{
    QTemporaryDir out;
    // Decoding a copy leaves the downloaded container in place for the checks that follow.
    QFile::copy(container, out.filePath(QStringLiteral("c.txt")));
    CmpZip zip;
    std::string note;
    const int rc = zip.DeCode(out.filePath(QStringLiteral("c.txt")).toStdString(),
                              out.filePath(QStringLiteral("t")).toStdString(),
                              archivePassPhrase(QString()).toStdString(), note);
    if (rc != 0)
        return "DeCode " + QByteArray::number(rc);
    QFile f(out.filePath(QStringLiteral("明細.csv")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}
} // namespace

// Ten error-page replies are within the retry limit, so both daily items still arrive and no
// dialog is shown.
TEST_F(ClientTest, ErrorPagesAreRetriedTenTimes)
{
    writeUsualSettings();
    faults().set(kItemPage, fault(server::FaultKind::ErrorPage, 10));
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")).size(), 2);
}

// An eleventh error page exhausts the retries. The refresh ends with the system-error message and
// stores nothing.
TEST_F(ClientTest, AnErrorPageAfterAllRetriesEndsTheRefresh)
{
    writeUsualSettings();
    faults().set(kItemPage, fault(server::FaultKind::ErrorPage, 11));
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("系統異常,請聯絡系統管理員")});
    ui::MainWindow *main = mainWindow();
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV"))), QStringList());
    // The timer mark stays empty, so the next refresh asks the server for everything again.
    EXPECT_EQ(settings().main(QStringLiteral("Timer_Mark_ALICE  ")), QString()); // asked again next time
    EXPECT_FALSE(statusLines().contains(QStringLiteral("下載完畢!")));
    EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->isEnabled());
    EXPECT_FALSE(main->reloadTimer()->isActive());

    // The user's next refresh fetches everything.
    main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")).size(), 2);
    EXPECT_TRUE(main->reloadTimer()->isActive());
}

TEST_F(ClientTest, ATimedOutFetchEndsTheRefreshInOrder)
{
    writeUsualSettings();
    // A timeout of one second against a server delay of four seconds makes the item fetch time
    // out. The refresh must then re-enable both buttons, keep the reload timer running and leave
    // the timer mark empty.
    settings().setMain(QStringLiteral("timeout"), QStringLiteral("1"));
    server::Fault slow = fault(server::FaultKind::Delay);
    slow.delayMs = 4000;
    faults().set(kItemPage, slow);
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Request timed out"))) << shown[0].toStdString();
    ui::MainWindow *main = mainWindow();
    EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->isEnabled());
    EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Exit_btn"))->isEnabled());
    EXPECT_TRUE(main->reloadTimer()->isActive());
    EXPECT_EQ(settings().main(QStringLiteral("Timer_Mark_ALICE  ")), QString());
}

// Each case adds a fresh item with an attachment, damages the next item-page reply and runs a
// refresh. It then compares the status lines the refresh reported about the damage. Three stray
// bytes, or one or two zeroed lanes, are repaired, and the attachment decodes unchanged. Three
// lanes or eleven stray bytes leave only the item file.
TEST_F(ClientTest, DamagedContainersAreRepairedOrLeftOut)
{
    struct Case {
        const char *name;
        server::Fault fault;
        QStringList lines;
        bool stored;
    };
    const Case cases[] = {
        {"intact", fault(server::FaultKind::Empty, 0), {}, true},
        {"three stray bytes", fault(server::FaultKind::StrayBytes, 1, 3), {QStringLiteral("修正資料位移.")}, true},
        {"one lane", fault(server::FaultKind::ZeroLanes, 1, 1), {QStringLiteral("嘗試修正1個錯誤!")}, true},
        {"two lanes", fault(server::FaultKind::ZeroLanes, 1, 2), {QStringLiteral("嘗試修正2個錯誤!")}, true},
        {"three lanes", fault(server::FaultKind::ZeroLanes, 1, 3), {}, false},
        {"eleven stray bytes", fault(server::FaultKind::StrayBytes, 1, 11),
         {QStringLiteral("下載資料不正確!4"), QStringLiteral("無法修正，請重新再下載。")}, false},
    };
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ui::MainWindow *main = mainWindow();
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own stem (new0, new1, and so on), so its item does not clash with
        // earlier ones.
        const QString stem = QStringLiteral("new") + QString::number(n++);
        ASSERT_TRUE(store().addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), stem, stem,
                                    QStringLiteral("有"), QStringLiteral("2026/01/02 03:04:05"), QStringLiteral("b"),
                                    QStringLiteral("明細.csv"), QByteArrayLiteral("a,b\n1,2\n")));
        if (c.fault.count > 0)
            faults().set(kItemPage, c.fault);
        const qsizetype before = statusLines().size();
        // file_ser0 is read before the refresh. The new item is stored under this serial, as
        // R<serial>.txt and R<serial>.txt.FDN.
        const QString serial = settings().main(QStringLiteral("file_ser0"));
        main->refresh();
        const QStringList lines = statusLines().mid(before);
        QStringList reported;
        for (const QString &line : lines) {
            // Progress lines start with four dots. These, together with the list-fetch line and
            // the done line, are dropped, so only repair reports remain.
            if (!line.startsWith(QStringLiteral("....")) && line != QStringLiteral("取得下載清單")
                && line != QStringLiteral("下載完畢!"))
                reported << line;
        }
        EXPECT_EQ(reported, c.lines) << c.name;
        const QString container = folderDir(QStringLiteral("DAILY1RV")) + QStringLiteral("/R") + serial + QStringLiteral(".txt");
        EXPECT_TRUE(QFile::exists(container + QStringLiteral(".FDN"))) << c.name;
        EXPECT_EQ(QFile::exists(container), c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(unpackedAttachment(container), QByteArray("a,b\n1,2\n")) << c.name;
        }
    }
    // Damage is reported in the status list and raises no dialog.
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(ClientTest, AFolderClickListsUnreadNewestFirst)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    // The first child of the grouping node is the daily folder.
    QTreeWidgetItem *daily = tree()->topLevelItem(0)->child(0);
    main()->nodeClicked(daily);
    const QStringList shown = rows();
    ASSERT_EQ(shown.size(), 2);
    // The unread item is listed first, marked with an asterisk and today's date. The older item
    // follows.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("*  ") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("     有  今日報表")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("    N/A  舊報表")));
    EXPECT_EQ(daily->text(0), QStringLiteral("日報(2)"));
    // A clicked receive folder becomes current under the code, an underscore, the padded id and
    // ".R".
    EXPECT_EQ(main()->currentFolder(), QStringLiteral("DAILY1RV_ALICE  .R"));
    // A grouping node empties the list.
    main()->nodeClicked(tree()->topLevelItem(0));
    EXPECT_EQ(rows(), QStringList());
}

} // namespace qmr::test

namespace qmr::test {

TEST_F(ClientTest, BrokenItemFilesAreReportedAndABadNameStopsTheList)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ASSERT_EQ(messages(), QStringList());
    const QString dir = folderDir(QStringLiteral("DAILY1RV"));
    // An item file with a single line is reported, deleted and left out of the list, while the two
    // valid items are still shown.
    QFile broken(dir + QStringLiteral("/R900.txt.FDN"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("only one line\r\n");
    broken.close();
    QTreeWidgetItem *daily = tree()->topLevelItem(0)->child(0);

    main()->nodeClicked(daily);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("郵件下載失敗,請重新下載郵件")});
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/R900.txt.FDN")));
    EXPECT_EQ(rows().size(), 2);

    // A name with no number between R and .txt stops the listing. The message then starts with the
    // download-error text and the code 13.
    QFile badName(dir + QStringLiteral("/Rxyz.txt.FDN"));
    ASSERT_TRUE(badName.open(QIODevice::WriteOnly));
    badName.close();
    main()->nodeClicked(daily);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("信件下載錯誤\r\n13\r\n"))) << shown[0].toStdString();
}

} // namespace qmr::test
