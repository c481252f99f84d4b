#include "ClientFixture.h"

#include "client/ui/MainWindow.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace qmr::test {

TEST_F(ClientTest, LoginStartsTheMainWindowBuildsTheTreeAndRefreshes)
{
    writeUsualSettings();
    ASSERT_TRUE(startClient());
    login(QStringLiteral("alice"), QStringLiteral("secret7"));
    EXPECT_EQ(messages(), QStringList());
    ui::MainWindow *main = mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("[QMR] 業務資料傳輸系統 - ALICE  "));

    // Tree: the grouping node with its two receive folders.
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *group = tree()->topLevelItem(0);
    EXPECT_EQ(group->text(0), QStringLiteral("收件"));
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral("日報(2)"));
    EXPECT_EQ(group->child(1)->text(0), QStringLiteral("月報(1)"));
    EXPECT_EQ(main->receiveJobs(), (QStringList{QStringLiteral("DAILY1RV            日報"),
                                                QStringLiteral("MONTH1RV            月報")}));
    EXPECT_TRUE(main->loginRecorded());
    EXPECT_GT(main->loginRecordNumber(), 0);

    // Items stored under the file serials, the attachment beside its item.
    EXPECT_EQ(files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.FDN")),
              (QStringList{QStringLiteral("R100.txt.FDN"), QStringLiteral("R101.txt.FDN")}));
    const QStringList containers = files(folderDir(QStringLiteral("DAILY1RV")), QStringLiteral("*.txt"));
    ASSERT_EQ(containers.size(), 1);
    EXPECT_TRUE(QFile::exists(folderDir(QStringLiteral("DAILY1RV")) + QLatin1Char('/') + containers[0] + QStringLiteral(".FDN")));
    EXPECT_EQ(files(folderDir(QStringLiteral("MONTH1RV"))), QStringList{QStringLiteral("R102.txt.FDN")});
    EXPECT_EQ(settings().main(QStringLiteral("file_ser0")), QStringLiteral("103"));
    EXPECT_TRUE(QFile::exists(installDir() + QStringLiteral("/temp")));

    // The last folder listed is current; the status list tells the story.
    EXPECT_EQ(main->currentFolder(), QStringLiteral("MONTH1RV_ALICE  "));
    EXPECT_EQ(statusLines(), (QStringList{QStringLiteral("載入設定檔"), QStringLiteral("取得下載清單"),
                                          QStringLiteral("....下載 日報 --- 1/2"), QStringLiteral("....下載 日報 --- 2/2"),
                                          QStringLiteral("....下載 月報 --- 1/1"), QStringLiteral("下載完畢!")}));
    EXPECT_FALSE(settings().main(QStringLiteral("Timer_Mark_ALICE  ")).isEmpty());
    EXPECT_TRUE(main->reloadTimer()->isActive());
    EXPECT_EQ(main->reloadCountdown(), 30 * 60);
    EXPECT_TRUE(main->findChild<QPushButton *>(QStringLiteral("Ref_btn"))->isEnabled());
    EXPECT_FALSE(main->findChild<QPushButton *>(QStringLiteral("Send_btn"))->isEnabled());
}

} // namespace qmr::test
