/*
 * Lets the user change the password, server host, reload interval, timeout and transfer mode.
 * activate loads the stored settings into the fields and remembers the host and SSL flag as they
 * stood. confirm checks the form through settingsform::check, stores the settings, sends the
 * password change through the main window's fetch component, and runs main-window start-up again
 * when the host or SSL flag changed since activation. The password fields are trimmed and
 * upper-cased when they lose focus or get Enter, and Enter confirms. A passed confirm and a cancel
 * both end by showing the main window and hiding this one.
 */
#include "client/ui/SettingsWindow.h"

#include "client/core/Exchanges.h"
#include "client/core/SettingsForm.h"
#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/MainWindow.h"
#include "client/ui/Twips.h"
#include "common/RequestFrame.h"
#include "common/SettingsDefaults.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace qmr::ui {

namespace {
// Copies the base font at 11.25 points for the blue message and rule labels.
QFont bigFont(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(11.25);
    return f;
}
} // namespace

QLabel *SettingsWindow::label(const QString &name, const QString &text, int l, int t, int w, int h)
{
    auto *lab = new QLabel(text, this);
    lab->setObjectName(name);
    lab->setGeometry(twipsRect(l, t, w, h));
    return lab;
}

QLineEdit *SettingsWindow::edit(const QString &name, int l, int t, int w, int h)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(twipsRect(l, t, w, h));
    // Every line edit gets this window as its event filter, but eventFilter only acts on the two
    // password fields.
    e->installEventFilter(this);
    return e;
}

SettingsWindow::SettingsWindow(ClientApp &app)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app)
{
    setObjectName(QStringLiteral("CPForm"));
    setWindowTitle(QStringLiteral("[QMR] 業務資料傳輸_變更設定"));
    setFixedSize(twipsToPixels(8355), twipsToPixels(6000));
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(9.75);
    setFont(font);

    auto *banner = label(QStringLiteral("Image2"), QStringLiteral("業務資料傳輸系統"), 480, 360, 6615, 765);
    banner->setAlignment(Qt::AlignCenter);
    message_ = label(QStringLiteral("Label1"), QString(), 600, 1440, 6735, 255);
    message_->setAlignment(Qt::AlignCenter);
    message_->setStyleSheet(QStringLiteral("color: blue"));
    message_->setFont(bigFont(font));
    label(QStringLiteral("Label2"), QStringLiteral("新密碼 :"), 1725, 2040, 1095, 255)->setAlignment(Qt::AlignRight);
    text1_ = edit(QStringLiteral("Text1"), 2858, 1920, 2415, 345);
    text1_->setEchoMode(QLineEdit::Password);
    label(QStringLiteral("Label3"), QStringLiteral("確認新密碼 :"), 1725, 2580, 1095, 255)->setAlignment(Qt::AlignRight);
    text2_ = edit(QStringLiteral("Text2"), 2880, 2400, 2415, 345);
    text2_->setEchoMode(QLineEdit::Password);
    label(QStringLiteral("Label7"), QStringLiteral("伺服器URL:(https://"), 720, 3000, 2055, 255)->setAlignment(Qt::AlignRight);
    serverIp_ = edit(QStringLiteral("serverIP"), 2865, 2880, 2655, 405);
    label(QStringLiteral("Label8"), QStringLiteral("/)"), 5640, 3000, 255, 255);
    label(QStringLiteral("Label5"), QStringLiteral("自動重整時間 :"), 1560, 3480, 1335, 255);
    reload_ = edit(QStringLiteral("Reload_tx"), 2880, 3480, 375, 270);
    label(QStringLiteral("Label10"), QStringLiteral("分"), 3240, 3480, 375, 255)->setAlignment(Qt::AlignHCenter);
    label(QStringLiteral("Label11"), QStringLiteral("每次傳輸逾時時間 : "), 3720, 3480, 1695, 255);
    timeout_ = edit(QStringLiteral("Timeout_tx"), 5400, 3480, 495, 270);
    label(QStringLiteral("Label12"), QStringLiteral("秒"), 5880, 3480, 375, 255)->setAlignment(Qt::AlignHCenter);
    QLabel *kind = label(QStringLiteral("Label9"), QStringLiteral("傳輸方式 :"), 1560, 3840, 855, 375);
    kind->setFont(QGuiApplication::font());
    sslY_ = new QRadioButton(QStringLiteral("經SSL加密傳輸(速度很慢,較安全)"), this);
    sslY_->setObjectName(QStringLiteral("SSLY"));
    sslY_->setGeometry(twipsRect(2640, 3840, 3135, 255));
    sslY_->setChecked(true);
    sslN_ = new QRadioButton(QStringLiteral("不經SSL加密傳輸(速度快,較不安全)"), this);
    sslN_->setObjectName(QStringLiteral("SSLN"));
    sslN_->setGeometry(twipsRect(2640, 4080, 3135, 255));
    // sslN_ is disabled, so the user cannot pick it; activate can still check it when the stored
    // SSL value is not "1".
    sslN_->setEnabled(false);
    confirm_ = new QPushButton(QStringLiteral("確定"), this);
    confirm_->setObjectName(QStringLiteral("Confirm"));
    confirm_->setToolTip(QStringLiteral("輸入完成後,按確定鍵或Enter鍵"));
    confirm_->setGeometry(twipsRect(2760, 4560, 1155, 400));
    cancel_ = new QPushButton(QStringLiteral("取消變更"), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    cancel_->setToolTip(QStringLiteral("取消變更密碼,進入主選單"));
    cancel_->setGeometry(twipsRect(4440, 4560, 1155, 400));
    QLabel *rule1 = label(QStringLiteral("Label4"), QStringLiteral("說明 : 密碼不分大小寫，長度不得小於六碼，"), 1320, 5160, 5415, 315);
    rule1->setAlignment(Qt::AlignHCenter);
    QLabel *rule2 = label(QStringLiteral("Label6"), QStringLiteral("不得大於十二碼，且不得為原密碼"), 2430, 5520, 3975, 315);
    for (QLabel *rule : {rule1, rule2}) {
        rule->setStyleSheet(QStringLiteral("color: blue"));
        rule->setFont(bigFont(font));
    }

    connect(confirm_, &QPushButton::clicked, this, &SettingsWindow::confirm);
    connect(cancel_, &QPushButton::clicked, this, &SettingsWindow::cancel);
    // Any change to the new password clears the confirmation, so it must be typed again. Cancel is
    // enabled only while the new password has non-blank text.
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString &text) {
        text2_->clear();
        cancel_->setEnabled(!text.trimmed().isEmpty());
    });
}

// Order matters here. Setting text1_ fires textChanged, which clears text2_ and sets cancel from
// text1_. So text2_ is filled afterwards, and cancelEnabled is applied last to override it.
void SettingsWindow::takeHandOver(const SettingsWindowHandOver &handOver)
{
    text1_->setText(handOver.newPassword);
    text2_->setText(handOver.newPassword);
    userId_ = handOver.userId;
    serverIp_->setText(handOver.serverHost);
    if (!handOver.label.isEmpty())
        message_->setText(handOver.label);
    if (!handOver.cancelEnabled)
        cancel_->setEnabled(false);
}

void SettingsWindow::setServerHost(const QString &host) { serverIp_->setText(host); }

void SettingsWindow::showAndActivate()
{
    show();
    raise();
    activateWindow();
    activate();
}

// Host and SSL are captured before any edit; confirm compares them with the new values to decide
// on a restart.
void SettingsWindow::activate()
{
    SettingsStore &settings = app_.settings();
    activatedHost_ = settings.main(QStringLiteral("IP"));
    activatedSsl_ = settings.main(QStringLiteral("SSL"));
    // The window is centred on the primary screen's full geometry; without a screen its position
    // is left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    // The defaults are applied before the fields are read, so anything written by it shows in the
    // fields.
    applySettingsWindowDefaults(settings);
    reload_->setText(settings.main(QStringLiteral("Reload_time")));
    timeout_->setText(settings.main(QStringLiteral("timeout")));
    // Only "1" checks sslY_; any other stored value, empty included, checks sslN_.
    const bool ssl = settings.main(QStringLiteral("SSL")) == QLatin1String("1");
    (ssl ? sslY_ : sslN_)->setChecked(true);
    app_.rebuildBaseAddress();
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    const bool password = watched == text1_ || watched == text2_;
    if (field && password) {
        if (event->type() == QEvent::FocusIn) {
            // The zero-delay timer runs selectAll after the line edit has finished its own focus
            // and mouse handling.
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::FocusOut) {
            // With " abc12 ", the field becomes "ABC12". setText runs only when the text differs,
            // because on text1_ it fires textChanged and clears text2_.
            const QString upper = field->text().trimmed().toUpper();
            if (upper != field->text())
                field->setText(upper);
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                confirm_->setFocus(); // upper-cases the field on its way out
                const QString upper = field->text().trimmed().toUpper();
                if (upper != field->text())
                    field->setText(upper);
                confirm();
                // Returning true consumes the key, so the field never sees the Enter.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::confirm()
{
    SettingsStore &settings = app_.settings();
    // The token from the "Used" plus slot key feeds both the form check and the password change.
    const QString slot = settings.main(QStringLiteral("num"));
    const QString token = settings.main(QStringLiteral("Used") + slot);
    const settingsform::Verdict verdict = settingsform::check(
        {text1_->text(), text2_->text(), serverIp_->text(), timeout_->text(), reload_->text(), token, userId_});
    // On a failed check the message is shown, focus moves to the field the verdict names, and
    // nothing is stored.
    if (!verdict.ok()) {
        Dialogs::message(this, verdict.message, kLoginTitle);
        switch (verdict.focus) {
        case settingsform::Field::NewPassword: text1_->setFocus(); break;
        case settingsform::Field::ServerHost: serverIp_->setFocus(); break;
        case settingsform::Field::Timeout: timeout_->setFocus(); break;
        case settingsform::Field::ReloadTime: reload_->setFocus(); break;
        case settingsform::Field::None: break;
        }
        return;
    }

    const QString ssl = sslY_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    settings.setMain(QStringLiteral("SSL"), ssl);
    app_.setBaseAddress(frame::baseAddress(ssl, settings.main(QStringLiteral("IP"))));
    settings.setMain(QStringLiteral("IP"), serverIp_->text());
    // The timeout and reload time are stored trimmed, and the exchange timeout is read back from
    // the stored text.
    settings.setMain(QStringLiteral("timeout"), timeout_->text().trimmed());
    settings.setMain(QStringLiteral("Reload_time"), reload_->text().trimmed());
    app_.setExchangeTimeout(settings.main(QStringLiteral("timeout")).toInt());

    // The password change goes through the main window's fetch component.
    MainWindow *main = app_.mainWindow();
    // setConnection updates the main window's session first, so the copy taken next carries the
    // new base address and timeout; only its token is then replaced.
    main->setConnection(app_.baseAddress(), app_.exchangeTimeout());
    Session session = main->session();
    session.token = token;
    const Inet::Result reply = exchanges::changePassword(main->inet(), session, settings.main(QStringLiteral("id")),
                                                         text1_->text().trimmed());
    main->inet().Cancel();
    // A failed change only warns: the settings stay stored and the window still closes.
    if (!reply.ok() || !frame::hasMarker(reply.text))
        Dialogs::message(this, QStringLiteral("密碼變更失敗,請檢查伺服器URL是否設定正確或聯絡系統管理員"));

    // The comparison ignores surrounding spaces, so a host "a.b " against "a.b" counts as
    // unchanged. A restart also requires the main window to exist and to have started up before.
    const bool hostChanged = serverIp_->text().trimmed() != activatedHost_.trimmed()
                             || settings.main(QStringLiteral("SSL")).trimmed() != activatedSsl_.trimmed();
    if (hostChanged && app_.hasMainWindow() && main->startedUp())
        main->startUp();
    app_.showMainWindow();
    // Clearing the message and enabling cancel undo what takeHandOver may have set, ready for the
    // next opening.
    message_->clear();
    cancel_->setEnabled(true);
    hide();
}

// No setting is written here. The next activate reloads the reload, timeout and SSL fields from
// the stored settings.
void SettingsWindow::cancel()
{
    app_.showMainWindow();
    hide();
}

void SettingsWindow::closeEvent(QCloseEvent *event) { event->ignore(); }

} // namespace qmr::ui
