/*
 * Turns a source file into an encoded container and caches it on disk. containerOf derives a cache
 * key from the source's absolute path, modification time and size, then looks for
 * cacheDir/cacheName/key.ztp and returns its bytes on a hit. On a miss it clears older entries,
 * copies the source into a stage folder, encodes the copy with the pass phrase and reads the
 * result back. One mutex serialises every lookup and build, so two callers never encode into the
 * same folder at once.
 */
#include "server/ContainerMaker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef QMR_SERVER_HAS_K4NZIP
#include "cmpzip/CmpZip.h"
#endif

namespace qmr::server {

ContainerMaker::ContainerMaker(const QString &cacheDir, const QString &passPhrase)
    : cacheDir_(cacheDir), passPhrase_(passPhrase)
{
}

// Decided at build time by QMR_SERVER_HAS_K4NZIP, not by probing at run time.
bool ContainerMaker::available()
{
#ifdef QMR_SERVER_HAS_K4NZIP
    return true;
#else
    return false;
#endif
}

std::optional<QByteArray> ContainerMaker::containerOf(const QString &sourcePath,
                                                      const QString &cacheName, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return fail(QStringLiteral("no such file"));
    // The cache entry names the source's path, time and size, so an edited file gets a new one.
    const QByteArray stamp = (source.absoluteFilePath() + QLatin1Char('|')
                              + QString::number(source.lastModified().toMSecsSinceEpoch())
                              + QLatin1Char('|') + QString::number(source.size()))
                                 .toUtf8();
    // The first 16 hex digits of the SHA-1 of the stamp name the entry, so any change of path,
    // time or size gives a different file name.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(stamp, QCryptographicHash::Sha1).toHex().left(16));
    const QString dir = cacheDir_ + QLatin1Char('/') + cacheName;
    const QString target = dir + QLatin1Char('/') + key + QStringLiteral(".ztp");

    const std::lock_guard lock(mutex_);
    QFile cached(target);
    // Cached containers are returned even in a build without the library; only a miss needs it.
    if (cached.open(QIODevice::ReadOnly))
        return cached.readAll();
#ifdef QMR_SERVER_HAS_K4NZIP
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create the cache folder"));
    // Older entries of this source are stale now.
    for (const QString &old : QDir(dir).entryList({QStringLiteral("*.ztp")}, QDir::Files))
        QFile::remove(dir + QLatin1Char('/') + old);
    // The archive keeps the file's own name: pack a copy named like the source.
    const QString stage = dir + QStringLiteral("/stage");
    // The stage folder is shared by every source of this cacheName, so it is emptied before and
    // after each build.
    QDir(stage).removeRecursively();
    QDir().mkpath(stage);
    const QString staged = stage + QLatin1Char('/') + source.fileName();
    if (!QFile::copy(source.absoluteFilePath(), staged))
        return fail(QStringLiteral("cannot stage the source file"));
    {
        // The archive entry keeps the source's date, which the update list announces.
        QFile copy(staged);
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    }
    CmpZip zip;
    // The note passed to EnCode is at most the first 20 characters of the file name.
    std::string note = source.fileName().left(20).toStdString();
    const int32_t rc = zip.EnCode(staged.toStdString(), target.toStdString(),
                                  passPhrase_.toStdString(), note);
    QDir(stage).removeRecursively();
    if (rc != 0) {
        // A failed encode can leave a partial file, which would otherwise be returned as a cache
        // hit on the next call.
        QFile::remove(target);
        return fail(QStringLiteral("EnCode failed with %1").arg(rc));
    }
    QFile made(target);
    if (!made.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the container"));
    return made.readAll();
#else
    return fail(QStringLiteral("containers need the K4NZip library, which this build lacks"));
#endif
}

} // namespace qmr::server
