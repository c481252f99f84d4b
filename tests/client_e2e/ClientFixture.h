// A reference server with a small data set, a temporary install directory and settings, and the
// client's real windows started in this process.
#pragma once

#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "server/RefServer.h"
#include "server/Store.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class QListWidget;
class QTreeWidget;

namespace qmr::ui {
class MainWindow;
}

namespace qmr::test {

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    server::Store &store() { return server_->store(); }
    server::FaultRegistry &faults() { return server_->faults(); }
    SettingsStore &settings() { return client_->settings(); }
    QString installDir() const { return dir_.filePath(QStringLiteral("QMR")); }
    QString folderDir(const QString &job) const { return installDir() + QLatin1Char('/') + job + QStringLiteral("_ALICE  "); }

    // Settings as a previous login would leave them, pointing at the test server.
    void writeUsualSettings();
    // Starts the client with the start-up token; false when it ended silently.
    bool startClient();
    // Types into the login window and presses "確定".
    void login(const QString &id, const QString &password);
    ui::MainWindow *mainWindow();
    ui::MainWindow *main() { return mainWindow(); }
    QStringList rows();
    QStringList statusLines();
    QTreeWidget *tree();
    QStringList messages() { return ui::Dialogs::takeMessages(); }
    QStringList files(const QString &dir, const QString &pattern = QStringLiteral("*"));

    QTemporaryDir dir_;
    std::unique_ptr<server::RefServer> server_;
    std::unique_ptr<ui::ClientApp> client_;
    QByteArray savedConfigHome_;
};

} // namespace qmr::test
