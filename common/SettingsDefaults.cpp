/*
 * Lists two sets of default entries and writes them into the main settings area. First-run
 * defaults overwrite whatever is stored; settings-window defaults fill only keys that read empty.
 */
#include "common/SettingsDefaults.h"

#include "common/SystemConstants.h"

namespace qmr {

QString defaultServerHost()
{
    return QString::fromLatin1(kDefaultServerHost.data(), qsizetype(kDefaultServerHost.size()));
}

QList<SettingsEntry> firstRunDefaults(const std::optional<QString> &currentDir)
{
    QList<SettingsEntry> entries;
    // Without currentDir no dir entry is written, and any stored dir stays as it is.
    if (currentDir)
        entries.append({QStringLiteral("dir"), *currentDir});
    entries.append({
        {QStringLiteral("num"), QStringLiteral("0")},
        {QStringLiteral("SSL"), QStringLiteral("1")},
        {QStringLiteral("file_ser0"), QStringLiteral("0")},
        {QStringLiteral("IP"), defaultServerHost()},
        {QStringLiteral("Reload_time"), QStringLiteral("30")},
        {QStringLiteral("timeout"), QStringLiteral("90")},
    });
    return entries;
}

QList<SettingsEntry> settingsWindowDefaults()
{
    return {
        {QStringLiteral("Reload_time"), QStringLiteral("30")},
        {QStringLiteral("timeout"), QStringLiteral("300")},
        {QStringLiteral("file_ser1"), QStringLiteral("1000001")},
        {QStringLiteral("SSL"), QStringLiteral("1")},
    };
}

Failure applyFirstRunDefaults(SettingsStore &store, const std::optional<QString> &currentDir)
{
    for (const SettingsEntry &e : firstRunDefaults(currentDir)) {
        // Stops at the first failed write; the entries before it stay written.
        if (Failure f = store.setMain(e.key, e.value))
            return f;
    }
    return {};
}

Failure applySettingsWindowDefaults(SettingsStore &store)
{
    for (const SettingsEntry &e : settingsWindowDefaults()) {
        // After the first-run defaults only file_ser1 is still empty, so timeout keeps 90 rather
        // than 300.
        if (!store.main(e.key).isEmpty())
            continue;
        if (Failure f = store.setMain(e.key, e.value))
            return f;
    }
    return {};
}

} // namespace qmr
