// The signing key on Linux, through OpenSSL 3: EVP_PKEY_ED25519 keys, PKCS#8 PEM files and
// EVP_DigestSign (pure Ed25519, no digest named).
#include "release_signing.h"

#include "release_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace engine {

struct signing_key::material {
    explicit material(EVP_PKEY* key) : pkey(key) {}
    ~material() { EVP_PKEY_free(pkey); }
    material(const material&) = delete;
    material& operator=(const material&) = delete;
    EVP_PKEY* pkey;
};

signing_key::signing_key() = default;
signing_key::~signing_key() = default;
signing_key::signing_key(signing_key&&) noexcept = default;
signing_key& signing_key::operator=(signing_key&&) noexcept = default;

std::optional<signing_key> signing_key::generate() {
    EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (made == nullptr)
        return std::nullopt;
    signing_key key;
    key.key_ = std::make_unique<material>(made);
    return key;
}

std::optional<signing_key> signing_key::load(const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    signing_key key;
    key.key_ = std::make_unique<material>(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (key.key_->pkey == nullptr || EVP_PKEY_get_id(key.key_->pkey) != EVP_PKEY_ED25519) {
        error = path + ": not an Ed25519 private key in PEM";
        return std::nullopt;
    }
    return key;
}

bool signing_key::save(const std::string& path, std::string& error) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(path.c_str());
        error = path + ": cannot write";
        return false;
    }
    const bool wrote =
        key_ != nullptr && PEM_write_PrivateKey(file, key_->pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !closed) {
        unlink(path.c_str());
        error = path + ": cannot write";
        return false;
    }
    return true;
}

std::string signing_key::public_base64() const {
    unsigned char raw[ed25519_key_size];
    size_t length = sizeof raw;
    if (key_ == nullptr || EVP_PKEY_get_raw_public_key(key_->pkey, raw, &length) != 1 || length != sizeof raw)
        return {};
    return encode_base64(raw, length);
}

std::string signing_key::sign_base64(const std::string& message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (key_ == nullptr || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey) != 1)
        return {};
    unsigned char signature[ed25519_signature_size];
    size_t length = sizeof signature;
    if (EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != sizeof signature)
        return {};
    return encode_base64(signature, length);
}

} // namespace engine
