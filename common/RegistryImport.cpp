/*
 * Registers the unpack tool with the desktop. The template is read as UTF-8 lines, each
 * placeholder is replaced by the tool's path, and the same text is written to a temporary file in
 * the root directory and then as the installed desktop entry. Each MIME type the entry lists is
 * then passed to the registration tool as a default.
 */
#include "common/RegistryImport.h"

#include "common/Platform.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace qmr {

RegistryImportPaths defaultRegistryImportPaths(const QString &installDir)
{
    QDir root(installDir);
    // At the file system root cdUp fails, and the root directory then equals the install
    // directory.
    root.cdUp();
    return {
        installDir,
        root.absolutePath(),
        platform::joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                           QStringLiteral("applications")),
        QStandardPaths::findExecutable(QStringLiteral("xdg-mime")),
    };
}

QStringList fillRegistryTemplate(const QStringList &lines, const QString &unpackToolPath)
{
    QString doubled = unpackToolPath;
    // A path a\b is written as a\\b.
    doubled.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    QStringList out;
    out.reserve(lines.size());
    for (QString line : lines) {
        line.replace(kRegistryPlaceholder, doubled);
        out.append(line);
    }
    return out;
}

namespace {
QStringList mimeTypesOf(const QStringList &entry)
{
    for (const QString &line : entry) {
        // The text after the 9-character "MimeType=" is split on semicolons with empty pieces
        // dropped, so "a;b;" gives a and b.
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

Failure writeText(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failure::of(FailureNumber::PathFileAccess, file.errorString());
    return {};
}
} // namespace

Failure runRegistryImport(const RegistryImportPaths &paths)
{
    QFile templ(platform::joinPath(paths.installDir, QStringLiteral("Setzxz.tou")));
    // No readable template is success with nothing written.
    if (!templ.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Desktop entries are UTF-8 by definition.
    const QStringList lines = QString::fromUtf8(templ.readAll()).split(QLatin1Char('\n'));
    templ.close();

    const QString tool = platform::joinPath(paths.installDir, QStringLiteral("UnzipK4N.exe"));
    QStringList filled = fillRegistryTemplate(lines, tool);
    // Text ending in a newline splits into a last empty line; dropping it and adding one newline
    // back ends the output with exactly one.
    if (!filled.isEmpty() && filled.last().isEmpty())
        filled.removeLast();
    const QByteArray text = (filled.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();

    const QString temporary = platform::joinPath(paths.rootDir, QStringLiteral("Setzxz.reg"));
    Failure failure = writeText(temporary, text);
    if (!failure) {
        // The installed entry is the registration itself; the MIME database is told afterwards.
        QDir().mkpath(paths.applicationsDir);
        failure = writeText(platform::joinPath(paths.applicationsDir, kDesktopEntryName), text);
    }
    if (!failure && !paths.registrationTool.isEmpty()) {
        // Start failures and exit codes of the tool are ignored; every listed type is tried.
        for (const QString &mime : mimeTypesOf(filled)) {
            platform::runAndWait(paths.registrationTool,
                                 {QStringLiteral("default"), kDesktopEntryName, mime.trimmed()});
        }
    }
    if (QFile::exists(temporary)) {
        // Runs whether or not a write failed; the owner write bit is set before removal.
        platform::clearAttributes(temporary);
        QFile::remove(temporary);
    }
    return failure;
}

} // namespace qmr
