#include "tools/signing.h"

#include <cstdlib>
#include <cstring>

#include "setup/package/package_reader.h"

#ifndef _WIN32
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#endif

namespace tools {

#ifdef _WIN32

bool sign_detached(const std::string&, const MakerKey&, std::string&, std::string& error) {
    error = "Unterschreiben gibt es nur im korvelt-tool für Linux";
    return false;
}

#else

namespace {

struct Free {
    void operator()(BIO* b) const { BIO_free(b); }
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
    void operator()(X509* x) const { X509_free(x); }
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

Owned<BIO> memory(const std::string& bytes) {
    return Owned<BIO>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

const char* password() {
    const char* p = std::getenv(sign_password_variable);
    return p != nullptr ? p : "";
}

// Never asks on the terminal: the password is the environment's or none.
int password_callback(char* buf, int size, int, void*) {
    const char* p = std::getenv(sign_password_variable);
    if (p == nullptr) return -1;
    const int n = static_cast<int>(std::strlen(p));
    if (n > size) return -1;
    std::memcpy(buf, p, static_cast<std::size_t>(n));
    return n;
}

Owned<X509> read_certificate(const std::string& bytes) {
    Owned<BIO> in = memory(bytes);
    Owned<X509> cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    }
    return cert;
}

Owned<EVP_PKEY> read_key(const std::string& bytes) {
    Owned<BIO> in = memory(bytes);
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(in.get(), nullptr, password_callback, nullptr));
    if (!key) {
        Owned<BIO> der = memory(bytes);
        key.reset(d2i_PrivateKey_bio(der.get(), nullptr));
    }
    return key;
}

bool sign(const std::string& content, const MakerKey& maker, std::string& der, std::string& error) {
    Owned<X509> cert;
    Owned<EVP_PKEY> key;
    if (!maker.pkcs12.empty()) {
        Owned<BIO> in = memory(maker.pkcs12);
        Owned<PKCS12> p12(d2i_PKCS12_bio(in.get(), nullptr));
        if (!p12) {
            error = "die PKCS#12-Datei lässt sich nicht lesen";
            return false;
        }
        EVP_PKEY* k = nullptr;
        X509* c = nullptr;
        STACK_OF(X509)* chain = nullptr;
        if (PKCS12_parse(p12.get(), password(), &k, &c, &chain) != 1) {
            error = "die PKCS#12-Datei lässt sich nicht öffnen (Kennwort in " + std::string(sign_password_variable) + "?)";
            return false;
        }
        Owned<STACK_OF(X509)> drop(chain);
        cert.reset(c);
        key.reset(k);
    } else {
        cert = read_certificate(maker.certificate);
        if (!cert) {
            error = "das Zertifikat lässt sich nicht lesen";
            return false;
        }
        key = read_key(maker.key);
        if (!key) {
            error = "der Schlüssel lässt sich nicht lesen (Kennwort in " + std::string(sign_password_variable) + "?)";
            return false;
        }
    }
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        error = "Schlüssel und Zertifikat gehören nicht zusammen";
        return false;
    }
    constexpr unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
    Owned<CMS_ContentInfo> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    Owned<BIO> data = memory(content);
    if (!cms || CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha256(), flags) == nullptr ||
        CMS_final(cms.get(), data.get(), nullptr, flags) != 1) {
        error = "die Signatur lässt sich nicht bilden";
        return false;
    }
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) {
        error = "die Signatur lässt sich nicht schreiben";
        return false;
    }
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out.get(), &bytes);
    der.assign(bytes, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

bool sign_detached(const std::string& content, const MakerKey& maker, std::string& der, std::string& error) {
    der.clear();
    error.clear();
    const bool ok = sign(content, maker, der, error);
    ERR_clear_error();
    return ok;
}

#endif

std::string signature_line(const package::SealSignature& s, bool expected_given, bool& fault) {
    const std::string seal(package::seal_file), signature(package::signature_file);
    const auto step = [](platform::Result code) {
        return "  [Schritt " + std::to_string(package::step::damaged_medium) + ", Fehler " + std::to_string(code) + "]";
    };
    fault = true;
    switch (s.state) {
        case package::SignatureState::no_seal:
            fault = expected_given;
            return expected_given ? seal + ": fehlt; eine Installation mit Herstellerzertifikat lehnt das Medium ab" +
                                        step(platform::code::file_not_found)
                                  : std::string();
        case package::SignatureState::unsigned_seal:
            fault = expected_given;
            return expected_given
                       ? signature + ": fehlt; eine Installation mit Herstellerzertifikat lehnt das Medium ab" +
                             step(platform::code::file_not_found)
                       : "Keine Signatur " + signature +
                             ": nur eine Installation ohne Herstellerzertifikat (Entwickler-Build) nimmt das Medium";
        case package::SignatureState::good:
            fault = false;
            return "Signatur " + signature + " in Ordnung: unterschrieben von " +
                   (s.signer.empty() ? std::string("(ohne Namen)") : s.signer) +
                   (expected_given ? " mit dem Schlüssel des Herstellerzertifikats" : "");
        case package::SignatureState::damaged:
            return signature + ": ist keine Signatur mit genau einem Unterzeichner" +
                   step(s.code != platform::code::ok ? s.code : package::damaged_seal);
        case package::SignatureState::changed:
            return seal + ": nach dem Unterschreiben verändert, die Signatur passt nicht" + step(package::contents_differ);
        case package::SignatureState::other_signer:
            return signature + ": von einem anderen Schlüssel unterschrieben (" + s.signer + ")" +
                   step(package::foreign_signature);
    }
    return {};
}

}  // namespace tools
