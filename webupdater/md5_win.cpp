// Digests through Windows' CNG (BCrypt): one algorithm provider per digest, opened once for the
// process, and a hash object per digest in progress.
#include "md5.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

namespace engine {

namespace {

// The providers live as long as the process; null when CNG has none, and then every digest is
// empty and matches nothing.
BCRYPT_ALG_HANDLE provider(digest_algorithm algorithm) {
    const auto open = [](const wchar_t* name) {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0)) ? handle : nullptr;
    };
    static const BCRYPT_ALG_HANDLE md5 = open(BCRYPT_MD5_ALGORITHM);
    static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
    return algorithm == digest_algorithm::md5 ? md5 : sha256;
}

} // namespace

struct hex_digest::state {
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
};

hex_digest::hex_digest(digest_algorithm algorithm) {
    const BCRYPT_ALG_HANDLE algorithm_handle = provider(algorithm);
    if (algorithm_handle == nullptr)
        return;
    auto* made = new state;
    DWORD got = 0;
    // CNG keeps the hash object's memory itself when none is given (Windows 7 and later).
    if (BCRYPT_SUCCESS(BCryptGetProperty(algorithm_handle, BCRYPT_HASH_LENGTH,
                                         reinterpret_cast<PUCHAR>(&made->length), sizeof made->length, &got,
                                         0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm_handle, &made->hash, nullptr, 0, nullptr, 0, 0))) {
        state_ = made;
        return;
    }
    delete made;
}

hex_digest::~hex_digest() {
    if (state_ != nullptr)
        BCryptDestroyHash(state_->hash);
    delete state_;
}

void hex_digest::add(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    while (state_ != nullptr && count > 0) {
        const ULONG piece = count > (1u << 30) ? (1u << 30) : static_cast<ULONG>(count);
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, const_cast<PUCHAR>(from), piece, 0))) {
            BCryptDestroyHash(state_->hash);
            delete state_;
            state_ = nullptr;
            return;
        }
        from += piece;
        count -= piece;
    }
}

std::wstring hex_digest::finish_hex() {
    if (state_ == nullptr)
        return {};
    std::vector<unsigned char> digest(state_->length);
    // A digest that could not be made is empty, and so never equals a published one.
    const bool finished =
        !digest.empty() && BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest.data(), state_->length, 0));
    BCryptDestroyHash(state_->hash);
    delete state_;
    state_ = nullptr;
    return finished ? lower_hex(digest.data(), digest.size()) : std::wstring();
}

} // namespace engine
