// The per-user settings store shared by the client and the updater: text values addressed by
// application, section and key. One INI file per application, keys compared without regard to
// letter case, every write durable before the call returns.
#pragma once

#include "common/Failure.h"

#include <QString>

namespace qmr {

namespace settings {
// The client's and the updater's own area.
inline const QString kMainApp = QStringLiteral("qmrukz");
inline const QString kMainSection = QStringLiteral("main");
// The main window's layout.
inline const QString kLayoutApp = QStringLiteral("Zozuzidud");
inline const QString kLayoutSection = QStringLiteral("Location");
} // namespace settings

class SettingsStore {
public:
    // directory holds one file per application; by default $XDG_CONFIG_HOME/QMR.
    explicit SettingsStore(QString directory = defaultDirectory());

    static QString defaultDirectory();
    QString directory() const { return directory_; }
    QString filePath(const QString &application) const;

    // The value, or the empty text when the entry does not exist.
    QString read(const QString &application, const QString &section, const QString &key) const;
    // Creates or replaces the entry; the file is replaced atomically and synced to disk.
    Failure write(const QString &application, const QString &section, const QString &key,
                  const QString &value);
    // Removes every key of the section.
    Failure deleteSection(const QString &application, const QString &section);

    // Shorthands for the qmrukz/main area.
    QString main(const QString &key) const { return read(settings::kMainApp, settings::kMainSection, key); }
    Failure setMain(const QString &key, const QString &value)
    {
        return write(settings::kMainApp, settings::kMainSection, key, value);
    }

private:
    QString directory_;
};

} // namespace qmr
