// The folder tree and the item list.
#include "client/core/ItemList.h"
#include "client/core/MailboxNames.h"
#include "client/ui/Dialogs.h"
#include "client/ui/MainWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace qmr::ui {

// A node matches when its tag equals the folder exactly or equals the folder plus the receive
// suffix, so a receive folder is found by its bare name. Group nodes carry no tag and never match.
// nullptr means no node carries the folder.
QTreeWidgetItem *MainWindow::nodeOfFolder(const QString &folder) const
{
    for (QTreeWidgetItem *node : nodes_) {
        const QString tag = node->data(0, Qt::UserRole).toString();
        if (!tag.isEmpty() && (tag == folder || tag == folder + mailbox::kReceiveTagSuffix))
            return node;
    }
    return nullptr;
}

// Every click first disables the four item buttons and empties both lists. A null node or a group
// node with an empty tag stops there, and only a non-receive folder enables sending again.
void MainWindow::nodeClicked(QTreeWidgetItem *node)
{
    for (QPushButton *b : {saveBtn_, openBtn_, delBtn_, sendBtn_})
        b->setEnabled(false);
    items_->clear();
    list2_.clear();
    const QString tag = node ? node->data(0, Qt::UserRole).toString() : QString();
    if (tag.isEmpty())
        return;
    if (!tag.endsWith(mailbox::kReceiveTagSuffix))
        sendBtn_->setEnabled(true);
    currentFolder_ = tag;
    fillItemList();
}

void MainWindow::fillItemList()
{
    items_->clear();
    list2_.clear();
    QTreeWidgetItem *node = nodeOfFolder(currentFolder_);
    const qsizetype position = nodes_.indexOf(node);
    if (position >= 0)
        unreadCounts_[position] = 0;

    // Each broken item gets its own message, so three broken items show three dialogs in a row.
    const itemlist::Listing listing = itemlist::buildListing(mailbox::folderDir(session_.installDir, currentFolder_));
    for (qsizetype i = 0; i < listing.brokenItems.size(); ++i)
        Dialogs::message(this, QStringLiteral("郵件下載失敗,請重新下載郵件"));
    if (position >= 0)
        unreadCounts_[position] = listing.unreadCount;
    // The node text is rewritten only when unread items turned up; with none, the text it had
    // before, count included, stays.
    if (node && listing.foundUnread)
        node->setText(0, itemlist::nodeTextWithCount(node->text(0), listing.unreadCount));
    list2_ = listing.entries;
    items_->addItems(listing.rows);
    // A listing failure is reported after the rows are shown, with its number and description on
    // separate lines.
    if (listing.failure) {
        Dialogs::message(this, QStringLiteral("信件下載錯誤\r\n") + QString::number(listing.failure.number)
                                   + QStringLiteral("\r\n") + listing.failure.description);
    }
}

} // namespace qmr::ui
