/*
 * Builds and takes apart the names of folder directories and item files. A folder tag differs from
 * its directory name only by the .R suffix, which folderDir strips. An item file is R, a serial
 * and .txt, followed by a read-state extension, and its container shares the name up to the last
 * four characters.
 */
#include "client/core/MailboxNames.h"

#include "common/Platform.h"

#include <QDirIterator>

namespace qmr::mailbox {

bool isSafeJobCode(const QString &jobCode)
{
    if (jobCode.isEmpty() || jobCode == QLatin1String(".") || jobCode == QLatin1String(".."))
        return false;
    for (const QChar c : jobCode) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString folderDirName(const QString &jobCode, const QString &userId)
{
    return jobCode + QLatin1Char('_') + userId;
}

QString folderTag(const QString &jobCode, const QString &userId, bool receive)
{
    return folderDirName(jobCode, userId) + (receive ? kReceiveTagSuffix : QString());
}

QString folderDir(const QString &installDir, const QString &tag)
{
    QString name = tag;
    // Only one trailing .R is removed, so a plain directory name gives the same directory.
    if (name.endsWith(kReceiveTagSuffix))
        name.chop(kReceiveTagSuffix.size());
    return platform::joinPath(installDir, name);
}

QString newItemFileName(qint64 serial)
{
    // For example, serial 1000001 gives R1000001.txt.FDN.
    return QLatin1Char('R') + QString::number(serial) + QLatin1String(".txt") + kUnreadSuffix;
}

// R1000001.txt.FDN gives R1000001.txt; a name of four characters or fewer becomes empty.
QString containerName(const QString &itemFileName) { return itemFileName.chopped(qMin<qsizetype>(4, itemFileName.size())); }

QString readName(const QString &itemFileName)
{
    if (itemFileName.isEmpty())
        return itemFileName;
    // The read state lives in the last letter, so .FDN becomes .FDR.
    return itemFileName.chopped(1) + QLatin1Char('R');
}

bool isUnread(const QString &itemFileName) { return itemFileName.endsWith(QLatin1Char('N')); }

bool isRead(const QString &itemFileName) { return itemFileName.endsWith(QLatin1Char('R')); }

std::optional<qint64> fileSerial(const QString &itemFileName)
{
    const qsizetype txt = itemFileName.indexOf(QLatin1String(".txt"));
    // A name without .txt, or with .txt at index 0, is rejected. For R1000001.txt.FDN, .txt is at
    // 8 and mid(1, 7) gives 1000001.
    if (txt < 1)
        return std::nullopt;
    bool ok = false;
    const qint64 serial = itemFileName.mid(1, txt - 1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return serial;
}

int unreadCount(const QString &folderDirectory)
{
    int count = 0;
    QDirIterator it(folderDirectory, {QStringLiteral("*") + kUnreadSuffix},
                    QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace qmr::mailbox
