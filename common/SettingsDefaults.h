// The values written into an empty store: at a first run (login window and updater) and each time
// the settings window is activated.
#pragma once

#include "common/SettingsStore.h"

#include <QList>
#include <optional>

namespace qmr {

// The default server host of a fresh install.
QString defaultServerHost();

struct SettingsEntry {
    QString key;
    QString value;
    bool operator==(const SettingsEntry &) const = default;
};

// The first-run defaults as written, in order.
QList<SettingsEntry> firstRunDefaults(const std::optional<QString> &currentDir);
// The settings-window defaults in their order; each is written only where the key reads empty.
QList<SettingsEntry> settingsWindowDefaults();

// First-run defaults, in their order: dir (only when currentDir is given: the login window gives
// it, the updater does not), num, SSL, file_ser0, IP, Reload_time, timeout.
Failure applyFirstRunDefaults(SettingsStore &store, const std::optional<QString> &currentDir);

// Settings-window defaults: each of Reload_time, timeout, file_ser1, SSL that reads empty is
// written, in that order.
Failure applySettingsWindowDefaults(SettingsStore &store);

} // namespace qmr
