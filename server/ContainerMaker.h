// Makes the encoded containers that the server sends for attachments and program archives, from
// real files, through the K4NZip library; containers are kept in a cache folder and made again
// when their source file changes.
#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace qmr::server {

class ContainerMaker {
public:
    ContainerMaker(const QString &cacheDir, const QString &passPhrase);

    // The container of the source file; nothing (with the reason) when it cannot be made.
    // cacheName distinguishes sources of the same file name.
    std::optional<QByteArray> containerOf(const QString &sourcePath, const QString &cacheName,
                                          QString *error = nullptr);

    // True when the library that makes containers is part of this build.
    static bool available();

private:
    const QString cacheDir_;
    const QString passPhrase_;
    std::mutex mutex_;
};

} // namespace qmr::server
