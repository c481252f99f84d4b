/*
 * Tests the registry import. A template is read from installDir/Setzxz.tou. Every prog_pos_K4N in
 * it is replaced by installDir/UnzipK4N.exe, with backslashes doubled. The result is written as
 * qmr-unzipk4n.desktop in the applications directory, and the registration tool is called with
 * "default" once per MIME type. A missing template or a missing tool is not an error.
 */
#include "common/RegistryImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;

namespace {
// The optional owner execute bit lets the file be run as a script.
void writeFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh root with root/QMR as the install directory and an empty registration
// tool. The apps directory is not created here, yet the import must leave the entry in it.
class RegistryImportTest : public testing::Test {
protected:
    QTemporaryDir root;
    RegistryImportPaths paths;
    void SetUp() override
    {
        QDir(root.path()).mkpath(QStringLiteral("QMR"));
        paths = {root.filePath(QStringLiteral("QMR")), root.path(),
                 root.filePath(QStringLiteral("apps")), QString()};
    }
};
} // namespace

TEST(RegistryTemplate, EveryPlaceholderIsFilled)
{
    // Every occurrence is replaced, including two on one line; lines without the placeholder pass
    // unchanged.
    const QStringList out = fillRegistryTemplate(
        {QStringLiteral("Exec=\"prog_pos_K4N\" %f"), QStringLiteral("TryExec=prog_pos_K4N prog_pos_K4N"),
         QStringLiteral("Name=不變")},
        QStringLiteral("/opt/QMR/UnzipK4N.exe"));
    EXPECT_EQ(out, (QStringList{QStringLiteral("Exec=\"/opt/QMR/UnzipK4N.exe\" %f"),
                                QStringLiteral("TryExec=/opt/QMR/UnzipK4N.exe /opt/QMR/UnzipK4N.exe"),
                                QStringLiteral("Name=不變")}));
    // Backslashes in the program path are doubled, so C:\QMR\U.exe becomes C:\\QMR\\U.exe.
    EXPECT_EQ(fillRegistryTemplate({QStringLiteral("x=prog_pos_K4N")}, QStringLiteral("C:\\QMR\\U.exe")),
              QStringList{QStringLiteral("x=C:\\\\QMR\\\\U.exe")});
}

TEST_F(RegistryImportTest, MissingTemplateIsNotAnError)
{
    // With no template the import returns no failure and writes nothing.
    EXPECT_FALSE(runRegistryImport(paths));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("apps/qmr-unzipk4n.desktop"))));
}

TEST_F(RegistryImportTest, InstallsTheEntryRegistersItAndRemovesTheTemporaryFile)
{
    writeFile(paths.installDir + QStringLiteral("/Setzxz.tou"),
              "[Desktop Entry]\nType=Application\nExec=\"prog_pos_K4N\" %f\n"
              "MimeType=application/x-qmr-k4n;application/x-qmr-zip;\n");
    // A registration tool that records how it was called.
    const QString log = root.filePath(QStringLiteral("calls.log"));
    paths.registrationTool = root.filePath(QStringLiteral("xdg-mime"));
    // The script appends its arguments, each followed by '|', plus one newline per call, so the
    // log shows every call's argument vector in order.
    writeFile(paths.registrationTool,
              QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\necho >> '%1'\n").arg(log).toUtf8(), true);

    EXPECT_FALSE(runRegistryImport(paths));
    const QByteArray entry = readFile(root.filePath(QStringLiteral("apps/qmr-unzipk4n.desktop")));
    EXPECT_TRUE(entry.contains("Exec=\"" + (paths.installDir + QStringLiteral("/UnzipK4N.exe")).toUtf8() + "\" %f\n"));
    EXPECT_FALSE(entry.contains("prog_pos_K4N"));
    // One call per MIME type, in the template's order; the empty item after the final ';' causes
    // no call.
    EXPECT_EQ(readFile(log), QByteArray("default|qmr-unzipk4n.desktop|application/x-qmr-k4n|\n"
                                        "default|qmr-unzipk4n.desktop|application/x-qmr-zip|\n"));
    // The temporary Setzxz.reg in the root directory must be gone afterwards.
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("Setzxz.reg"))));
}

TEST_F(RegistryImportTest, MissingToolStillInstallsTheEntry)
{
    writeFile(paths.installDir + QStringLiteral("/Setzxz.tou"), "Exec=prog_pos_K4N\n");
    paths.registrationTool = root.filePath(QStringLiteral("no-such-tool"));
    // A missing tool is not reported as a failure, and the entry is still written.
    EXPECT_FALSE(runRegistryImport(paths));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("apps/qmr-unzipk4n.desktop"))));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("Setzxz.reg"))));
}
