// A self-signed certificate for 127.0.0.1 and localhost, made at test time with the openssl tool.
// It may sign (CA:TRUE), so a client can trust it by adding it as a CA.
#pragma once

#include <QString>

struct TestCertificate {
    QString certPath; // PEM certificate
    QString keyPath;  // PEM private key, unencrypted
    QString error;    // empty when both files were made
    bool ok() const { return error.isEmpty(); }
};

TestCertificate makeSelfSignedCertificate(const QString &dir);
