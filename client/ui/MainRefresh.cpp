// The refresh as the main window runs it, and the reload timer.
#include "client/ui/ClientApp.h"
#include "client/ui/MainWindow.h"
#include "common/Inet.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::ui {

void MainWindow::refresh()
{
    timer_->stop();
    disableAll();
    lastRefresh_ = runRefresh(*inet_, app_.settings(), session_, list6_, *this);

    enableAll();
    refBtn_->setEnabled(true);
    statusBtn_->setEnabled(true);
    if (lastRefresh_.receiveJobProcessed)
        sendBtn_->setEnabled(false);
    // After an error page the user starts the next refresh; after any other end the timer runs.
    if (!lastRefresh_.errorPage) {
        tree_->setFocus();
        countdown_ = app_.settings().main(QStringLiteral("Reload_time")).toInt() * 60;
        timer_->start();
    }
    inet_->Cancel();
}

void MainWindow::timerTick()
{
    if (countdown_ <= 0) {
        refresh();
        return;
    }
    --countdown_;
    QCoreApplication::processEvents();
}

} // namespace qmr::ui
