// The maker's detached signature of a medium's checksum file, made with
// the maker's key. The key's password comes only from the environment
// variable KORVELT_SIGN_PASSWORD, never from a command line.
#pragma once

#include <string>

#include "setup/package/medium_seal.h"

namespace tools {

inline constexpr const char* sign_password_variable = "KORVELT_SIGN_PASSWORD";

struct MakerKey {
    std::string certificate;  // PEM or DER bytes, with the key below
    std::string key;          // PEM (encrypted or not) or DER
    std::string pkcs12;       // instead of both: a PKCS#12 file's bytes
};

// A detached CMS signature (DER, SHA-256, the signer's certificate inside)
// over `content`; false with a German reason in `error`.
bool sign_detached(const std::string& content, const MakerKey& maker, std::string& der, std::string& error);

// What verify and inspect say about a medium's signature: one line (empty
// for none); `fault` when a setup that carries the maker's certificate
// would refuse the medium for it (`expected_given`: the caller checked
// against a certificate, so a missing signature is a fault as well).
std::string signature_line(const package::SealSignature& s, bool expected_given, bool& fault);

}  // namespace tools
