/*
 * Makes a self-signed TLS certificate and its P-256 EC private key, and writes both as PEM files.
 * ensureCertificate returns early when both files exist. Otherwise it creates the folders,
 * generates the key, and fills and signs an X.509 v3 certificate with that same key. It then
 * serialises key and certificate into memory BIOs, and writeBio puts each on disk with its own
 * file mode. Owned wraps every OpenSSL object, so each is freed on any return path, including the
 * early failure returns.
 */
#include "server/Certificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace qmr::server {

namespace {

// One functor with an overload per OpenSSL type, so a single Owned<T> alias frees each kind of
// object with its matching free function.
struct Deleters {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Deleters>;

// Builds one extension from its config text with this certificate as both issuer and subject, so
// the keyid and hash values refer to the certificate's own key. Returns false when the text cannot
// be parsed or the extension cannot be added.
bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// The BIO's data is not NUL-terminated, so the length returned by BIO_get_mem_data is what bounds
// the write.
bool writeBio(const QString &path, BIO *bio, QFileDevice::Permissions perms)
{
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QFile f(path);
    // Removing the file first makes open create it, which is when perms applies; an existing file
    // would keep its old mode.
    QFile::remove(path);
    // Created with its final mode, so the key is never readable by others.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, perms))
        return false;
    return f.write(data, len) == len && f.flush();
}

} // namespace

bool ensureCertificate(const CertificateFiles &files, QString *error)
{
    auto fail = [&](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    // Only existence is checked: two present files are used without validation, and if one is
    // missing a whole new pair replaces the other.
    if (QFileInfo::exists(files.certificate) && QFileInfo::exists(files.key))
        return true;
    QDir().mkpath(QFileInfo(files.certificate).absolutePath());
    QDir().mkpath(QFileInfo(files.key).absolutePath());

    const Owned<EVP_PKEY_CTX> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY *rawKey = nullptr;
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1
        || EVP_PKEY_CTX_set_ec_paramgen_curve_nid(kctx.get(), NID_X9_62_prime256v1) != 1
        || EVP_PKEY_keygen(kctx.get(), &rawKey) != 1)
        return fail("cannot make a key");
    const Owned<EVP_PKEY> key(rawKey);

    const Owned<X509> cert(X509_new());
    if (!cert)
        return fail("cannot make a certificate");
    // Version field 2 means X.509 v3, which the extensions added below require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit serial a positive integer once encoded.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Backdated one hour so a client clock running slightly behind still sees the certificate as
    // valid; it expires after 10*365 days, that is 315,360,000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("QMR reference server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    // Issuer equals subject, which together with the signature by its own key below makes the
    // certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign,cRLSign")
        || !addExtension(cert.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), NID_subject_key_identifier, "hash")
        || !addExtension(cert.get(), NID_authority_key_identifier, "keyid:always")
        || !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"))
        return fail("cannot add the certificate's extensions");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return fail("cannot sign the certificate");

    const Owned<BIO> keyBio(BIO_new(BIO_s_mem()));
    const Owned<BIO> certBio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
        || !PEM_write_bio_X509(certBio.get(), cert.get()))
        return fail("cannot write PEM");
    // The key is written first with owner-only mode. If the certificate write then fails, the
    // certificate file is missing, so the next call makes a fresh pair.
    if (!writeBio(files.key, keyBio.get(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !writeBio(files.certificate, certBio.get(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                         | QFileDevice::ReadOther))
        return fail("cannot write the certificate files");
    return true;
}

} // namespace qmr::server
