// The server's TLS certificate: a self-signed certificate that is its own CA (CA:TRUE, names
// 127.0.0.1 and localhost), made at first start and kept in the data directory. The certificate
// file is the CA file that clients trust (QMR_CA_FILE).
#pragma once

#include <QString>

namespace qmr::server {

struct CertificateFiles {
    QString certificate;
    QString key;
};

// Uses the files when both exist, otherwise makes a new pair there (key mode 0600).
bool ensureCertificate(const CertificateFiles &files, QString *error = nullptr);

} // namespace qmr::server
