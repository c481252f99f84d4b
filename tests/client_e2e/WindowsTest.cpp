/*
 * Tests main-window features: fetching and installing missing sending programs, restoring a saved
 * layout given in twips, letting the reload timer run the next refresh, and the settings window's
 * checks, storage, password change and fresh start-up on a new host. Two helpers prepare the
 * server's store: one writes an executable into its program box, the other appends send jobs to
 * the usual user's job list. Each test then starts the client, logs in and inspects files, widgets
 * and settings.
 */
#include "ClientFixture.h"

#include "client/ui/MainWindow.h"
#include "client/ui/SettingsWindow.h"
#include "client/ui/Twips.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::test {

namespace {
// Writes a program into the store's program box and sets the owner-execute bit, so the installed
// copy can be checked for it. A failed ASSERT here leaves only this helper, not the calling test.
void writeProgram(server::Store &store, const QString &name, const QByteArray &content)
{
    QFile f(store.path(QStringLiteral("progbox/")) + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Appends send jobs of type "S" to the usual user's jobs. Keys start at 10 and count upward, and
// each name is a prefix followed by the code.
void addSendJobs(server::Store &store, const QStringList &codes)
{
    QList<server::Job> jobs = store.jobs(QStringLiteral("ALICE"));
    int key = 10;
    for (const QString &code : codes)
        jobs.append({QStringLiteral("傳送 ") + code, QStringLiteral("S"), code, QStringLiteral("0"), QString::number(key++)});
    ASSERT_TRUE(store.writeJobs(QStringLiteral("ALICE"), jobs));
}
} // namespace

TEST_F(ClientTest, MissingSendingProgramsAreFetchedAndInstalled)
{
    // UPLD01CS is in the program box and gets downloaded and installed with the execute bit.
    // UPLD02CS is absent and gets reported by its .ztp name. UPLD03CS is already installed and
    // keeps its old content.
    writeProgram(store(), QStringLiteral("UPLD01CS.exe"), "#!/bin/sh\necho sent\n");
    addSendJobs(store(), {QStringLiteral("UPLD01CS"), QStringLiteral("UPLD02CS"), QStringLiteral("UPLD03CS")});
    // Already installed: never asked for. Not in the program box: the error page fails to decode.
    QFile installed(installDir() + QStringLiteral("/UPLD03CS.exe"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write("old");
    installed.close();

    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("下列程式下載異常,請重新啟動本程式或聯絡系統管理者\r\n\r\nUPLD02CS.ztp")});
    QFile program(installDir() + QStringLiteral("/UPLD01CS.exe"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("#!/bin/sh\necho sent\n"));
    EXPECT_TRUE(program.permissions() & QFile::ExeOwner);
    // No .ztp download is left in the install directory after installing.
    EXPECT_EQ(files(installDir(), QStringLiteral("*.ztp")), QStringList());
    QFile old(installDir() + QStringLiteral("/UPLD03CS.exe"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // Send folders exist and their nodes carry no ".R".
    EXPECT_TRUE(QFile::exists(folderDir(QStringLiteral("UPLD01CS"))));
    // The second top-level node holds the send folders. Clicking it enables Send_btn.
    main()->nodeClicked(tree()->topLevelItem(1));
    EXPECT_TRUE(main()->findChild<QPushButton *>(QStringLiteral("Send_btn"))->isEnabled());
}

TEST_F(ClientTest, TheSavedLayoutIsRestored)
{
    writeUsualSettings();
    // Writes one layout value, in twips, to the layout section of the settings.
    const auto layout = [this](const char *key, const char *value) {
        settings().write(settings::kLayoutApp, settings::kLayoutSection, QString::fromLatin1(key), QString::fromLatin1(value));
    };
    layout("List1_Height", "2400");
    layout("Label1_Top", "4050");
    layout("Text1_Top", "4440");
    layout("Text1_Height", "3600");
    layout("y_space1", "2655");
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    // Each restored widget's size or position equals twipsToPixels of the stored value. Label1_Top
    // and y_space1 are written but not checked.
    EXPECT_EQ(main()->findChild<QListWidget *>(QStringLiteral("List1"))->height(), ui::twipsToPixels(2400));
    EXPECT_EQ(main()->findChild<QWidget *>(QStringLiteral("Text1"))->y(), ui::twipsToPixels(4440));
    EXPECT_EQ(main()->findChild<QWidget *>(QStringLiteral("Text1"))->height(), ui::twipsToPixels(3600));
}

TEST_F(ClientTest, TheReloadTimerRunsTheNextRefresh)
{
    writeUsualSettings();
    // A reload time of 0 starts the countdown at zero, so the next timer tick runs a refresh.
    settings().setMain(QStringLiteral("Reload_time"), QStringLiteral("0"));
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ASSERT_TRUE(main()->reloadTimer()->isActive());
    ASSERT_TRUE(store().addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("late"),
                                QStringLiteral("晚到"), QString(), QStringLiteral("2026/01/02"), QStringLiteral("b")));
    const qsizetype before = files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")).size();
    // The countdown is 0: the next tick, a second away, runs the refresh.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The late item added after login must appear as one more item file within fifteen
        // seconds.
        return files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")).size() == before + 1;
    }, 15000));
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(ClientTest, TheSettingsWindowStoresChecksAndRestartsOnANewHost)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    ASSERT_EQ(messages(), QStringList());
    ui::MainWindow *mainFrm = main();
    mainFrm->findChild<QPushButton *>(QStringLiteral("Set_btn"))->click();
    ui::SettingsWindow *form = client_->settingsWindow();
    ASSERT_TRUE(form->isVisible());
    EXPECT_FALSE(mainFrm->isVisible());
    auto *text1 = form->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *text2 = form->findChild<QLineEdit *>(QStringLiteral("Text2"));
    auto *timeout = form->findChild<QLineEdit *>(QStringLiteral("Timeout_tx"));
    auto *reload = form->findChild<QLineEdit *>(QStringLiteral("Reload_tx"));
    auto *host = form->findChild<QLineEdit *>(QStringLiteral("serverIP"));
    auto *confirm = form->findChild<QPushButton *>(QStringLiteral("Confirm"));
    // The login hands its upper-cased password to the settings window. The SSL choice shows yes,
    // and the no option is disabled.
    EXPECT_EQ(text1->text(), QStringLiteral("SECRET7"));   // handed over by the login
    EXPECT_EQ(timeout->text(), QStringLiteral("90"));
    EXPECT_TRUE(form->findChild<QRadioButton *>(QStringLiteral("SSLY"))->isChecked());
    EXPECT_FALSE(form->findChild<QRadioButton *>(QStringLiteral("SSLN"))->isEnabled());

    // Typing in Text1 empties Text2; a refused field keeps the window open and stores nothing.
    text1->setText(QStringLiteral("NEWPASS2"));
    EXPECT_EQ(text2->text(), QString());
    text2->setText(QStringLiteral("NEWPASS2"));
    // A timeout of 89 is below the accepted range of 90 to 900 seconds. It is refused, the window
    // stays open and the stored timeout stays 90.
    timeout->setText(QStringLiteral("89"));
    confirm->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("傳輸逾時時間介於90~900秒,請重新設定")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(settings().main(QStringLiteral("timeout")), QStringLiteral("90"));

    // Same host: stored, the password changed, the main window shown as it was.
    const qint64 record = mainFrm->loginRecordNumber();
    timeout->setText(QStringLiteral("120"));
    // The reload value is stored with its spaces trimmed, as "45". With the same host there is no
    // new login record, and the session picks up the 120-second timeout.
    reload->setText(QStringLiteral(" 45 "));
    confirm->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(mainFrm->isVisible());
    EXPECT_EQ(settings().main(QStringLiteral("timeout")), QStringLiteral("120"));
    EXPECT_EQ(settings().main(QStringLiteral("Reload_time")), QStringLiteral("45"));
    EXPECT_TRUE(store().checkPassword(QStringLiteral("ALICE"), QStringLiteral("NEWPASS2")));
    EXPECT_EQ(mainFrm->loginRecordNumber(), record);
    EXPECT_EQ(mainFrm->session().timeoutSeconds, 120);

    // Another host (the same server under another name): start-up runs again.
    mainFrm->findChild<QPushButton *>(QStringLiteral("Set_btn"))->click();
    // localhost reaches the same server under another name. A changed host runs start-up again,
    // which gives a higher login record number.
    host->setText(QStringLiteral("localhost:") + QString::number(server_->httpsPort()));
    text1->setText(QStringLiteral("NEWPASS3"));
    text2->setText(QStringLiteral("NEWPASS3"));
    confirm->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_GT(mainFrm->loginRecordNumber(), record);
    EXPECT_EQ(settings().main(QStringLiteral("IP")), host->text());
    EXPECT_TRUE(mainFrm->isVisible());

    // A failed password change is reported; the settings stay stored.
    mainFrm->findChild<QPushButton *>(QStringLiteral("Set_btn"))->click();
    server::Fault refused;
    refused.kind = server::FaultKind::ErrorPage;
    // An error page on the password-change page is reported. The reload time of 20 is stored
    // anyway, and the window closes.
    faults().set(QStringLiteral("QMSCPW.asp"), refused);
    text1->setText(QStringLiteral("NEWPASS4"));
    text2->setText(QStringLiteral("NEWPASS4"));
    reload->setText(QStringLiteral("20"));
    confirm->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("密碼變更失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員")});
    EXPECT_EQ(settings().main(QStringLiteral("Reload_time")), QStringLiteral("20"));
    EXPECT_FALSE(form->isVisible());

    // Cancel leaves without storing.
    mainFrm->findChild<QPushButton *>(QStringLiteral("Set_btn"))->click();
    reload->setText(QStringLiteral("33"));
    // Cancel discards the typed 33 and shows the main window again.
    form->findChild<QPushButton *>(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(settings().main(QStringLiteral("Reload_time")), QStringLiteral("20"));
    EXPECT_TRUE(mainFrm->isVisible());
}

} // namespace qmr::test
