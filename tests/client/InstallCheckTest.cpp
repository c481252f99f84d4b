/*
 * Tests the start-up token check and runInstallCheck, which compares the install log's time with
 * the stored Install_Time and, on a new log, clears main settings and prunes the install tree. The
 * fixture builds a tree holding a subfolder with a file and a nested folder, a temp folder, two
 * executables and a link to a folder outside, plus a settings store with one main value and one
 * layout value.
 */
#include "client/core/InstallCheck.h"

#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;

namespace {
// Writes one byte so the file exists; a valid time becomes its modification time. ASSERT_TRUE only
// leaves this helper, not the test.
void touch(const QString &path, const QDateTime &time = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    if (time.isValid())
        f.setFileTime(time, QFileDevice::FileModificationTime);
}

class InstallCheckTest : public testing::Test {
protected:
    QTemporaryDir root;
    QString install;
    std::unique_ptr<SettingsStore> settings;
    void SetUp() override
    {
        install = root.filePath(QStringLiteral("QMR"));
        QDir(root.path()).mkpath(QStringLiteral("QMR/DAILY_ALICE/keep"));
        QDir(root.path()).mkpath(QStringLiteral("QMR/temp"));
        QDir(root.path()).mkpath(QStringLiteral("outside"));
        touch(install + QStringLiteral("/DAILY_ALICE/R1.txt.FDN"));
        touch(install + QStringLiteral("/temp/a.csv"));
        touch(install + QStringLiteral("/UPLD01CS.exe"));
        touch(install + QStringLiteral("/QMRmain.exe"));
        touch(root.filePath(QStringLiteral("outside/precious")));
        // The link leads outside the install tree, so pruning must not reach the file behind it.
        QFile::link(root.filePath(QStringLiteral("outside")), install + QStringLiteral("/linked"));
        settings = std::make_unique<SettingsStore>(root.filePath(QStringLiteral("config")));
        settings->setMain(QStringLiteral("num"), QStringLiteral("1"));
        settings->write(settings::kLayoutApp, settings::kLayoutSection, QStringLiteral("y_space1"), QStringLiteral("2000"));
    }
};
} // namespace

// Only a single argument equal to the token counts: case differs, a trailing space or a second
// argument all fail.
TEST(StartToken, OnlyTheExactToken)
{
    EXPECT_TRUE(isStartToken({QStringLiteral("DOLAK4N")}));
    EXPECT_FALSE(isStartToken({}));
    EXPECT_FALSE(isStartToken({QStringLiteral("dolak4n")}));
    EXPECT_FALSE(isStartToken({QStringLiteral("DOLAK4N ")}));
    EXPECT_FALSE(isStartToken({QStringLiteral("DOLAK4N"), QStringLiteral("x")}));
}

TEST_F(InstallCheckTest, ANewInstallLogClearsTheOldState)
{
    // The log's modification time makes this a new installation, and installLogTime must return
    // the value stored as Install_Time.
    touch(install + QStringLiteral("/ST6UNST.Log"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const InstallCheckResult result = runInstallCheck(*settings, install);
    EXPECT_TRUE(result.newInstallation);
    EXPECT_EQ(settings->main(QStringLiteral("num")), QString());
    EXPECT_EQ(settings->main(QStringLiteral("Install_Time")), installLogTime(install));
    EXPECT_EQ(settings->read(settings::kLayoutApp, settings::kLayoutSection, QStringLiteral("y_space1")), QStringLiteral("2000"));
    // Files directly inside subdirectories go; a directory with a subdirectory stays.
    EXPECT_FALSE(QFile::exists(install + QStringLiteral("/DAILY_ALICE/R1.txt.FDN")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("/DAILY_ALICE/keep")));
    EXPECT_FALSE(QFile::exists(install + QStringLiteral("/temp")));
    EXPECT_FALSE(QFile::exists(install + QStringLiteral("/UPLD01CS.exe")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("/QMRmain.exe")));
    // A link to a directory elsewhere is never followed.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("outside/precious"))));

    // The same log again is no new installation.
    settings->setMain(QStringLiteral("num"), QStringLiteral("1"));
    // A second run with the same log is not new, so the restored num value stays.
    EXPECT_FALSE(runInstallCheck(*settings, install).newInstallation);
    EXPECT_EQ(settings->main(QStringLiteral("num")), QStringLiteral("1"));
}

TEST_F(InstallCheckTest, AMissingLogResetsNothing)
{
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(runInstallCheck(*settings, install).newInstallation);
        EXPECT_EQ(settings->main(QStringLiteral("num")), QStringLiteral("1"));
        EXPECT_TRUE(QFile::exists(install + QStringLiteral("/DAILY_ALICE/R1.txt.FDN")));
    }
}
