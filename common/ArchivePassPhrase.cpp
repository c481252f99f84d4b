/*
 * Reads the ArchivePassPhrase key from qmr.conf in the install directory as an INI file, falling
 * back to the built-in default.
 */
#include "common/ArchivePassPhrase.h"

#include "common/Platform.h"
#include "common/SystemConstants.h"

#include <QSettings>

namespace qmr {

QString archivePassPhrase(const QString &installDir)
{
    const QSettings conf(platform::joinPath(installDir, QStringLiteral("qmr.conf")),
                         QSettings::IniFormat);
    const QString value = conf.value(QStringLiteral("ArchivePassPhrase")).toString();
    // A missing file or key yields an empty string, so an empty value also counts as unset.
    if (!value.isEmpty())
        return value;
    return QString::fromLatin1(kDefaultArchivePassPhrase.data(),
                               qsizetype(kDefaultArchivePassPhrase.size()));
}

} // namespace qmr
