// Registers the unpack tool with the desktop: fills the registration template shipped with the
// installation, installs the result as a desktop entry and tells the desktop's MIME database.
#pragma once

#include "common/Failure.h"

#include <QString>
#include <QStringList>

namespace qmr {

struct RegistryImportPaths {
    QString installDir;       // holds the template Setzxz.tou and UnzipK4N.exe
    QString rootDir;          // where the temporary filled file Setzxz.reg is written
    QString applicationsDir;  // where the desktop entry is installed
    QString registrationTool; // xdg-mime; empty when the desktop has none
};

inline const QString kRegistryPlaceholder = QStringLiteral("prog_pos_K4N");
inline const QString kDesktopEntryName = QStringLiteral("qmr-unzipk4n.desktop");

// The paths of this machine for an install directory: its parent as root directory,
// $XDG_DATA_HOME/applications and xdg-mime found on PATH.
RegistryImportPaths defaultRegistryImportPaths(const QString &installDir);

// Every line with each placeholder replaced by the unpack tool's path (backslashes doubled, as
// the entry's quoting wants).
QStringList fillRegistryTemplate(const QStringList &lines, const QString &unpackToolPath);

// Runs the import. A missing template or registration tool is not an error: nothing is
// registered then. The temporary file is always removed.
Failure runRegistryImport(const RegistryImportPaths &paths);

} // namespace qmr
