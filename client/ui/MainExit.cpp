// Logout and exit.
#include "client/core/Exchanges.h"
#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/MainWindow.h"
#include "common/Inet.h"
#include "common/RequestFrame.h"

#include <QPushButton>

namespace qmr::ui {

// A logout record is sent only when start-up recorded a login, using the number that login record
// returned; the application quits in every case.
void MainWindow::exitProgram()
{
    if (loginRecorded_) {
        exitBtn_->setEnabled(false);
        const Inet::Result reply = exchanges::logoutRecord(*inet_, session_, loginRecordNumber_);
        // A failed fetch or a reply without the frame marker only shows a message, and quitting
        // still follows.
        if (!reply.ok() || !frame::hasMarker(reply.text))
            Dialogs::message(this, QStringLiteral("登出檔寫入失敗,請聯絡系統管理員"));
        inet_->Cancel();
    }
    app_.quit();
}

} // namespace qmr::ui
