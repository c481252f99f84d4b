#pragma once

#include <QString>

namespace qmr {

// The pass phrase of every server archive: the value of ArchivePassPhrase in qmr.conf in the
// install directory, or the built-in default when the file or the key is missing.
QString archivePassPhrase(const QString &installDir);

} // namespace qmr
