// Detached CMS signatures through crypt32, the system's own message calls.
#ifdef _WIN32

#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "platform/sha256.h"
#include "platform/signature.h"

namespace platform {

namespace {

constexpr DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct Certificate {
    PCCERT_CONTEXT context = nullptr;
    Certificate() = default;
    explicit Certificate(PCCERT_CONTEXT c) : context(c) {}
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
    ~Certificate() {
        if (context != nullptr) CertFreeCertificateContext(context);
    }
};

// PEM (with its BEGIN line) or DER.
PCCERT_CONTEXT read_certificate(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > max_signature_bytes) return nullptr;
    std::vector<BYTE> der;
    DWORD size = 0;
    if (CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                             &size, nullptr, nullptr) &&
        size > 0) {
        der.resize(size);
        if (!CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER,
                                  der.data(), &size, nullptr, nullptr))
            der.clear();
        der.resize(size);
    }
    if (der.empty()) der.assign(bytes.begin(), bytes.end());
    return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
}

std::string common_name(PCCERT_CONTEXT cert) {
    wchar_t name[256] = {};
    const DWORD n = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name, 256);
    if (n <= 1) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(bytes) - 1);
    return out;
}

// The content's digest that the signer signed (the messageDigest attribute)
// against the content's own SHA-256. The system call checks the signature
// over the signed attributes; not every implementation of it also holds
// that digest against the detached content, so it is held here. True for a
// signature without signed attributes: there the signature covers the
// content's digest itself.
bool signed_digest_matches(const BYTE* blob, DWORD blob_size, std::string_view content) {
    HCRYPTMSG msg = CryptMsgOpenToDecode(encoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr);
    if (msg == nullptr) return false;
    bool ok = false;
    DWORD size = 0;
    if (CryptMsgUpdate(msg, blob, blob_size, TRUE) && CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) &&
        size > 0) {
        std::vector<BYTE> buffer(size);
        if (CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
            if (info->AuthAttrs.cAttr == 0) {
                ok = true;
            } else if (info->HashAlgorithm.pszObjId != nullptr &&
                       std::strcmp(info->HashAlgorithm.pszObjId, szOID_NIST_sha256) == 0) {
                for (DWORD i = 0; i < info->AuthAttrs.cAttr; ++i) {
                    const CRYPT_ATTRIBUTE& a = info->AuthAttrs.rgAttr[i];
                    if (a.pszObjId == nullptr || std::strcmp(a.pszObjId, szOID_RSA_messageDigest) != 0) continue;
                    if (a.cValue != 1) break;
                    CRYPT_DATA_BLOB* digest = nullptr;
                    DWORD digest_size = 0;
                    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_OCTET_STRING, a.rgValue[0].pbData, a.rgValue[0].cbData,
                                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &digest, &digest_size))
                        break;
                    Sha256 hash;
                    Sha256Digest ours{};
                    ok = hash.update(content.data(), content.size()) && hash.finish(ours) &&
                         digest->cbData == ours.size() && std::memcmp(digest->pbData, ours.data(), ours.size()) == 0;
                    LocalFree(digest);
                    break;
                }
            }
        }
    }
    CryptMsgClose(msg);
    return ok;
}

}  // namespace

SignatureState verify_detached_signature(std::string_view content, std::string_view signature,
                                         std::string_view expected, std::string& signer) {
    signer.clear();
    if (signature.empty() || signature.size() > max_signature_bytes) return SignatureState::damaged;
    const auto* blob = reinterpret_cast<const BYTE*>(signature.data());
    const DWORD blob_size = static_cast<DWORD>(signature.size());
    if (CryptGetMessageSignerCount(encoding, blob, blob_size) != 1) return SignatureState::damaged;

    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = encoding;
    // The signer's own certificate from the message (the default lookup);
    // whose it is comes next. The call judges no trust.
    const BYTE* parts[1] = {reinterpret_cast<const BYTE*>(content.data())};
    DWORD part_sizes[1] = {static_cast<DWORD>(content.size())};
    PCCERT_CONTEXT signer_context = nullptr;
    if (!CryptVerifyDetachedMessageSignature(&para, 0, blob, blob_size, 1, parts, part_sizes, &signer_context)) {
        if (signer_context != nullptr) CertFreeCertificateContext(signer_context);
        const DWORD error = GetLastError();
        // A message that is no detached SignedData at all.
        if (error == static_cast<DWORD>(CRYPT_E_ASN1_BADTAG) || error == static_cast<DWORD>(CRYPT_E_UNEXPECTED_MSG_TYPE) ||
            error == static_cast<DWORD>(CRYPT_E_INVALID_MSG_TYPE))
            return SignatureState::damaged;
        return SignatureState::mismatch;
    }
    Certificate theirs(signer_context);
    if (theirs.context == nullptr) return SignatureState::damaged;
    if (!signed_digest_matches(blob, blob_size, content)) return SignatureState::mismatch;
    signer = common_name(theirs.context);
    if (expected.empty()) return SignatureState::good;
    Certificate ours(read_certificate(expected));
    if (ours.context == nullptr) return SignatureState::bad_expected;
    return CertComparePublicKeyInfo(X509_ASN_ENCODING, &theirs.context->pCertInfo->SubjectPublicKeyInfo,
                                    &ours.context->pCertInfo->SubjectPublicKeyInfo)
               ? SignatureState::good
               : SignatureState::other_signer;
}

bool certificate_readable(std::string_view certificate) {
    Certificate c(read_certificate(certificate));
    return c.context != nullptr;
}

std::string certificate_name(std::string_view certificate) {
    Certificate c(read_certificate(certificate));
    return c.context != nullptr ? common_name(c.context) : std::string();
}

}  // namespace platform

#endif
