/*
 * Sets up an end-to-end client test. A data store gets one user, a job tree and three items, and a
 * reference server starts on it. The client's configuration home and CA file are pointed at
 * temporary paths, and a ClientApp is built on an empty install directory. Helpers drive the real
 * windows through object names and read back list rows, status lines and files. TearDown releases
 * the client before stopping the server and restores the environment.
 */
#include "ClientFixture.h"

#include "client/ui/Dialogs.h"
#include "client/ui/LoginWindow.h"
#include "client/ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace qmr::test {

namespace {
// Today's date in the items' date format, computed once at static initialisation.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

void ClientTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    const QString data = dir_.filePath(QStringLiteral("data"));
    {
        // The store lives only in this block, so it is destroyed before the server is created on
        // the same directory.
        server::Store store(data);
        ASSERT_TRUE(store.createUser(QStringLiteral("ALICE"), QStringLiteral("SECRET7")));
        // One group and two receive jobs under it, linked by parent key 1.
        const QList<server::Job> jobs{
            {QStringLiteral("收件"), QStringLiteral("G"), QStringLiteral("G1"), QStringLiteral("0"), QStringLiteral("1")},
            {QStringLiteral("日報"), QStringLiteral("R"), QStringLiteral("DAILY1RV"), QStringLiteral("1"), QStringLiteral("2")},
            {QStringLiteral("月報"), QStringLiteral("R"), QStringLiteral("MONTH1RV"), QStringLiteral("1"), QStringLiteral("3")},
        };
        ASSERT_TRUE(store.writeJobs(QStringLiteral("ALICE"), jobs));
        const QString old = QDate::currentDate().addDays(-10).toString(QStringLiteral("yyyy/MM/dd"));
        // Three items: one dated today with an attachment, one ten days old and one with the
        // dashed undated date.
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a1"),
                                  QStringLiteral("今日報表"), QStringLiteral("有"), kToday + QStringLiteral(" 09:30:00"),
                                  QStringLiteral("內文第一行\n內文第二行"), QStringLiteral("明細.csv"),
                                  QByteArrayLiteral("a,b\n1,2\n")));
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("DAILY1RV"), QStringLiteral("a2"),
                                  QStringLiteral("舊報表"), QString(), old + QStringLiteral(" 10:00:00"),
                                  QStringLiteral("舊的")));
        ASSERT_TRUE(store.addItem(QStringLiteral("ALICE"), QStringLiteral("MONTH1RV"), QStringLiteral("m1"),
                                  QStringLiteral("無日期"), QString(), QStringLiteral("-------------------"),
                                  QStringLiteral("沒有日期")));
    }
    server::ServerOptions options;
    options.dataDir = data;
    options.logToStderr = false;
    options.log = [](const QString &) {};
    server_ = std::make_unique<server::RefServer>(options);
    QString why;
    ASSERT_TRUE(server_->start(&why)) << why.toStdString();

    // The old value is kept for TearDown; both variables are set before ClientApp is constructed
    // below.
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("QMR_CA_FILE", server_->caFile().toUtf8());
    QDir().mkpath(installDir());
    client_ = std::make_unique<ui::ClientApp>(installDir());
    // Drops messages queued during construction, so each test sees only its own.
    ui::Dialogs::takeMessages();
}

void ClientTest::TearDown()
{
    client_.reset();
    if (server_)
        server_->stop();
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    qunsetenv("QMR_CA_FILE");
    ui::Dialogs::takeMessages();
}

void ClientTest::writeUsualSettings()
{
    SettingsStore &s = client_->settings();
    s.setMain(QStringLiteral("num"), QStringLiteral("0"));
    s.setMain(QStringLiteral("SSL"), QStringLiteral("1"));
    s.setMain(QStringLiteral("file_ser0"), QStringLiteral("100"));
    // Points the client at the test server's HTTPS port on the loopback address.
    s.setMain(QStringLiteral("IP"), QStringLiteral("127.0.0.1:") + QString::number(server_->httpsPort()));
    s.setMain(QStringLiteral("Reload_time"), QStringLiteral("30"));
    s.setMain(QStringLiteral("timeout"), QStringLiteral("90"));
}

bool ClientTest::startClient() { return client_->start({QStringLiteral("DOLAK4N")}); }

void ClientTest::login(const QString &id, const QString &password)
{
    // Fields are found by object name, and the test stops here when no login window is showing.
    ui::LoginWindow *window = client_->loginWindow();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit *>(QStringLiteral("id"))->setText(id);
    window->findChild<QLineEdit *>(QStringLiteral("PassWord"))->setText(password);
    window->findChild<QPushButton *>(QStringLiteral("Confirm"))->click();
}

// Null when the client has no main window; rows(), statusLines() and tree() call through it
// directly, so they need the main window open.
ui::MainWindow *ClientTest::mainWindow() { return client_->hasMainWindow() ? client_->mainWindow() : nullptr; }

QStringList ClientTest::rows()
{
    QStringList out;
    auto *list = mainWindow()->findChild<QListWidget *>(QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList ClientTest::statusLines()
{
    QStringList out;
    auto *list = mainWindow()->findChild<QListWidget *>(QStringLiteral("List3"));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QTreeWidget *ClientTest::tree() { return mainWindow()->findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }

QStringList ClientTest::files(const QString &dir, const QString &pattern)
{
    // Hidden files are included, and names are sorted so comparisons do not depend on directory
    // order.
    QStringList names = QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace qmr::test
