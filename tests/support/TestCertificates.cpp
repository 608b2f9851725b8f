/*
 * Builds a two-level certificate chain in memory with OpenSSL and returns it as PEM text. Create
 * makes a self-signed authority, then a server certificate that names the authority as issuer and
 * is signed with its key. Extensions go in before signing, because the signature covers them.
 * Smart pointers release the OpenSSL objects when a failed check throws.
 */
#include "support/TestCertificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// Some values are computed from the certificates in the context: "hash" digests the subject's
// public key, and "keyid" copies the issuer's subject key identifier. The key must therefore be
// set, and the authority's identifier added, before those calls.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(extension != nullptr, "extension");
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so the original is freed here, before the check can throw.
    X509_EXTENSION_free(extension);
    Check(added == 1, "adding an extension");
}

Cert NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

std::string Pem(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, which is not NUL-terminated, so the text is copied by
    // length before bio is destroyed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

bool IsIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

TestCertificates TestCertificates::Create(const std::vector<std::string>& serverNames) {
    Key authorityKey = NewKey();
    Cert authority = NewCertificate(authorityKey.get(), "Loopback Test Authority", 1);
    // Issuer and subject are the same name here, as a self-signed root requires.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature size, or 0 on failure, hence the comparison with zero.
    Check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the authority");

    Key serverKey = NewKey();
    // An empty list gives the common name "server" and, further down, no alternative-name
    // extension.
    Cert server = NewCertificate(serverKey.get(), serverNames.empty() ? "server" : serverNames.front(), 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid");
    std::string alternativeNames;
    for (const std::string& name : serverNames) {
        // Commas go only between entries: a.test and b.test become DNS:a.test,DNS:b.test.
        if (!alternativeNames.empty()) alternativeNames += ",";
        alternativeNames += (IsIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    if (!alternativeNames.empty()) AddExtension(server.get(), authority.get(), NID_subject_alt_name, alternativeNames);
    Check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    TestCertificates result;
    result.authorityPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, authority.get()); });
    result.server.certificateChainPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    result.server.privateKeyPem = Pem([&](BIO* bio) {
        // The null cipher writes the key unencrypted, so loading it needs no passphrase.
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

}  // namespace testsupport
