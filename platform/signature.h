// Detached CMS signatures (PKCS#7 SignedData without its content), checked
// by the operating system's own cryptography: crypt32 on Windows, OpenSSL's
// libcrypto elsewhere. Only the signature itself is judged, never a chain of
// trust: a caller that knows whose signature it wants compares the signer's
// public key with that of the certificate it carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class SignatureState {
    good,           // signed over exactly these bytes (by the expected key, when one was given)
    damaged,        // not a detached SignedData with exactly one signer
    mismatch,       // the signature does not fit these bytes: they changed after signing
    other_signer,   // a sound signature, but by another key than the expected one
    bad_expected,   // the expected certificate itself cannot be read
};

// A signature is a few kilobytes; anything longer is not one.
inline constexpr std::uint64_t max_signature_bytes = 65536;

// Checks `signature` (DER) over `content`. `expected` is the certificate
// (PEM or DER) whose key must have signed; empty checks the signature with
// the signer's own certificate only. `signer` receives the signer's common
// name (UTF-8) whenever the signature itself is sound.
SignatureState verify_detached_signature(std::string_view content, std::string_view signature,
                                         std::string_view expected, std::string& signer);

// True when `certificate` (PEM or DER) is one X.509 certificate.
bool certificate_readable(std::string_view certificate);
// Its subject's common name (UTF-8); empty when it has none or is unreadable.
std::string certificate_name(std::string_view certificate);

}  // namespace platform
