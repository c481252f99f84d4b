/*
 * Stores text settings in one INI file per application through QSettings. Every read and write
 * opens the file anew, so nothing is cached between calls. Application, section and key names are
 * folded to lower case, and write keeps the directory and the file owner-only.
 */
#include "common/SettingsStore.h"

#include "common/Platform.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace qmr {

namespace {
// Letter case does not count: sections and keys are stored folded to lower case.
QString entryKey(const QString &section, const QString &key)
{
    // Section "Main" with key "IP" addresses the same entry as "main/ip".
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

// The store holds login tokens: owner-only, from the first write on.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

Failure syncStatus(QSettings &ini)
{
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return Failure::of(FailureNumber::PathFileAccess);
    // Permissions are applied again after each sync, so the file that sync leaves behind is
    // owner-only as well.
    if (!QFile::setPermissions(ini.fileName(), kOwnerOnly))
        return Failure::of(FailureNumber::PermissionDenied);
    return {};
}
} // namespace

SettingsStore::SettingsStore(QString directory) : directory_(std::move(directory)) {}

QString SettingsStore::defaultDirectory()
{
    return platform::joinPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QStringLiteral("QMR"));
}

QString SettingsStore::filePath(const QString &application) const
{
    // Application names do not count letter case either.
    return platform::joinPath(directory_, application.toLower() + QLatin1String(".ini"));
}

QString SettingsStore::read(const QString &application, const QString &section,
                            const QString &key) const
{
    const QSettings ini(filePath(application), QSettings::IniFormat);
    // A missing file or entry yields an invalid value, which reads as empty text.
    return ini.value(entryKey(section, key)).toString();
}

Failure SettingsStore::write(const QString &application, const QString &section,
                             const QString &key, const QString &value)
{
    if (!QDir().mkpath(directory_))
        return Failure::of(FailureNumber::PathNotFound);
    // The result is ignored: a directory that keeps other permissions does not stop the write.
    QFile::setPermissions(directory_, kOwnerOnly | QFile::ExeOwner);
    const QString path = filePath(application);
    if (!QFile::exists(path)) {
        // Create it owner-only before any value is in it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Failure::of(FailureNumber::PathFileAccess, file.errorString());
        file.close();
        QFile::setPermissions(path, kOwnerOnly);
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(entryKey(section, key), value);
    return syncStatus(ini);
}

Failure SettingsStore::deleteSection(const QString &application, const QString &section)
{
    const QString path = filePath(application);
    // A missing file is success, and no file is created.
    if (!QFile::exists(path))
        return {};
    QSettings ini(path, QSettings::IniFormat);
    // Removes the group together with every key under it.
    ini.remove(section.toLower());
    return syncStatus(ini);
}

} // namespace qmr
