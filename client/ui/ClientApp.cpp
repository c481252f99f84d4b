/*
 * Holds what every window shares and moves the user between windows. start checks the start-up
 * token and the instance lock, runs the install check, builds the base address and shows the login
 * window. The login window then calls entrance, which opens the settings window or the main window
 * and discards the login window. quit hides all windows, releases the lock and emits finished.
 */
#include "client/ui/ClientApp.h"

#include "client/core/InstallCheck.h"
#include "client/ui/LoginWindow.h"
#include "client/ui/MainWindow.h"
#include "client/ui/SettingsWindow.h"
#include "common/RequestFrame.h"
#include "common/SettingsDefaults.h"

#include <QDir>

namespace qmr::ui {

ClientApp::ClientApp(QString installDir, QObject *parent)
    : QObject(parent), installDir_(std::move(installDir))
{
}

ClientApp::~ClientApp()
{
    // QPointer turns a window deleted elsewhere into null, so these deletes never touch a freed
    // window.
    delete main_;
    delete settingsWindow_;
    delete login_;
}

bool ClientApp::start(const QStringList &arguments)
{
    if (!isStartToken(arguments))
        return false;
    QDir().mkpath(installDir_);
    if (!lock_.acquire(platform::joinPath(installDir_, kInstanceLockName)))
        return false;

    runInstallCheck(settings_, installDir_);
    login_ = new LoginWindow(*this);
    login_->setIdText(settings_.main(QStringLiteral("id")));
    // A stored num takes the normal path. Without it, the defaults are written and the login is
    // set to open the settings window next.
    if (!settings_.main(QStringLiteral("num")).isEmpty()) {
        rebuildBaseAddress();
    } else {
        applyFirstRunDefaults(settings_, QDir::currentPath());
        baseAddress_ = frame::baseAddress(QStringLiteral("1"), defaultServerHost());
        login_->chooseSettingsNext();
        QDir().mkpath(installDir_);
    }
    login_->showCentred();
    return true;
}

void ClientApp::rebuildBaseAddress()
{
    baseAddress_ = frame::baseAddress(settings_.main(QStringLiteral("SSL")), settings_.main(QStringLiteral("IP")));
}

LoginWindow *ClientApp::loginWindow() const { return login_; }

bool ClientApp::hasMainWindow() const { return !main_.isNull(); }

SettingsWindow *ClientApp::settingsWindow()
{
    if (!settingsWindow_)
        settingsWindow_ = new SettingsWindow(*this);
    return settingsWindow_;
}

MainWindow *ClientApp::mainWindow()
{
    if (!main_)
        main_ = new MainWindow(*this);
    return main_;
}

void ClientApp::entrance(bool changeY, const SettingsWindowHandOver &handOver)
{
    settingsWindow()->takeHandOver(handOver);
    if (changeY)
        settingsWindow()->showAndActivate();
    else
        showMainWindow();
    if (login_) {
        login_->hide();
        // The window is deleted later because entrance is called from the login window's own slot;
        // deleting it now would free it while that slot still runs.
        login_->deleteLater();
    }
}

void ClientApp::showMainWindow()
{
    MainWindow *main = mainWindow();
    if (!main->startedUp())
        main->startUp();
    else
        main->show();
}

void ClientApp::quit()
{
    if (main_)
        main_->hide();
    if (settingsWindow_)
        settingsWindow_->hide();
    if (login_)
        login_->hide();
    lock_.release();
    emit finished();
}

} // namespace qmr::ui
