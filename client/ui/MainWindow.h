// The main window: folder tree, item list, item view, status list and the buttons. Its work is
// split by concern: start-up (MainStartup.cpp), refresh and timer (MainRefresh.cpp), folder tree
// and item list (MainItemList.cpp), exit (MainExit.cpp).
#pragma once

#include "client/core/JobConfig.h"
#include "client/core/Refresh.h"
#include "client/core/Session.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qmr {
class Inet;
}

namespace qmr::ui {

class ClientApp;

class MainWindow : public QWidget, private RefreshView {
    Q_OBJECT

public:
    explicit MainWindow(ClientApp &app);
    ~MainWindow() override;

    // Main-window start-up: account check, login record, job configuration, folder tree and
    // directories, program box, layout, first refresh, program archives.
    void startUp();
    bool startedUp() const { return startedUp_; }

    // The refresh, as the "重新整理" button, the reload timer and start-up run it.
    void refresh();
    // Rebuilds the item list of the current folder.
    void fillItemList();
    // A click on a node of the folder tree.
    void nodeClicked(QTreeWidgetItem *node);
    void disableAll();
    void enableAll();
    // "結束作業": the logout record, then the end of the program.
    void exitProgram();

    // The settings window changed the server base address or the exchange time-out.
    void setConnection(const QString &baseAddress, int timeoutSeconds);

    Inet &inet() { return *inet_; }
    const Session &session() const { return session_; }
    bool loginRecorded() const { return loginRecorded_; }
    qint64 loginRecordNumber() const { return loginRecordNumber_; }
    const QStringList &receiveJobs() const { return list6_; }
    const QStringList &itemEntries() const { return list2_; }
    const QList<int> &unreadCounts() const { return unreadCounts_; }
    QString currentFolder() const { return currentFolder_; }
    int reloadCountdown() const { return countdown_; }
    QTimer *reloadTimer() const { return timer_; }

protected:
    // The window has no close box; its own buttons are the way out.
    void closeEvent(QCloseEvent *event) override;

private:
    // RefreshView
    void appendStatus(const QString &line) override;
    void showMessage(const QString &text) override;
    void processEvents() override;
    void folderFilled(const QString &folderDirName) override;

    void buildControls();
    // The controls that DisableAll and EnableAll manage, in their order.
    std::array<QWidget *, 13> managedControls() const;
    QPushButton *button(const QString &name, const QString &caption, int left, int top, int width);
    void setStartupControlsEnabled(bool enabled);
    bool runStartUp();
    bool buildTree(const jobs::JobConfig &config);
    void restoreLayout();
    void unpackProgramArchives();
    void timerTick();
    void startFailed(const Failure &failure);
    QTreeWidgetItem *nodeOfFolder(const QString &folder) const;

    ClientApp &app_;
    Session session_;
    bool startedUp_ = false;
    bool loginRecorded_ = false;
    qint64 loginRecordNumber_ = 0;
    QString currentFolder_;
    int countdown_ = 0;
    int splitterTop_ = 1935;
    RefreshOutcome lastRefresh_;

    QStringList list2_; // sorted item entries of the current folder
    QStringList list6_; // receive jobs
    QList<QTreeWidgetItem *> nodes_; // in the order the job records created them
    QList<int> unreadCounts_;

    QTreeWidget *tree_;
    QListWidget *items_;
    QLabel *subject_;
    QPlainTextEdit *text_;
    QListWidget *status_;
    QPushButton *refBtn_, *reloadBtn_, *delBtn_, *openBtn_, *saveBtn_, *sendBtn_, *historyBtn_,
        *statusBtn_, *setBtn_, *exitBtn_, *clsBtn_, *minBtn_;
    QWidget *splitterZone_;
    QTimer *timer_;
    Inet *inet_;
    std::array<bool, 13> savedStates_{};
};

} // namespace qmr::ui
