// Runs the client's main path without a person at the keyboard, for the demo on a machine without
// a display: logs in, lets start-up and the first refresh run, opens the first receive folder and
// saves screenshots of the login window and the main window.
#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/LoginWindow.h"
#include "client/ui/MainWindow.h"
#include "common/Platform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextStream>
#include <QTreeWidget>

namespace {
bool save(QWidget *window, const QString &path)
{
    // Pending events run first, so the window's layout and painting are current before it is
    // grabbed.
    QCoreApplication::processEvents();
    return window->grab().save(path);
}

QTreeWidgetItem *firstReceiveFolder(QTreeWidget *tree)
{
    // Walks every tree item, nested ones included, and returns the first whose user-role data ends
    // in ".R", or null when none does.
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString().endsWith(QStringLiteral(".R")))
            return *it;
    }
    return nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("user"), QStringLiteral("Login id."), QStringLiteral("id")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Password."), QStringLiteral("password")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("Folder for the screenshots."), QStringLiteral("dir")});
    parser.addHelpOption();
    parser.process(app);
    QTextStream out(stdout);
    const QString shots = parser.value(QStringLiteral("shots"));
    // Screenshots are saved in this folder; mkpath creates any missing parents.
    QDir().mkpath(shots);

    // Messages are printed instead of waiting for a click.
    qmr::ui::Dialogs::setRecording(true);
    qmr::ui::ClientApp client(qmr::platform::installDir());
    // start returns false when the argument is not the start-up token or when the instance lock is
    // already held, so the demo stops with an error.
    if (!client.start({QStringLiteral("DOLAK4N")})) {
        out << "the client did not start (another one runs in " << client.installDir() << ")\n";
        return 1;
    }
    qmr::ui::LoginWindow *login = client.loginWindow();
    // The fields and the button are found by object name, so the names set in LoginWindow must
    // stay as they are.
    login->findChild<QLineEdit *>(QStringLiteral("id"))->setText(parser.value(QStringLiteral("user")));
    login->findChild<QLineEdit *>(QStringLiteral("PassWord"))->setText(parser.value(QStringLiteral("password")));
    save(login, shots + QStringLiteral("/1-login.png"));
    // The click runs LoginWindow::login to its end through the direct signal connection, so the
    // messages it raised are ready to print right after.
    login->findChild<QPushButton *>(QStringLiteral("Confirm"))->click();
    for (const QString &m : qmr::ui::Dialogs::takeMessages())
        out << "message: " << m << '\n';
    // A refused login, or a login that goes on to the settings window, leaves no main window.
    if (!client.hasMainWindow()) {
        out << "the login did not reach the main window\n";
        return 1;
    }

    qmr::ui::MainWindow *main = client.mainWindow();
    save(main, shots + QStringLiteral("/2-main-after-refresh.png"));
    auto *tree = main->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    if (QTreeWidgetItem *folder = firstReceiveFolder(tree)) {
        tree->setCurrentItem(folder);
        // nodeClicked is called directly, as a click on the folder would call it, before the third
        // screenshot.
        main->nodeClicked(folder);
        save(main, shots + QStringLiteral("/3-first-receive-folder.png"));
    }
    const auto *status = main->findChild<QListWidget *>(QStringLiteral("List3"));
    for (int i = 0; i < status->count(); ++i)
        out << "status: " << status->item(i)->text() << '\n';
    main->exitProgram();
    // Messages raised while exiting are printed too.
    for (const QString &m : qmr::ui::Dialogs::takeMessages())
        out << "message: " << m << '\n';
    out << "screenshots: " << QDir(shots).absolutePath() << '\n';
    return 0;
}
