/*
 * Detects a new installation by comparing the install log's modification time with the stored
 * Install_Time, and on a difference resets the local state of the old one. installLogTime gives
 * the text that is compared. runInstallCheck resets the main section, records the new time,
 * empties and removes each real subdirectory and deletes the *CS.exe programs, using removeFile
 * for every deletion.
 */
#include "client/core/InstallCheck.h"

#include "common/Platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace qmr {

bool isStartToken(const QStringList &arguments)
{
    // No arguments, or any extra argument, fails the check: the token must be the whole command
    // line.
    return arguments.size() == 1 && arguments.first() == kStartToken;
}

QString installLogTime(const QString &installDir)
{
    const QFileInfo log(platform::joinPath(installDir, kInstallLogName));
    if (!log.exists())
        return {};
    // Converting to UTC before formatting keeps the text independent of the machine's time zone,
    // so an unchanged log gives the same text as the stored value.
    return log.lastModified().toUTC().toString(Qt::ISODateWithMs);
}

namespace {
void removeFile(const QString &path)
{
    // Attributes are cleared before the removal, and the result of neither step is checked.
    platform::clearAttributes(path);
    QFile::remove(path);
}
} // namespace

InstallCheckResult runInstallCheck(SettingsStore &settings, const QString &installDir)
{
    InstallCheckResult result;
    const QString time = installLogTime(installDir);
    if (time.isEmpty() || time == settings.main(QStringLiteral("Install_Time")))
        return result;

    result.newInstallation = true;
    settings.deleteSection(settings::kMainApp, settings::kMainSection);
    settings.setMain(QStringLiteral("Install_Time"), time);

    // Links are never followed: only real directories inside the install directory are cleared.
    const QDir install(installDir);
    const QStringList dirs = install.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : dirs) {
        const QString dir = install.filePath(name);
        const QDir sub(dir);
        for (const QString &file : sub.entryList(QDir::Files | QDir::Hidden | QDir::System))
            removeFile(sub.filePath(file));
        // rmdir succeeds only on an empty directory, so a subdirectory that still holds nested
        // directories or files that could not be removed stays in place and is not reported.
        if (install.rmdir(name))
            result.removedDirectories.append(name);
    }
    for (const QString &program : install.entryList({QStringLiteral("*CS.exe")}, QDir::Files | QDir::Hidden | QDir::System))
        removeFile(install.filePath(program));
    return result;
}

} // namespace qmr
