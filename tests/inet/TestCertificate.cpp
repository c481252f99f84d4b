/*
 * Creates a self-signed certificate and an unencrypted key as cert.pem and key.pem in the given
 * directory by running the openssl command-line tool, with its output and error channels merged.
 * Failure is reported only through the error field, which holds Qt's process error string followed
 * by whatever openssl printed.
 */
#include "tests/inet/TestCertificate.h"

#include <QDir>
#include <QProcess>

TestCertificate makeSelfSignedCertificate(const QString &dir)
{
    TestCertificate cert;
    cert.certPath = QDir(dir).filePath(QStringLiteral("cert.pem"));
    cert.keyPath = QDir(dir).filePath(QStringLiteral("key.pem"));
    const QStringList args = {
        QStringLiteral("req"), QStringLiteral("-x509"),
        QStringLiteral("-newkey"), QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
        QStringLiteral("-keyout"), cert.keyPath,
        QStringLiteral("-out"), cert.certPath,
    };
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    // This branch also catches a tool that never started, because waitForFinished returns false
    // when the process did not run.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        cert.error = QStringLiteral("openssl failed: ") + openssl.errorString() + QLatin1Char(' ')
                     + QString::fromLocal8Bit(openssl.readAll());
    }
    return cert;
}
