// SHA-256 through OpenSSL's EVP interface.
#ifndef _WIN32

#include <openssl/evp.h>

#include "platform/sha256.h"

namespace platform {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = nullptr;
    bool good = false;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    impl_->good = impl_->ctx != nullptr && EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(impl_->ctx); }

bool Sha256::update(const void* bytes, std::size_t count) {
    if (impl_->good && count > 0) impl_->good = EVP_DigestUpdate(impl_->ctx, bytes, count) == 1;
    return impl_->good;
}

bool Sha256::finish(Sha256Digest& digest) {
    unsigned int length = 0;
    if (impl_->good) impl_->good = EVP_DigestFinal_ex(impl_->ctx, digest.data(), &length) == 1 && length == digest.size();
    const bool ok = impl_->good;
    impl_->good = false;
    return ok;
}

}  // namespace platform

#endif
