// The client's run: the start-up checks, the shared values of all windows (settings, install
// directory, server base address, exchange time-out) and the passing from the login window to
// the settings window or the main window.
#pragma once

#include "client/core/LoginFlow.h"
#include "common/Platform.h"
#include "common/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace qmr::ui {

class LoginWindow;
class SettingsWindow;
class MainWindow;

class ClientApp : public QObject {
    Q_OBJECT

public:
    explicit ClientApp(QString installDir, QObject *parent = nullptr);
    ~ClientApp() override;

    // The start of the client: the start-up token, the instance lock, the install check, the
    // first-run defaults and the login window. False when the program must end silently.
    bool start(const QStringList &arguments);

    SettingsStore &settings() { return settings_; }
    QString installDir() const { return installDir_; }
    QString baseAddress() const { return baseAddress_; }
    void setBaseAddress(const QString &address) { baseAddress_ = address; }
    // Rebuilds the base address from the SSL and IP settings.
    void rebuildBaseAddress();
    int exchangeTimeout() const { return exchangeTimeout_; }
    void setExchangeTimeout(int seconds) { exchangeTimeout_ = seconds; }

    LoginWindow *loginWindow() const;
    SettingsWindow *settingsWindow();
    MainWindow *mainWindow();
    bool hasMainWindow() const;

    // After the login: the settings window when the first-use flow chose it, else the main window.
    void entrance(bool changeY, const SettingsWindowHandOver &handOver);
    // Shows the main window, running its start-up when it is new.
    void showMainWindow();
    // Ends the program: every window closes and the instance lock is released.
    void quit();

signals:
    // The program is to end.
    void finished();

private:
    QString installDir_;
    SettingsStore settings_;
    QString baseAddress_;
    int exchangeTimeout_ = 90;
    platform::InstanceLock lock_;
    QPointer<LoginWindow> login_;
    QPointer<SettingsWindow> settingsWindow_;
    QPointer<MainWindow> main_;
};

} // namespace qmr::ui
