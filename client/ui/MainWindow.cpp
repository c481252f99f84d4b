/*
 * Builds the main window's fixed layout and wires its buttons, tree and timer, and answers the
 * RefreshView callbacks the refresh uses for status lines, messages and filled folders. Every
 * position and size is given in twips and converted through twipsRect or twipsToPixels. disableAll
 * and enableAll bracket long work: the first snapshots the enabled state of the thirteen managed
 * controls by position, and the second restores exactly that snapshot.
 */
#include "client/ui/MainWindow.h"

#include "client/ui/ClientApp.h"
#include "client/ui/Dialogs.h"
#include "client/ui/SettingsWindow.h"
#include "client/ui/Twips.h"
#include "common/Inet.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::ui {

MainWindow::MainWindow(ClientApp &app)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app)
{
    setObjectName(QStringLiteral("main_frm"));
    setWindowTitle(QStringLiteral("[QMR] 業務資料傳輸系統 2.1"));
    setFixedSize(twipsToPixels(11900), twipsToPixels(8300));
    buildControls();
}

MainWindow::~MainWindow() = default;

// Every button gets the 400-twip height. clsBtn_ and minBtn_ are shrunk afterwards with
// setFixedHeight.
QPushButton *MainWindow::button(const QString &name, const QString &caption, int left, int top, int width)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(twipsRect(left, top, width, 400));
    return b;
}

void MainWindow::buildControls()
{
    auto heading = [this](const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, this);
        l->setGeometry(twipsRect(left, top, width, 240));
        return l;
    };
    heading(QStringLiteral("    資料夾"), 120, 1320, 3075);
    heading(QStringLiteral("    寄/收件日期"), 3240, 1320, 2400);
    heading(QStringLiteral("附加檔"), 6100, 1320, 900);
    heading(QStringLiteral("      主旨"), 7000, 1320, 3000);
    heading(QStringLiteral("    系統狀態"), 120, 5900, 3060);

    // The splitter zone lies behind the list, the label and the text box.
    splitterZone_ = new QWidget(this);
    splitterZone_->setObjectName(QStringLiteral("Image3"));
    splitterZone_->setGeometry(twipsRect(90, 1320, 11680, 6720));
    // lower() also puts the zone below the headings created before it, not only below the controls
    // created after it.
    splitterZone_->lower();

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setGeometry(twipsRect(120, 1560, 3075, 4335));

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    items_ = new QListWidget(this);
    items_->setObjectName(QStringLiteral("List1"));
    items_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A fixed-pitch font gives every character of a row the same width.
    items_->setFont(fixed);
    items_->setGeometry(twipsRect(3240, 1560, 8535, 1680));

    subject_ = new QLabel(this);
    subject_->setObjectName(QStringLiteral("Label1"));
    subject_->setFrameShape(QFrame::Box);
    subject_->setGeometry(twipsRect(3245, 3330, 8530, 420));

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setGeometry(twipsRect(3240, 3720, 8535, 4330));

    status_ = new QListWidget(this);
    status_->setObjectName(QStringLiteral("List3"));
    status_->setGeometry(twipsRect(120, 6120, 3060, 1860));

    refBtn_ = button(QStringLiteral("Ref_btn"), QStringLiteral("重新整理"), 120, 360, 1200);
    reloadBtn_ = button(QStringLiteral("Reload_btn"), QStringLiteral("重整"), 1380, 360, 800);
    delBtn_ = button(QStringLiteral("Del_btn"), QStringLiteral("刪除"), 2240, 360, 800);
    openBtn_ = button(QStringLiteral("Open_btn"), QStringLiteral("開啟附加檔"), 3100, 360, 1300);
    saveBtn_ = button(QStringLiteral("Save_btn"), QStringLiteral("儲存附加檔"), 4460, 360, 1300);
    sendBtn_ = button(QStringLiteral("Send_btn"), QStringLiteral("新增傳送"), 5820, 360, 1200);
    historyBtn_ = button(QStringLiteral("Dl_His_btn"), QStringLiteral("下載歷史郵件"), 7080, 360, 1500);
    statusBtn_ = button(QStringLiteral("Status_ck_btn"), QStringLiteral("上傳流程查詢"), 8640, 360, 1500);
    setBtn_ = button(QStringLiteral("Set_btn"), QStringLiteral("作業設定"), 7080, 840, 1500);
    exitBtn_ = button(QStringLiteral("Exit_btn"), QStringLiteral("結束作業"), 10200, 360, 1440);
    clsBtn_ = button(QStringLiteral("Cls_btn"), QStringLiteral("清空"), 2400, 5860, 780);
    clsBtn_->setFixedHeight(twipsToPixels(255));
    minBtn_ = button(QStringLiteral("Min_btn"), QStringLiteral("_"), 11640, 0, 255);
    minBtn_->setFixedHeight(twipsToPixels(255));

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(1000);
    // The fetch component is parented to the window, so it is destroyed with it.
    // SettingsWindow::confirm borrows it through inet().
    inet_ = new Inet(this);
    inet_->setObjectName(QStringLiteral("Inet1"));

    connect(refBtn_, &QPushButton::clicked, this, &MainWindow::refresh);
    // "重整" runs the whole start-up again, not just a refresh.
    connect(reloadBtn_, &QPushButton::clicked, this, &MainWindow::startUp);
    connect(exitBtn_, &QPushButton::clicked, this, &MainWindow::exitProgram);
    connect(clsBtn_, &QPushButton::clicked, this, [this] {
        status_->clear();
        setFocus();
    });
    connect(minBtn_, &QPushButton::clicked, this, &QWidget::showMinimized);
    // Opening the settings hides the main window; SettingsWindow::confirm and cancel show it
    // again.
    connect(setBtn_, &QPushButton::clicked, this, [this] {
        SettingsWindow *settings = app_.settingsWindow();
        settings->setServerHost(app_.settings().main(QStringLiteral("IP")));
        settings->showAndActivate();
        hide();
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { nodeClicked(node); });
    // The timer fires once a second (1000 ms), and timerTick counts countdown_ down to the next
    // refresh.
    connect(timer_, &QTimer::timeout, this, &MainWindow::timerTick);
}

void MainWindow::setConnection(const QString &baseAddress, int timeoutSeconds)
{
    session_.baseAddress = baseAddress;
    session_.timeoutSeconds = timeoutSeconds;
}

void MainWindow::appendStatus(const QString &line)
{
    status_->addItem(line);
    // Selecting the new last row keeps the newest status line in view.
    status_->setCurrentRow(status_->count() - 1);
}

void MainWindow::showMessage(const QString &text) { Dialogs::message(this, text); }

void MainWindow::processEvents() { QCoreApplication::processEvents(); }

// The refresh names the folder it filled. The tree selects that folder's node when one exists, and
// the item list is rebuilt either way.
void MainWindow::folderFilled(const QString &folderDirName)
{
    currentFolder_ = folderDirName;
    if (QTreeWidgetItem *node = nodeOfFolder(folderDirName))
        tree_->setCurrentItem(node);
    fillItemList();
}

std::array<QWidget *, 13> MainWindow::managedControls() const
{
    return {setBtn_, statusBtn_, historyBtn_, tree_, sendBtn_, refBtn_, delBtn_,
            openBtn_, saveBtn_, exitBtn_, reloadBtn_, clsBtn_, items_};
}

// All states are saved before any control is disabled. Calls must pair with enableAll: a second
// disableAll in between would overwrite the snapshot with all-disabled states.
void MainWindow::disableAll()
{
    const auto controls = managedControls();
    for (size_t i = 0; i < controls.size(); ++i)
        savedStates_[i] = controls[i]->isEnabled();
    for (QWidget *c : controls)
        c->setEnabled(false);
}

void MainWindow::enableAll()
{
    const auto controls = managedControls();
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setEnabled(savedStates_[i]);
}

void MainWindow::closeEvent(QCloseEvent *event) { event->ignore(); }

} // namespace qmr::ui
