// Digests through OpenSSL's EVP interface.
#include "md5.h"

#include <openssl/evp.h>

namespace engine {

struct hex_digest::state {
    EVP_MD_CTX* context = nullptr;
};

// When the context cannot be made or initialised, both are freed and state_ stays null, so add
// does nothing and finish_hex returns empty.
hex_digest::hex_digest(digest_algorithm algorithm) : state_(new state{EVP_MD_CTX_new()}) {
    const EVP_MD* md = algorithm == digest_algorithm::md5 ? EVP_md5() : EVP_sha256();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, md, nullptr) != 1) {
        EVP_MD_CTX_free(state_->context);
        delete state_;
        state_ = nullptr;
    }
}

hex_digest::~hex_digest() {
    if (state_ != nullptr)
        EVP_MD_CTX_free(state_->context);
    delete state_;
}

void hex_digest::add(const void* bytes, std::size_t count) {
    // A zero count skips the call; a failed update frees the state, so the digest ends empty.
    if (state_ != nullptr && count > 0 && EVP_DigestUpdate(state_->context, bytes, count) != 1) {
        EVP_MD_CTX_free(state_->context);
        delete state_;
        state_ = nullptr;
    }
}

std::wstring hex_digest::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest that could not be made is empty, and so never equals a published one.
    const bool finished = state_ != nullptr && EVP_DigestFinal_ex(state_->context, digest, &length) == 1;
    // The context is freed whether or not finishing worked, and state_ is cleared so a second call
    // returns empty; MD5's 16 bytes make 32 digits.
    if (state_ != nullptr)
        EVP_MD_CTX_free(state_->context);
    delete state_;
    state_ = nullptr;
    return finished ? lower_hex(digest, length) : std::wstring();
}

} // namespace engine
