/*
 * Builds the fixed-size login dialog, placing each widget in twips, and runs the login. The
 * Confirm button, or Enter in the password field, uppercases both fields, shows a busy cursor and
 * passes the fields to runLogin with the app's settings, base address and a registry-import
 * callback. A refusal shows its message and keeps the window; otherwise ClientApp::entrance takes
 * over. Two hidden radio buttons hold the choice of opening the settings window next. Closing the
 * window from its frame is ignored, so only the exit button ends the program.
 */
#include "client/ui/LoginWindow.h"

#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/Twips.h"
#include "common/Inet.h"
#include "common/RegistryImport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace qmr::ui {

// CustomizeWindowHint with only the title hint shows a title bar without the frame's close button.
LoginWindow::LoginWindow(ClientApp &app) : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app)
{
    setObjectName(QStringLiteral("Verify"));
    setWindowTitle(QStringLiteral("[QMR] 業務資料傳輸_登入"));
    setFixedSize(twipsToPixels(6000), twipsToPixels(4200));

    auto *banner = new QLabel(QStringLiteral("業務資料傳輸系統"), this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setAlignment(Qt::AlignCenter);
    QFont bannerFont = banner->font();
    bannerFont.setPointSizeF(16);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    banner->setGeometry(twipsRect(240, 240, 5520, 720));

    auto *idLabel = new QLabel(QStringLiteral("登入識別碼 :"), this);
    idLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    idLabel->setGeometry(twipsRect(480, 1320, 1560, 345));
    id_ = new QLineEdit(this);
    id_->setObjectName(QStringLiteral("id"));
    id_->setGeometry(twipsRect(2160, 1320, 2400, 345));

    auto *passwordLabel = new QLabel(QStringLiteral("登入密碼 :"), this);
    passwordLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    passwordLabel->setGeometry(twipsRect(480, 1920, 1560, 345));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PassWord"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(twipsRect(2160, 1920, 2400, 345));

    confirm_ = new QPushButton(QStringLiteral("確定"), this);
    confirm_->setObjectName(QStringLiteral("Confirm"));
    confirm_->setToolTip(QStringLiteral("輸入完成後,按確定鍵或Enter鍵"));
    confirm_->setGeometry(twipsRect(1440, 2760, 1200, 420));
    exit_ = new QPushButton(QStringLiteral("結束作業"), this);
    exit_->setObjectName(QStringLiteral("Command1"));
    exit_->setGeometry(twipsRect(3120, 2760, 1200, 420));

    changeN_ = new QRadioButton(QStringLiteral("進入時不執行變更設定"), this);
    changeN_->setObjectName(QStringLiteral("changeN"));
    changeY_ = new QRadioButton(QStringLiteral("進入時執行變更設定"), this);
    changeY_->setObjectName(QStringLiteral("changeY"));
    // These buttons are never shown. changeY is checked by chooseSettingsNext or by a first-use
    // outcome, and its state is what login passes to entrance.
    changeN_->setChecked(true);
    changeN_->hide();
    changeY_->hide();

    version_ = new QLabel(QStringLiteral("V2.1"), this);
    version_->setObjectName(QStringLiteral("Label1"));
    version_->setGeometry(twipsRect(5160, 3600, 600, 255));

    inet_ = new Inet(this);
    inet_->setObjectName(QStringLiteral("Inet2"));

    id_->installEventFilter(this);
    password_->installEventFilter(this);
    connect(confirm_, &QPushButton::clicked, this, &LoginWindow::login);
    connect(exit_, &QPushButton::clicked, this, [this] { app_.quit(); });
}

void LoginWindow::setIdText(const QString &text) { id_->setText(text); }

void LoginWindow::chooseSettingsNext() { changeY_->setChecked(true); }

bool LoginWindow::settingsNext() const { return changeY_->isChecked(); }

void LoginWindow::showCentred()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    show();
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Selecting on the next event-loop pass keeps the edit's own focus handling from undoing
        // the selection.
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    } else if (watched == password_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            confirm_->setFocus();
            login();
            // The key is consumed so the password edit never sees the Enter press.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::setBusy(bool busy)
{
    // Override cursors stack, so every setBusy(true) is paired with a setBusy(false) on each path
    // out of login.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    confirm_->setEnabled(!busy);
}

void LoginWindow::login()
{
    // A disabled button means a login is already running; this check also stops an Enter press
    // from starting a second one.
    if (!confirm_->isEnabled())
        return;
    id_->setText(id_->text().toUpper());
    password_->setText(password_->text().toUpper());
    setBusy(true);

    const QString installDir = app_.installDir();
    LoginContext context{*inet_, app_.settings(), app_.baseAddress(),
                         [installDir] { runRegistryImport(defaultRegistryImportPaths(installDir)); }};
    const LoginOutcome outcome = runLogin(context, id_->text(), password_->text());
    // The id field shows whatever runLogin returned for it.
    id_->setText(outcome.idField);

    if (outcome.action == LoginOutcome::Refused) {
        // An empty title makes Dialogs use the program title.
        Dialogs::message(this, outcome.message, outcome.titled ? kLoginTitle : QString());
        if (outcome.focusPassword)
            password_->setFocus();
        setBusy(false);
        return;
    }
    if (outcome.firstUse)
        changeY_->setChecked(true);
    // The busy state ends before entrance, which may hide this window and schedule its deletion.
    setBusy(false);
    app_.entrance(changeY_->isChecked(), outcome.handOver);
}

void LoginWindow::closeEvent(QCloseEvent *event) { event->ignore(); }

} // namespace qmr::ui
