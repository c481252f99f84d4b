// The start of the client: the start-up token and the install check, which notices a new
// installation by the install log's time and clears the local state of the old one.
#pragma once

#include "common/SettingsStore.h"

#include <QStringList>

namespace qmr {

inline const QString kStartToken = QStringLiteral("DOLAK4N");
inline const QString kInstallLogName = QStringLiteral("ST6UNST.Log");
inline const QString kInstanceLockName = QStringLiteral("CK_temp.zzz");

// The command line (the program's arguments) is exactly the start-up token.
bool isStartToken(const QStringList &arguments);

// A stable text of the install log's modification time; empty when there is no log.
QString installLogTime(const QString &installDir);

struct InstallCheckResult {
    bool newInstallation = false;
    QStringList removedDirectories;
};

// When the install log's time differs from Install_Time: deletes the qmrukz/main section,
// stores the new time, empties and removes the subdirectories of the install directory and
// removes the sending programs (*CS.exe). A missing log is no new installation: nothing is reset,
// so a lost log never wipes the mailbox. Every step ignores its own failures.
InstallCheckResult runInstallCheck(SettingsStore &settings, const QString &installDir);

} // namespace qmr
