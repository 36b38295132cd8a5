// Detached CMS signatures through OpenSSL's CMS interface.
#ifndef _WIN32

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/signature.h"

namespace platform {

namespace {

struct Free {
    void operator()(BIO* b) const { BIO_free(b); }
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
    void operator()(X509* x) const { X509_free(x); }
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

Owned<BIO> memory(std::string_view bytes) {
    return Owned<BIO>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

Owned<X509> read_certificate(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > max_signature_bytes) return nullptr;
    Owned<BIO> in = memory(bytes);
    Owned<X509> cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    }
    ERR_clear_error();
    return cert;
}

std::string common_name(X509* cert) {
    X509_NAME* name = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0) return {};
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    std::string out;
    if (n > 0) out.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return out;
}

SignatureState verify(std::string_view content, std::string_view signature, std::string_view expected,
                      std::string& signer) {
    if (signature.empty() || signature.size() > max_signature_bytes) return SignatureState::damaged;
    Owned<BIO> in = memory(signature);
    Owned<CMS_ContentInfo> cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
        return SignatureState::damaged;
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) != 1) return SignatureState::damaged;

    // The signer's own certificate from the message; whose it is comes next.
    Owned<BIO> data = memory(content);
    if (!data || CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return SignatureState::mismatch;
    Owned<STACK_OF(X509)> signers(CMS_get0_signers(cms.get()));
    X509* cert = signers && sk_X509_num(signers.get()) == 1 ? sk_X509_value(signers.get(), 0) : nullptr;
    if (cert == nullptr) return SignatureState::damaged;
    signer = common_name(cert);
    if (expected.empty()) return SignatureState::good;
    Owned<X509> maker = read_certificate(expected);
    if (!maker) return SignatureState::bad_expected;
    EVP_PKEY* theirs = X509_get0_pubkey(cert);
    EVP_PKEY* ours = X509_get0_pubkey(maker.get());
    return theirs != nullptr && ours != nullptr && EVP_PKEY_eq(theirs, ours) == 1 ? SignatureState::good
                                                                                   : SignatureState::other_signer;
}

}  // namespace

SignatureState verify_detached_signature(std::string_view content, std::string_view signature,
                                         std::string_view expected, std::string& signer) {
    signer.clear();
    const SignatureState state = verify(content, signature, expected, signer);
    // OpenSSL keeps its complaints per thread; none of them is ours to keep.
    ERR_clear_error();
    return state;
}

bool certificate_readable(std::string_view certificate) { return read_certificate(certificate) != nullptr; }

std::string certificate_name(std::string_view certificate) {
    Owned<X509> cert = read_certificate(certificate);
    return cert ? common_name(cert.get()) : std::string();
}

}  // namespace platform

#endif
