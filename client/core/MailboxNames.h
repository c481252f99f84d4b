// Naming rules of the local mailbox: one directory per folder under the install directory, one
// item file per item whose last letter is its read state, and the attachment container beside it.
#pragma once

#include <QString>
#include <optional>

namespace qmr::mailbox {

inline const QString kReceiveTagSuffix = QStringLiteral(".R");
inline const QString kUnreadSuffix = QStringLiteral(".FDN");
inline const QString kTempDirName = QStringLiteral("temp");

// A job code from the server becomes a directory and a program name: one that is empty, "." or
// "..", or holds a separator or NUL, would leave the install directory and is refused.
bool isSafeJobCode(const QString &jobCode);

// job code + "_" + user id.
QString folderDirName(const QString &jobCode, const QString &userId);
// The folder tag: the directory name, with ".R" for a receive folder.
QString folderTag(const QString &jobCode, const QString &userId, bool receive);
// The folder directory of a tag (or of a directory name, which is accepted as well).
QString folderDir(const QString &installDir, const QString &tag);

// "R" + serial + ".txt.FDN".
QString newItemFileName(qint64 serial);
// The item file name without its last four characters.
QString containerName(const QString &itemFileName);
// The item file name with its last character replaced by "R".
QString readName(const QString &itemFileName);
bool isUnread(const QString &itemFileName);
bool isRead(const QString &itemFileName);
// The text between the first character and the first ".txt", when it is a number.
std::optional<qint64> fileSerial(const QString &itemFileName);

// Files matching *.FDN in the directory.
int unreadCount(const QString &folderDirectory);

} // namespace qmr::mailbox
