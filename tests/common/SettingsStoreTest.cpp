/*
 * Tests SettingsStore and the default settings. App, section and key names match regardless of
 * letter case, while values and key padding are kept as given. The tests also cover deleting one
 * section without touching the other area, a 0600 file replaced whole, and writes seen by another
 * process. That process, the probe program, finds the same file because the default directory is
 * XDG_CONFIG_HOME/QMR. Last come the ordered first-run and settings-window defaults and how they
 * fill a store.
 */
#include "common/SettingsDefaults.h"
#include "common/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qmr;

namespace {
class SettingsStoreTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // Rooted at tmp/QMR, the same directory the probe uses once XDG_CONFIG_HOME points at tmp.
    SettingsStore store{dir.path() + QStringLiteral("/QMR")};
};

// Runs the probe against the store under settingsRoot and returns what it printed. The probe exits
// 0 when its read or write worked.
QString probe(const QStringList &args, const QString &settingsRoot)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsRoot);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QMR_COMMON_PROBE), args);
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(QLatin1Char(' ')).toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST_F(SettingsStoreTest, AbsentReadsEmptyAndLetterCaseDoesNotCount)
{
    EXPECT_EQ(store.main(QStringLiteral("never")), QString());
    // Setters return a Failure that is false on success.
    ASSERT_FALSE(store.setMain(QStringLiteral("used1"), QStringLiteral("TOKEN-1")));
    EXPECT_EQ(store.main(QStringLiteral("Used1")), QStringLiteral("TOKEN-1"));
    ASSERT_FALSE(store.write(settings::kLayoutApp, settings::kLayoutSection,
                             QStringLiteral("Text1_Top"), QStringLiteral("4200")));
    // Lower-case literal app and section names reach the same values as the constants.
    EXPECT_EQ(store.read(QStringLiteral("zozuzidud"), QStringLiteral("location"),
                         QStringLiteral("text1_Top")),
              QStringLiteral("4200"));
    // Overwrite under another spelling replaces, never duplicates.
    ASSERT_FALSE(store.setMain(QStringLiteral("USED1"), QStringLiteral("TOKEN-2")));
    EXPECT_EQ(store.main(QStringLiteral("used1")), QStringLiteral("TOKEN-2"));
}

TEST_F(SettingsStoreTest, ValuesKeepSpacesAndChineseAndKeysKeepPadding)
{
    // The key keeps its trailing spaces, so "Timer_Mark_AB12" without them reads empty. Values
    // keep surrounding spaces and Chinese text.
    const QString id = QStringLiteral("AB12   ");
    ASSERT_FALSE(store.setMain(QStringLiteral("id"), id));
    ASSERT_FALSE(store.setMain(QStringLiteral("Timer_Mark_") + id, QStringLiteral("  2026/12/16 下午 ")));
    EXPECT_EQ(store.main(QStringLiteral("id")), id);
    EXPECT_EQ(store.main(QStringLiteral("timer_mark_") + id), QStringLiteral("  2026/12/16 下午 "));
    EXPECT_EQ(store.main(QStringLiteral("Timer_Mark_AB12")), QString());
}

TEST_F(SettingsStoreTest, DeletingMainLeavesTheLayoutArea)
{
    ASSERT_FALSE(store.setMain(QStringLiteral("num"), QStringLiteral("1")));
    ASSERT_FALSE(store.write(settings::kLayoutApp, settings::kLayoutSection,
                             QStringLiteral("y_space1"), QStringLiteral("3000")));
    // Deleting the main app's MAIN section leaves the layout app's values in place.
    ASSERT_FALSE(store.deleteSection(settings::kMainApp, QStringLiteral("MAIN")));
    EXPECT_EQ(store.main(QStringLiteral("num")), QString());
    EXPECT_EQ(store.read(settings::kLayoutApp, settings::kLayoutSection, QStringLiteral("y_space1")),
              QStringLiteral("3000"));
}

TEST_F(SettingsStoreTest, FileIsOwnerOnlyAndReplacedWhole)
{
    ASSERT_FALSE(store.setMain(QStringLiteral("used0"), QStringLiteral("secret")));
    ASSERT_FALSE(store.setMain(QStringLiteral("num"), QStringLiteral("0")));
    struct stat st {};
    // Only the main app was written, so its file is the one checked and the only one in the
    // directory.
    ASSERT_EQ(::stat(QFile::encodeName(store.filePath(settings::kMainApp)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file itself is left behind (no temporary or lock files).
    const QStringList files = QDir(store.directory()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{QStringLiteral("qmrukz.ini")});
}

TEST_F(SettingsStoreTest, AnotherProcessSeesEachWrite)
{
    const QString root = dir.path();
    // A write here must be visible to the probe, and the probe's write under "Ip" must replace
    // "IP", as read back here.
    ASSERT_FALSE(store.setMain(QStringLiteral("IP"), QStringLiteral("one.example")));
    EXPECT_EQ(probe({QStringLiteral("read"), settings::kMainApp, settings::kMainSection,
                     QStringLiteral("ip")}, root),
              QStringLiteral("one.example"));
    probe({QStringLiteral("write"), settings::kMainApp, settings::kMainSection, QStringLiteral("Ip"),
           QStringLiteral("two.example")}, root);
    EXPECT_EQ(store.main(QStringLiteral("IP")), QStringLiteral("two.example"));
}

TEST(SettingsDefaults, FirstRunValuesInTheirOrder)
{
    // The lists compare in order, so the order of the defaults is part of the contract.
    const QList<SettingsEntry> expected = {
        {QStringLiteral("dir"), QStringLiteral("/home/u")},
        {QStringLiteral("num"), QStringLiteral("0")},
        {QStringLiteral("SSL"), QStringLiteral("1")},
        {QStringLiteral("file_ser0"), QStringLiteral("0")},
        {QStringLiteral("IP"), defaultServerHost()},
        {QStringLiteral("Reload_time"), QStringLiteral("30")},
        {QStringLiteral("timeout"), QStringLiteral("90")},
    };
    EXPECT_EQ(firstRunDefaults(QStringLiteral("/home/u")), expected);
    // Without a directory, only the leading dir entry is dropped.
    EXPECT_EQ(firstRunDefaults(std::nullopt), expected.mid(1)); // the updater writes no dir
    EXPECT_EQ(defaultServerHost(), QStringLiteral(QMR_DEFAULT_SERVER_HOST));

    // The window defaults differ from the first run: timeout 300 instead of 90, plus file_ser1.
    const QList<SettingsEntry> window = {
        {QStringLiteral("Reload_time"), QStringLiteral("30")},
        {QStringLiteral("timeout"), QStringLiteral("300")},
        {QStringLiteral("file_ser1"), QStringLiteral("1000001")},
        {QStringLiteral("SSL"), QStringLiteral("1")},
    };
    EXPECT_EQ(settingsWindowDefaults(), window);
}

TEST_F(SettingsStoreTest, WindowDefaultsFillOnlyEmptyKeys)
{
    // A new install: the section is deleted, the first-run defaults are written again.
    ASSERT_FALSE(store.setMain(QStringLiteral("timeout"), QStringLiteral("600")));
    // Deleting the section first lets the first-run defaults replace the earlier 600 with 90.
    ASSERT_FALSE(store.deleteSection(settings::kMainApp, settings::kMainSection));
    ASSERT_FALSE(applyFirstRunDefaults(store, QStringLiteral("/work")));
    EXPECT_EQ(store.main(QStringLiteral("timeout")), QStringLiteral("90"));
    EXPECT_EQ(store.main(QStringLiteral("DIR")), QStringLiteral("/work"));

    ASSERT_FALSE(store.setMain(QStringLiteral("SSL"), QStringLiteral("0")));
    // Only empty keys are filled: timeout stays 90 rather than 300, SSL stays 0, and the absent
    // file_ser1 is added.
    ASSERT_FALSE(applySettingsWindowDefaults(store));
    EXPECT_EQ(store.main(QStringLiteral("timeout")), QStringLiteral("90"));   // not empty: kept
    EXPECT_EQ(store.main(QStringLiteral("SSL")), QStringLiteral("0"));        // kept
    EXPECT_EQ(store.main(QStringLiteral("file_ser1")), QStringLiteral("1000001"));

    // A store in another directory starts empty, so every window default lands.
    SettingsStore empty(dir.path() + QStringLiteral("/other"));
    ASSERT_FALSE(applySettingsWindowDefaults(empty));
    EXPECT_EQ(empty.main(QStringLiteral("timeout")), QStringLiteral("300"));
    EXPECT_EQ(empty.main(QStringLiteral("Reload_time")), QStringLiteral("30"));
    EXPECT_EQ(empty.main(QStringLiteral("SSL")), QStringLiteral("1"));
}

TEST(SettingsStoreDefaultPlace, FollowsXdgConfigHome)
{
    EXPECT_EQ(SettingsStore::defaultDirectory(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QMR"));
}
