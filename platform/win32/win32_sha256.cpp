// SHA-256 through the system's CNG provider (bcrypt.dll).
#ifdef _WIN32

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>

#include "platform/sha256.h"

namespace platform {

struct Sha256::Impl {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool good = false;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    impl_->good = BCryptOpenAlgorithmProvider(&impl_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
                  BCryptCreateHash(impl_->alg, &impl_->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

Sha256::~Sha256() {
    if (impl_->hash) BCryptDestroyHash(impl_->hash);
    if (impl_->alg) BCryptCloseAlgorithmProvider(impl_->alg, 0);
}

bool Sha256::update(const void* bytes, std::size_t count) {
    auto* p = static_cast<PUCHAR>(const_cast<void*>(bytes));
    while (impl_->good && count > 0) {
        const ULONG piece = count > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max()
                                                                       : static_cast<ULONG>(count);
        impl_->good = BCryptHashData(impl_->hash, p, piece, 0) >= 0;
        p += piece;
        count -= piece;
    }
    return impl_->good;
}

bool Sha256::finish(Sha256Digest& digest) {
    if (impl_->good)
        impl_->good = BCryptFinishHash(impl_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
    const bool ok = impl_->good;
    impl_->good = false;
    return ok;
}

}  // namespace platform

#endif
