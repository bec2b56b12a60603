/*
 * Makes an authority key and a self-signed certificate with OpenSSL, then signs server
 * certificates with them. The authority is kept between calls only as PEM text, so each issue
 * reads it back before signing. OpenSSL objects sit in owning pointers, and a failed step in
 * building or signing a certificate throws std::runtime_error, which frees them on the way out.
 * Extensions go in before the signature, since it covers them.
 */
#include "support/gameservice/certs.hpp"

#include <atomic>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace support::gameservice {

namespace {

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Takes the oldest entry off this thread's OpenSSL error queue as the detail of the message.
[[noreturn]] void fail(const char* what) {
    char text[256] = "";
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string("test certificates: ") + what + ": " + text);
}

template <class T>
T* check(T* p, const char* what) {
    if (!p) fail(what);
    return p;
}
// Only 1 counts as success, since these calls report failure as 0 or a negative number. X509_sign
// returns the signature's length instead, so its callers test for <= 0 themselves.
void check(int ok, const char* what) {
    if (ok != 1) fail(what);
}

Key new_key() { return Key(check(EVP_EC_gen("P-256"), "key")); }

std::string to_pem(X509* cert) {
    Bio bio(check(BIO_new(BIO_s_mem()), "buffer"));
    check(PEM_write_bio_X509(bio.get(), cert), "certificate out");
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
    // copied by size before `bio` frees it.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string to_pem(EVP_PKEY* key) {
    Bio bio(check(BIO_new(BIO_s_mem()), "buffer"));
    // No cipher and no pass phrase: the key is written unencrypted.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key out");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The BIO reads from `pem` without copying it, so the string must outlive the result.
Bio reader(const std::string& pem) {
    return Bio(check(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), "buffer"));
}

// The context gives OpenSSL both certificates to compute values from: "hash" needs the subject's
// public key, "keyid:always" the issuer's key identifier. X509_add_ext stores a copy, so `ext` is
// still freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Extension ext(check(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()), "extension"));
    check(X509_add_ext(cert, ext.get(), -1), "extension add");
}

// A certificate for `key` named `common_name`, not yet signed; `issuer` none for a self-signed one.
Cert new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
    static std::atomic<long> serial{1};
    Cert cert(check(X509_new(), "certificate"));
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2), "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++), "serial");
    // Backdated by an hour, so a peer whose clock is a little behind still accepts it.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600), "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600), "not after");
    check(X509_set_pubkey(cert.get(), key), "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                     -1, -1, 0),
          "name");
    check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name), "issuer");
    return cert;
}

}  // namespace

TestAuthority::TestAuthority(const std::string& common_name) {
    Key key = new_key();
    Cert cert = new_certificate(key.get(), common_name, nullptr);
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) fail("sign");
    own_ = Pem{to_pem(cert.get()), to_pem(key.get())};
}

Pem TestAuthority::issue(const std::string& common_name, const std::vector<std::string>& dns,
                         const std::vector<std::string>& ips) const {
    Bio cert_in = reader(own_.certificate);
    Cert issuer(check(PEM_read_bio_X509(cert_in.get(), nullptr, nullptr, nullptr), "authority certificate"));
    Bio key_in = reader(own_.key);
    Key issuer_key(check(PEM_read_bio_PrivateKey(key_in.get(), nullptr, nullptr, nullptr), "authority key"));

    Key key = new_key();
    Cert cert = new_certificate(key.get(), common_name, issuer.get());
    std::string names;
    for (const auto& d : dns) names += (names.empty() ? "DNS:" : ",DNS:") + d;
    for (const auto& ip : ips) names += (names.empty() ? "IP:" : ",IP:") + ip;
    add_extension(cert.get(), issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), issuer.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
    if (!names.empty()) add_extension(cert.get(), issuer.get(), NID_subject_alt_name, names);
    // Works because the authority's constructor gave its certificate a subject key identifier to
    // copy.
    add_extension(cert.get(), issuer.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(cert.get(), issuer_key.get(), EVP_sha256()) <= 0) fail("sign");
    return Pem{to_pem(cert.get()), to_pem(key.get())};
}

void TestAuthority::write_certificate(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << own_.certificate;
    if (!out) throw std::runtime_error("test certificates: cannot write " + path.string());
}

}  // namespace support::gameservice
