/*
 * Tests the platform layer: install and root directories from the program location or QMR_HOME,
 * path joining, read-only and hidden attributes, the instance lock, the machine number, and
 * starting programs. The lock is also probed from a separate process, the probe program, whose
 * exit code reports whether it could take the lock.
 */
#include "common/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;

namespace {
// ASSERT_TRUE in a void helper only returns from the helper, so a failed open fails the test
// without stopping the caller.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The probe exits 0 when it could take the lock and 1 otherwise.
int probeLock(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral(QMR_COMMON_PROBE), {QStringLiteral("lock"), path});
    p.waitForFinished(30000);
    return p.exitCode();
}

// Sets the variable for the scope and unsets it afterwards; any earlier value is not restored.
struct EnvOverride {
    QByteArray name;
    EnvOverride(const char *n, const QString &value) : name(n) { qputenv(n, value.toUtf8()); }
    ~EnvOverride() { qunsetenv(name.constData()); }
};
} // namespace

TEST(Platform, InstallDirIsTheProgramDirUnlessQmrHomeNamesOne)
{
    EXPECT_EQ(platform::installDir(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    // The trailing slash is dropped from the install dir, and rootDir is its parent.
    EnvOverride home("QMR_HOME", dir.path() + QStringLiteral("/QMR/"));
    EXPECT_EQ(platform::installDir(), dir.path() + QStringLiteral("/QMR"));
    EXPECT_EQ(platform::rootDir(), dir.path());
}

TEST(Platform, JoinPath)
{
    EXPECT_EQ(platform::joinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(platform::joinPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    // An empty base gives the name alone, without a leading slash.
    EXPECT_EQ(platform::joinPath(QString(), QStringLiteral("b")), QStringLiteral("b"));
}

TEST(Platform, ReadOnlyIsTheOwnerWriteBit)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    touch(file);
    EXPECT_FALSE(platform::isReadOnly(file));
    // These calls return a Failure that is false on success, so ASSERT_FALSE means the call
    // worked.
    ASSERT_FALSE(platform::setReadOnly(file, true));
    EXPECT_TRUE(platform::isReadOnly(file));
    EXPECT_EQ(QFile::permissions(file) & QFile::WriteOwner, 0);
    ASSERT_FALSE(platform::clearAttributes(file));
    EXPECT_FALSE(platform::isReadOnly(file));
    EXPECT_FALSE(platform::isReadOnly(dir.filePath(QStringLiteral("missing"))));
    // A missing file reports 53, the same number that ENOENT maps to.
    EXPECT_EQ(platform::setReadOnly(dir.filePath(QStringLiteral("missing")), true).number, 53);
}

TEST(Platform, HiddenIsALeadingDot)
{
    EXPECT_TRUE(platform::isHidden(QStringLiteral("/x/.hidden")));
    EXPECT_FALSE(platform::isHidden(QStringLiteral("/x.y/shown")));
}

TEST(Platform, InstanceLockHeldAgainstOtherProcesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CK_temp.zzz"));
    {
        platform::InstanceLock lock;
        ASSERT_TRUE(lock.acquire(path));
        // Another process is refused, and so is a second lock object in this process. Once the
        // scope ends, the lock is free again for both.
        EXPECT_EQ(probeLock(path), 1);
        platform::InstanceLock second;
        EXPECT_FALSE(second.acquire(path));
    }
    EXPECT_EQ(probeLock(path), 0);
    platform::InstanceLock again;
    EXPECT_TRUE(again.acquire(path));
    // A path in a directory that does not exist cannot be locked.
    EXPECT_FALSE(platform::InstanceLock().acquire(dir.filePath(QStringLiteral("no/such/dir/x"))));
}

TEST(Platform, MachineNumberIsStable)
{
    const quint32 first = platform::machineNumber();
    EXPECT_EQ(first, platform::machineNumber());
    QFile id(QStringLiteral("/etc/machine-id"));
    if (id.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // When /etc/machine-id is readable, the number must equal its first eight hex digits;
        // otherwise only stability is checked.
        const quint32 expected = QString::fromLatin1(id.read(8)).toUInt(&ok, 16);
        if (ok) {
            EXPECT_EQ(first, expected);
        }
    }
}

TEST(Platform, ProgramsStartFromAnArgumentVector)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    // The argument holds shell syntax; it must arrive as one plain argument.
    const QString tricky = QStringLiteral("a b; touch ") + dir.filePath(QStringLiteral("pwned"));
    // After "sh", which becomes $0, the text and the output path are $1 and $2. Since the argument
    // vector goes to the program directly, the ';' inside tricky is never run as a command. The
    // exit status 7 comes back as exitCode with no failure.
    const platform::ProgramRun run = platform::runAndWait(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > \"$2\"; exit 7"),
                                    QStringLiteral("sh"), tricky, out});
    EXPECT_FALSE(run.failure);
    EXPECT_EQ(run.exitCode, 7);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), tricky);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));

    // A missing program gives failure 53 for both the waiting and the detached start.
    EXPECT_EQ(platform::runAndWait(dir.filePath(QStringLiteral("none")), {}).failure.number, 53);
    EXPECT_EQ(platform::startDetached(dir.filePath(QStringLiteral("none")), {}).number, 53);
    const platform::ProgramRun looped = platform::runAndWait(QStringLiteral("/bin/true"), {}, {}, true);
    EXPECT_EQ(looped.exitCode, 0);
}
