/*
 * Tests the start-up that follows login: building the folder tree from the receive jobs, sending a
 * login record, downloading items, the status list and the reload timer. It also covers refusal
 * words at the account check, reload and exit with their login and logout records, a broken job
 * list, unsafe job codes, and an untrusted certificate. Faults on the check, logout and job pages
 * are queued before the login or button click that requests them. Results are read from the
 * fixture's messages, the status lines, the stored settings and the downloaded files.
 */
#include "ClientFixture.h"

#include "client/ui/MainWindow.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::test {

TEST_F(ClientTest, LoginStartsTheMainWindowBuildsTheTreeAndRefreshes)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList());
    ui::MainWindow *main = mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    // The window title ends with the user id padded with spaces to seven characters.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("[QMR] 業務資料傳輸系統 - ALICE  "));

    // Tree: the grouping node with its two receive folders.
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *group = tree()->topLevelItem(0);
    EXPECT_EQ(group->text(0), QStringLiteral("收件"));
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral("日報(2)"));
    EXPECT_EQ(group->child(1)->text(0), QStringLiteral("月報(1)"));
    // Each receive job is listed as its code padded with spaces, followed by the folder name.
    EXPECT_EQ(main->receiveJobs(), (QStringList{QStringLiteral("DAILY1RV            日報"),
                                                QStringLiteral("MONTH1RV            月報")}));
    EXPECT_TRUE(main->loginRecorded());
    EXPECT_GT(main->loginRecordNumber(), 0);

    // Items stored under the file serials, the attachment beside its item.
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")),
              (QStringList{QStringLiteral("R100.txt.FDN"), QStringLiteral("R101.txt.FDN")}));
    // Only one daily item has an attachment. Its container sits beside its item file under the
    // same name.
    const QStringList containers = files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.txt"));
    ASSERT_EQ(containers.size(), 1);
    EXPECT_TRUE(QFile::exists(folderDir(QStringLiteral("DAILY1RV")) + QLatin1Char('/') + containers[0] + QStringLiteral(".FDN")));
    EXPECT_EQ(files(folderDir(QStringLiteral("MONTH1RV"))), QStringList{QStringLiteral("R102.txt.FDN")});
    EXPECT_EQ(settings().main(QStringLiteral("file_ser0")), QStringLiteral("103"));
    EXPECT_TRUE(QFile::exists(installDir() + QStringLiteral("/temp")));

    // The last folder listed is current; the status list tells the story.
    EXPECT_EQ(main->currentFolder(), QStringLiteral("MONTH1RV_ALICE  "));
    EXPECT_EQ(statusLines(), (QStringList{QStringLiteral("載入設定檔"), QStringLiteral("取得下載清單"),
                                          QStringLiteral("....下載 日報 --- 1/2"), QStringLiteral("....下載 日報 --- 2/2"),
                                          QStringLiteral("....下載 月報 --- 1/1"), QStringLiteral("下載完畢!")}));
    // A non-empty timer mark records the finished refresh. The reload countdown is thirty minutes,
    // counted in seconds.
    EXPECT_FALSE(settings().main(QStringLiteral("Timer_Mark_ALICE  ")).isEmpty());
    EXPECT_TRUE(main->reloadTimer()->isActive());
    EXPECT_EQ(main->reloadCountdown(), 30 * 60);
    EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->isEnabled());
    EXPECT_FALSE(main->findChild<QPushButton *>(QStringLiteral("Send_btn"))->isEnabled());
}

} // namespace qmr::test

namespace qmr::test {

TEST_F(ClientTest, AccountCheckWordsStopTheStartUp)
{
    struct Case {
        const char *word;
        QString message;
    };
    const Case cases[] = {
        {"Code Error", QStringLiteral("密碼比對有誤,請重新確認或聯絡系統管理員")},
        {"Account Error", QStringLiteral("無此登入識別碼")},
        {"Account Used", QStringLiteral("此識別碼已登入過,請聯絡系統管理員")},
        {"Account Stop", QStringLiteral("此識別碼已停用,請聯絡系統管理員")},
        {"Whatever", QStringLiteral("系統異常,請聯絡系統管理員")},
    };
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ASSERT_EQ(messages(), QStringList());
    ui::MainWindow *main = mainWindow();
    for (const Case &c : cases) {
        server::Fault f;
        f.kind = server::FaultKind::Word;
        f.word = QString::fromUtf8(c.word);
        // Each word is queued on the check page, and Reload runs start-up again. The start-up
        // stops with the mapped message, sends no login record, and disables the tree and the
        // refresh button. Reload and Exit stay enabled. An unknown word such as "Whatever" gets
        // the system-error message.
        faults().set(QStringLiteral("QMSCKL.asp"), f);
        main->findChild<QPushButton *>(QStringLiteral("Reload_btn"))->click();
        EXPECT_EQ(messages(), QStringList{c.message}) << c.word;
        EXPECT_FALSE(main->loginRecorded()) << c.word;
        EXPECT_FALSE(main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->isEnabled()) << c.word;
        EXPECT_FALSE(tree()->isEnabled()) << c.word;
        EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Reload_btn"))->isEnabled()) << c.word;
        EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Exit_btn"))->isEnabled()) << c.word;
    }
    // Exit after a start-up that sent no login record: no logout record, the program ends.
    bool finished = false;
    QObject::connect(client_.get(), &ui::ClientApp::finished, [&finished] { finished = true; });
    faults().set(QStringLiteral("QMSIOC.asp"), server::Fault{server::FaultKind::ErrorPage, 1, {}, 0, 0});
    main->findChild<QPushButton *>(QStringLiteral("Exit_btn"))->click();
    EXPECT_TRUE(finished);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(faults().remaining(QStringLiteral("QMSIOC.asp")), 1);
}

TEST_F(ClientTest, ReloadSendsNewLoginRecordsAndExitLogsOutTheLast)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ui::MainWindow *main = mainWindow();
    const qint64 first = main->loginRecordNumber();
    // Reload sends a new login record with a higher number and rebuilds the tree instead of adding
    // a second copy.
    main->findChild<QPushButton *>(QStringLiteral("Reload_btn"))->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_GT(main->loginRecordNumber(), first);
    EXPECT_EQ(tree()->topLevelItemCount(), 1); // rebuilt, not doubled

    // The server does not confirm the logout: the user is told, and the program ends anyway.
    server::Fault foreign;
    // A logout reply without the marker is reported to the user. The program still ends, and the
    // fault is used up.
    foreign.kind = server::FaultKind::NoMarker;
    faults().set(QStringLiteral("QMSIOC.asp"), foreign);
    bool finished = false;
    QObject::connect(client_.get(), &ui::ClientApp::finished, [&finished] { finished = true; });
    main->findChild<QPushButton *>(QStringLiteral("Exit_btn"))->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("登出檔寫入失敗,請聯絡系統管理員")});
    EXPECT_TRUE(finished);
    EXPECT_EQ(faults().remaining(QStringLiteral("QMSIOC.asp")), 0);
}

TEST_F(ClientTest, ABrokenJobConfigurationIsReported)
{
    writeUsualSettings();
    server::Fault broken;
    // A broken line in the job list shows "Subscript out of range". The records before it are
    // built into the tree, and the reload timer is not started.
    broken.kind = server::FaultKind::BrokenLine;
    faults().set(QStringLiteral("QMSDML.asp"), broken);
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    // The records before the broken line are built; the broken one ends the start-up.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Subscript out of range")});
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_FALSE(mainWindow()->reloadTimer()->isActive());
}

TEST_F(ClientTest, UnsafeJobCodesAreRefused)
{
    // A job with the code ".." is skipped with a message naming it, and no folder is made for it.
    // The valid daily job still downloads its two items.
    ASSERT_TRUE(store().writeJobs(QStringLiteral("ALICE"),
        {{QStringLiteral("壞"), QStringLiteral("R"), QStringLiteral(".."), QStringLiteral("0"), QStringLiteral("1")},
         {QStringLiteral("日報"), QStringLiteral("R"), QStringLiteral("DAILY1RV"), QStringLiteral("0"), QStringLiteral("2")}}));
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("設定檔中的作業代碼不正確,已略過 : ..")});
    EXPECT_EQ(mainWindow()->receiveJobs().size(), 1);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("_ALICE  "))));
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")).size(), 2);
}

} // namespace qmr::test

namespace qmr::test {

TEST_F(ClientTest, AnUntrustedCertificateIsReportedAtTheAccountCheck)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    // The login window trusts the server; the main window, made after this, does not.
    qunsetenv("QMR_CA_FILE");
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("系統連結錯誤,請檢查憑證設定是否正確或聯絡系統管理員")});
    EXPECT_FALSE(mainWindow()->loginRecorded());
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV"))), QStringList());
}

} // namespace qmr::test
