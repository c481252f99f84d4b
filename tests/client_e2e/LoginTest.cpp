/*
 * Drives the client end to end against a test server that injects faults, and checks how the login
 * window handles refused logins, a password that is too short, the first use of a system-issued
 * password, and the start-up token with its single-instance lock. Each test prepares settings
 * through the fixture, starts the client and calls login. It then reads back the dialog messages
 * and titles, the stored settings and the state of the widgets. A fault is registered for a server
 * page before the action that requests that page. The fault's remaining count then shows whether
 * the client asked for the page at all.
 */
#include "ClientFixture.h"

#include "client/ui/LoginWindow.h"
#include "client/ui/MainWindow.h"
#include "client/ui/SettingsWindow.h"
#include "common/PasswordCode.h"
#include "common/RequestFrame.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

namespace qmr::test {

namespace {
// Server page that the login request goes to, so faults keyed by this name affect the login step.
const QString kLoginPage = QStringLiteral("QMSGPW.asp");
// Start of the general failure text. Cases whose reply is an unknown word expect this text
// followed by the word. Cases with an empty reply or a reply without the marker expect the bare
// text.
const QString kGeneralFailure = QStringLiteral("系統登入失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員\r\n系統回傳訊息 : ");
} // namespace

TEST_F(ClientTest, RefusedLoginsShowTheirMessageAndStayInTheLoginWindow)
{
    // One refused-login scenario: the fault to queue, the typed password, and the single message
    // and dialog title expected. A fault of nullopt means no fault is queued, so the server's own
    // refusal of the wrong password is tested.
    struct Case {
        const char *name;
        std::optional<server::Fault> fault;
        QString password;
        QString message;
        QString title;
    };
    // Builds a fault whose reply is the given word. The client maps known words such as "Locked"
    // to their own messages.
    auto word = [](const char *w) {
        server::Fault f;
        f.kind = server::FaultKind::Word;
        f.word = QString::fromUtf8(w);
        return f;
    };
    // Empty and NoMarker replies both end in the general failure text with nothing appended, as
    // the cases below expect.
    server::Fault empty;
    empty.kind = server::FaultKind::Empty;
    server::Fault foreign;
    foreign.kind = server::FaultKind::NoMarker;
    // Known refusal words raise their dialog under the first title. The unknown word and the
    // unreadable replies raise theirs under the second title.
    const QString titled = QStringLiteral("業務資料傳輸");
    const QString untitled = QStringLiteral("QMRmain");
    const Case cases[] = {
        {"wrong password", std::nullopt, QStringLiteral("WRONG77"), QStringLiteral("密碼輸入錯誤請重新輸入"), titled},
        {"locked", word("Locked"), QStringLiteral("SECRET7"), QStringLiteral("此帳號已鎖定，請聯絡系統管理者"), titled},
        {"version", word("Ver Error"), QStringLiteral("SECRET7"), QStringLiteral("版本錯誤，請重新下載安裝"), titled},
        {"maintenance", word("Sys Maintain"), QStringLiteral("SECRET7"), QStringLiteral("系統維護中，請稍後重試或聯絡系統管理者"), titled},
        {"unknown word", word("Busy"), QStringLiteral("SECRET7"), kGeneralFailure + QStringLiteral("Busy"), untitled},
        {"empty reply", empty, QStringLiteral("SECRET7"), kGeneralFailure, untitled},
        {"no marker", foreign, QStringLiteral("SECRET7"), kGeneralFailure, untitled},
    };
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    // All cases run in order in one client session. Each one must leave the login window open with
    // Confirm enabled, so that the next case can log in again.
    for (const Case &c : cases) {
        if (c.fault)
            faults().set(kLoginPage, *c.fault);
        login(QStringLiteral("alice"), c.password);
        // Comparing against a one-element list proves that exactly one dialog, with the expected
        // title, was raised for this case.
        EXPECT_EQ(ui::Dialogs::takeTitles(), QStringList{c.title}) << c.name;
        EXPECT_EQ(messages(), QStringList{c.message}) << c.name;
        EXPECT_FALSE(client_->hasMainWindow()) << c.name;
        ASSERT_NE(client_->loginWindow(), nullptr);
        EXPECT_TRUE(client_->loginWindow()->findChild<QPushButton *>(QStringLiteral("Confirm"))->isEnabled()) << c.name;
    }
    // The fields were upper-cased and the short id padded (a code was computed for the password).
    EXPECT_EQ(client_->loginWindow()->findChild<QLineEdit *>(QStringLiteral("id"))->text(), QStringLiteral("ALICE  "));
    // The password field still holds the last case's password exactly as typed.
    EXPECT_EQ(client_->loginWindow()->findChild<QLineEdit *>(QStringLiteral("PassWord"))->text(), QStringLiteral("SECRET7"));
}

TEST_F(ClientTest, AShortPasswordIsRefusedWithoutAsking)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    server::Fault empty;
    empty.kind = server::FaultKind::Empty;
    // The empty-reply fault works as a probe: it would be used up if the client contacted the
    // login page.
    faults().set(kLoginPage, empty);
    // A five-character password is refused locally with the wrong-password message, before any
    // request is made.
    login(QStringLiteral("alice"), QStringLiteral("abcde"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("密碼輸入錯誤請重新輸入")});
    EXPECT_EQ(faults().remaining(kLoginPage), 1); // no request was made
}

TEST_F(ClientTest, FirstUseOfASystemIssuedPasswordLeadsThroughTheSettingsWindow)
{
    // A system-issued password is derived from a four-character code and the user id. Its length
    // of twelve is checked before the account is created with it.
    const QString password = systemPasswordCode(QStringLiteral("K4M7"), QStringLiteral("INIT01"));
    ASSERT_EQ(password.size(), 12);
    ASSERT_TRUE(store().createUser(QStringLiteral("INIT01"), password));
    // The new user gets the usual user's jobs, so the main window has folders to build once the
    // password has been changed.
    ASSERT_TRUE(store().writeJobs(QStringLiteral("INIT01"), store().jobs(QStringLiteral("ALICE"))));
    // A template file is placed in the install directory before start. The first-use flow is then
    // expected to leave a desktop entry under XDG_DATA_HOME, which is checked further down.
    QFile templ(installDir() + QStringLiteral("/Setzxz.tou"));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    templ.write("[Desktop Entry]\nExec=\"prog_pos_K4N\" %f\n");
    templ.close();

    // A first run: the defaults are written and the settings window is chosen.
    ASSERT_TRUE(startClient());
    // With no settings written, the first start stores defaults, such as a count of 0 and a
    // 90-second timeout. settingsNext shows that login will lead to the settings window instead of
    // the main window.
    EXPECT_EQ(settings().main(QStringLiteral("num")), QStringLiteral("0"));
    EXPECT_EQ(settings().main(QStringLiteral("timeout")), QStringLiteral("90"));
    EXPECT_TRUE(client_->loginWindow()->settingsNext());
    // The host is pointed at the test server's HTTPS port only after start, so rebuildBaseAddress
    // must run for the next request to use it.
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(server_->httpsPort());
    settings().setMain(QStringLiteral("IP"), host);
    client_->rebuildBaseAddress();
    // The server answers "Locked": a system-issued password enters the first-use flow all the same.
    server::Fault locked;
    locked.kind = server::FaultKind::Word;
    locked.word = QStringLiteral("Locked");
    faults().set(kLoginPage, locked);

    // Id and password are typed in lower case. The client upper-cases them, so the lower-cased
    // system password still matches.
    login(QStringLiteral("init01"), password.toLower());
    EXPECT_EQ(messages(), QStringList());
    // Even though the server replied "Locked", the first-use flow records the code as used1,
    // raises the count to 1, sets file_ser1 and stores the id padded to seven characters.
    EXPECT_EQ(settings().main(QStringLiteral("num")), QStringLiteral("1"));
    EXPECT_EQ(settings().main(QStringLiteral("used1")), QStringLiteral("K4M7"));
    EXPECT_EQ(settings().main(QStringLiteral("file_ser1")), QStringLiteral("1000001"));
    EXPECT_EQ(settings().main(QStringLiteral("id")), QStringLiteral("INIT01 "));
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/qmr-unzipk4n.desktop")));

    ui::SettingsWindow *form = client_->settingsWindow();
    ASSERT_TRUE(form->isVisible());
    EXPECT_FALSE(client_->hasMainWindow());
    // The label asks for a new password. Cancel starts disabled and becomes enabled once Text1 is
    // typed in.
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("密碼為系統設定值,只能使用一次,請變更新密碼"));
    EXPECT_FALSE(form->findChild<QPushButton *>(QStringLiteral("Cancel"))->isEnabled());
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("serverIP"))->text(), host);
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("Timeout_tx"))->text(), QStringLiteral("90"));

    // The system password itself is refused as the new one.
    auto *text1 = form->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *text2 = form->findChild<QLineEdit *>(QStringLiteral("Text2"));
    text1->setText(password);
    EXPECT_TRUE(form->findChild<QPushButton *>(QStringLiteral("Cancel"))->isEnabled());
    text2->setText(password);
    form->findChild<QPushButton *>(QStringLiteral("Confirm"))->click();
    // Offering the system password as the new one is refused with a message, and the settings
    // window stays open.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("此為系統設定碼,請重新設定")});

    // An acceptable new password is stored on the server. The settings window then closes and the
    // main window opens.
    text1->setText(QStringLiteral("NEWPASS9"));
    text2->setText(QStringLiteral("NEWPASS9"));
    form->findChild<QPushButton *>(QStringLiteral("Confirm"))->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(store().checkPassword(QStringLiteral("INIT01"), QStringLiteral("NEWPASS9")));
    ASSERT_TRUE(client_->hasMainWindow());
    EXPECT_TRUE(mainWindow()->isVisible());
}

TEST_F(ClientTest, StartsOnlyWithItsTokenAndOnce)
{
    writeUsualSettings();
    // Start-up needs exactly one argument equal to DOLAK4N. No argument, lower case, a trailing
    // space and an extra argument are each refused.
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("dolak4n")},
                                    QStringList{QStringLiteral("DOLAK4N ")}, QStringList{QStringLiteral("DOLAK4N"), QStringLiteral("x")}}) {
        // Each attempt uses its own ClientApp on the same install directory and must create no
        // login window.
        ui::ClientApp other(installDir());
        EXPECT_FALSE(other.start(args)) << args.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(other.loginWindow(), nullptr);
    }
    ASSERT_TRUE(startClient());
    ui::ClientApp second(installDir());
    // Once one client holds the lock, a second in-process start with the correct token is refused.
    EXPECT_FALSE(second.start({QStringLiteral("DOLAK4N")}));

    // A second process ends at once and silently while the first holds the lock.
    QProcess process;
    // The real executable gets the same install directory through QMR_HOME and the offscreen
    // platform, so it needs no display. It must end within twenty seconds with exit code 0 and
    // print nothing.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QMR_HOME"), installDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QMR_CLIENT_EXE), {QStringLiteral("DOLAK4N")});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
}

} // namespace qmr::test
