// Main-window start-up.
#include "client/core/Exchanges.h"
#include "client/core/JobConfig.h"
#include "client/core/MailboxNames.h"
#include "client/core/ServerReplies.h"
#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/LoginWindow.h"
#include "client/ui/MainWindow.h"
#include "client/ui/SettingsWindow.h"
#include "client/ui/Twips.h"
#include "cmpzip/CmpZip.h"
#include "common/ArchivePassPhrase.h"
#include "common/Inet.h"
#include "common/Platform.h"
#include "common/RequestFrame.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace qmr::ui {

namespace {
const QString kConfigError = QStringLiteral("下載之設定檔有誤,請向系統管理者聯絡");
// Shown by startFailed instead of the failure's own description when a fetch reports that it is
// still executing.
const QString kBusy = QStringLiteral("系統忙碌中，請稍後重試");

} // namespace

// Covers the controls a start-up keeps from the user. The reload, settings, exit, clear and
// minimise buttons are not in the list, so they stay usable while start-up runs.
void MainWindow::setStartupControlsEnabled(bool enabled)
{
    for (QWidget *c : std::initializer_list<QWidget *>{refBtn_, sendBtn_, delBtn_, openBtn_, saveBtn_, items_, tree_,
                                                       historyBtn_, statusBtn_})
        c->setEnabled(enabled);
}

void MainWindow::startFailed(const Failure &failure)
{
    Dialogs::message(this, failure.number == FailureNumber::StillExecuting ? kBusy : failure.description);
}

// The flag is set before the run, so startedUp() is true even after a failed start-up.
// SettingsWindow::confirm reads it to decide whether a host change restarts the main window.
void MainWindow::startUp()
{
    startedUp_ = true;
    runStartUp();
}

// The steps run in a fixed order, each building on the previous one: account check, login record,
// job configuration, folder tree, layout, first refresh and archive unpacking. Any failure shows a
// message and returns false, and the later steps are not run.
bool MainWindow::runStartUp()
{
    SettingsStore &settings = app_.settings();
    session_.userId = settings.main(QStringLiteral("id"));
    session_.installDir = app_.installDir();
    setWindowTitle(QStringLiteral("[QMR] 業務資料傳輸系統 - ") + session_.userId);
    loginRecorded_ = false;

    if (LoginWindow *login = app_.loginWindow()) {
        login->hide();
        // deleteLater defers the destruction until control returns to the event loop.
        login->deleteLater();
    }
    app_.settingsWindow()->hide();
    // State from an earlier start-up is cleared, so the reload button rebuilds the tree, counts
    // and receive list from scratch.
    tree_->clear();
    nodes_.clear();
    unreadCounts_.clear();
    list6_.clear();
    status_->clear();

    app_.rebuildBaseAddress();
    session_.baseAddress = app_.baseAddress();
    // The timeout setting must parse as an integer. If it does, it becomes the exchange timeout.
    // If not, the session keeps the application's previous timeout and start-up fails with a type
    // mismatch once the window is shown.
    bool timeoutOk = false;
    const int timeout = settings.main(QStringLiteral("timeout")).toInt(&timeoutOk);
    if (timeoutOk)
        app_.setExchangeTimeout(timeout);
    session_.timeoutSeconds = app_.exchangeTimeout();
    show();
    if (!timeoutOk) {
        startFailed(Failure::of(FailureNumber::TypeMismatch));
        return false;
    }

    appendStatus(QStringLiteral("載入設定檔"));
    setStartupControlsEnabled(false);
    // The token key is "Used" followed by the slot number: with num "2", the key "Used2" is read.
    session_.token = settings.main(QStringLiteral("Used") + settings.main(QStringLiteral("num")));

    // Account check.
    const Inet::Result check = exchanges::accountCheck(*inet_, session_, platform::machineNumber());
    // A refused certificate reads as no answer, whose message points at the certificates; any
    // other failed fetch ends start-up with its own description.
    if (!check.ok() && check.failure.number != FailureNumber::SecureChannelFailed) {
        startFailed(check.failure);
        return false;
    }
    // Whatever message the reply maps to ends start-up. No message means the account passed.
    if (const std::optional<QString> refused = replies::accountCheckMessage(check.ok() ? check.text : QString())) {
        Dialogs::message(this, *refused);
        return false;
    }
    session_.listPage = QStringLiteral("QMSCS01");

    // Login record.
    const Inet::Result record = exchanges::loginRecord(*inet_, session_);
    if (!record.ok()) {
        startFailed(record.failure);
        return false;
    }
    // There are three outcomes. Without the marker, start-up only warns and goes on, still counted
    // as recorded and with loginRecordNumber_ unchanged. A marker without a number fails start-up
    // but counts as recorded, so exit still sends a logout. Otherwise the number is kept for the
    // logout record.
    const replies::LoginRecord parsed = replies::parseLoginRecord(record.text);
    if (!parsed.marked) {
        Dialogs::message(this, QStringLiteral("登入檔寫入失敗,請聯絡系統管理員"));
    } else if (!parsed.number) {
        loginRecorded_ = true;
        startFailed(Failure::of(FailureNumber::TypeMismatch));
        return false;
    } else {
        loginRecordNumber_ = *parsed.number;
    }
    loginRecorded_ = true;

    // Job configuration.
    inet_->setRequestTimeout(session_.timeoutSeconds);
    const QString configAddress = exchanges::jobConfigAddress(session_);
    const Inet::Result config = inet_->OpenURL(configAddress);
    if (!config.ok()) {
        startFailed(config.failure);
        return false;
    }
    const jobs::JobConfig jobConfig = jobs::parseJobConfig(config.text);
    // Without the header the configuration is rejected, and start-up stops with the start-up
    // controls left disabled.
    if (!jobConfig.headerFound) {
        Dialogs::message(this, kConfigError);
        setStartupControlsEnabled(false);
        return false;
    }
    // The configuration is fetched once more as bytes into a scratch file nothing reads.
    const Inet::Result configBytes = inet_->OpenURL(configAddress, Inet::Bytes);
    if (!configBytes.ok()) {
        startFailed(configBytes.failure);
        return false;
    }
    const QString scratch = QDir::current().filePath(QStringLiteral("Last_Log.lst"));
    platform::replaceFile(scratch, configBytes.bytes);
    platform::clearAttributes(scratch);
    QFile::remove(scratch);

    QDir(session_.installDir).mkpath(mailbox::kTempDirName);
    if (!buildTree(jobConfig))
        return false;

    for (QWidget *c : std::initializer_list<QWidget *>{saveBtn_, openBtn_, delBtn_, sendBtn_})
        c->setEnabled(false);
    for (QWidget *c : std::initializer_list<QWidget *>{items_, tree_, historyBtn_, statusBtn_})
        c->setEnabled(true);

    restoreLayout();
    // The first refresh runs before unpacking. An aborted refresh skips unpacking, so downloaded
    // .ztp files stay in the install directory until a later start-up unpacks them.
    refresh();
    if (lastRefresh_.aborted)
        return false;
    unpackProgramArchives();
    return true;
}

// One node is built per record, in configuration order. A parentKey of "0" makes a top-level node;
// any other key attaches the node under the node already created for that key, so parents must
// come earlier. nodes_ and unreadCounts_ grow in step, one entry per node.
bool MainWindow::buildTree(const jobs::JobConfig &config)
{
    QHash<QString, QTreeWidgetItem *> byKey;
    for (const jobs::JobRecord &record : config.records) {
        QTreeWidgetItem *node = record.parentKey == QLatin1String("0")
                                    ? new QTreeWidgetItem(tree_)
                                    : new QTreeWidgetItem(byKey.value(record.parentKey));
        node->setText(0, record.displayName);
        node->setExpanded(true);
        byKey.insert(record.key, node);
        nodes_.append(node);
        unreadCounts_.append(0);
        if (node->parent())
            node->parent()->setExpanded(true);

        // Group nodes get no tag, directory or unread count, so nodeClicked treats them as
        // non-folders.
        if (record.kind == jobs::Kind::Group)
            continue;
        if (!mailbox::isSafeJobCode(record.jobCode)) {
            // A job code that would leave the install directory is never used as a path.
            appendStatus(QStringLiteral("作業代碼不正確,已略過: ") + record.jobCode);
            Dialogs::message(this, QStringLiteral("設定檔中的作業代碼不正確,已略過 : ") + record.jobCode);
            continue;
        }
        // Receive jobs go to list6_ for the refresh. Every other job needs its program, which is
        // fetched as a .ztp archive only when the .exe is missing from the install directory.
        const bool receive = record.kind == jobs::Kind::Receive;
        const QString dirName = mailbox::folderDirName(record.jobCode, session_.userId);
        node->setData(0, Qt::UserRole, mailbox::folderTag(record.jobCode, session_.userId, receive));
        QDir(session_.installDir).mkpath(dirName);
        if (receive) {
            list6_.append(jobs::receiveListEntry(record));
        } else {
            const QString program = platform::joinPath(session_.installDir, record.jobCode + QStringLiteral(".exe"));
            if (!QFile::exists(program)) {
                const QString address = frame::programBoxAddress(app_.settings().main(QStringLiteral("SSL")),
                                                                 app_.settings().main(QStringLiteral("IP")),
                                                                 record.jobCode + QStringLiteral(".exe"));
                inet_->setRequestTimeout(session_.timeoutSeconds);
                const Inet::Result archive = inet_->OpenURL(address, Inet::Bytes);
                // A failed download ends the whole tree build, leaving the nodes built so far in
                // the tree.
                if (!archive.ok()) {
                    startFailed(archive.failure);
                    return false;
                }
                platform::replaceFile(platform::joinPath(session_.installDir, record.jobCode + QStringLiteral(".ztp")),
                           archive.bytes);
            }
        }
        const int unread = mailbox::unreadCount(platform::joinPath(session_.installDir, dirName));
        unreadCounts_.last() = unread;
        // With 3 unread items, a node named "Orders" reads "Orders(3)"; with 0 the name stays
        // bare.
        if (unread > 0)
            node->setText(0, record.displayName + QLatin1Char('(') + QString::number(unread) + QLatin1Char(')'));
    }
    // A configuration failure is reported only after every record has become a node.
    if (config.failure) {
        startFailed(config.failure);
        return false;
    }
    return true;
}

// Layout values are in twips. With no y_space1 entry nothing is restored and the designed geometry
// stays. Any other missing or non-numeric key falls back to its design value, and fractions are
// truncated, so "1700.6" gives 1700.
void MainWindow::restoreLayout()
{
    // The reset comes first, so splitterTop_ holds the design value also when no saved layout
    // exists.
    splitterTop_ = 1935;
    const SettingsStore &settings = app_.settings();
    auto layout = [&settings](const char *key) {
        return settings.read(settings::kLayoutApp, settings::kLayoutSection, QLatin1String(key));
    };
    if (layout("y_space1").isEmpty())
        return;
    auto number = [&](const char *key, int fallback) {
        bool ok = false;
        const int v = int(layout(key).toDouble(&ok));
        return ok ? v : fallback;
    };
    const QRect list = items_->geometry();
    items_->setGeometry(list.x(), list.y(), list.width(), twipsToPixels(number("List1_Height", 1680)));
    subject_->move(subject_->x(), twipsToPixels(number("Label1_Top", 3330)));
    text_->setGeometry(text_->x(), twipsToPixels(number("text1_Top", 3720)), text_->width(),
                       twipsToPixels(number("Text1_Height", 4330)));
    splitterTop_ = number("y_space1", 1935);
}

// Every .ztp in the install directory is decoded to its own name plus ".exe", so A01.ztp becomes
// A01.ztp.exe. The archive is removed whether or not decoding worked, and the failures are
// reported together in one message. Hidden and system files are included in the scan.
void MainWindow::unpackProgramArchives()
{
    const QDir install(session_.installDir);
    const QString passPhrase = archivePassPhrase(session_.installDir);
    QString failed;
    CmpZip control;
    for (const QString &name : install.entryList({QStringLiteral("*.ztp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString source = install.filePath(name);
        std::string note;
        const int result = control.DeCode(source.toStdString(), (source + QStringLiteral(".exe")).toStdString(),
                                          passPhrase.toStdString(), note);
        // A DeCode result of 0 is success; any other result adds the archive name on a line of its
        // own.
        if (result != 0)
            failed += QStringLiteral("\r\n") + name;
        platform::clearAttributes(source);
        QFile::remove(source);
    }
    if (!failed.isEmpty())
        Dialogs::message(this, QStringLiteral("下列程式下載異常,請重新啟動本程式或聯絡系統管理者") + QStringLiteral("\r\n") + failed);
}

} // namespace qmr::ui
