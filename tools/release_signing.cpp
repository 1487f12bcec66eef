// Key pairs and signatures through OpenSSL 3: EVP_PKEY_ED25519 keys, PKCS#8 PEM files and
// EVP_DigestSign (pure Ed25519, no digest named).
#include "release_signing.h"

#include "release_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace engine {

signing_key::signing_key() = default;

signing_key::~signing_key() {
    EVP_PKEY_free(key_);
}

signing_key::signing_key(signing_key&& other) noexcept : key_(other.key_) {
    other.key_ = nullptr;
}

signing_key& signing_key::operator=(signing_key&& other) noexcept {
    if (this != &other) {
        EVP_PKEY_free(key_);
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

std::optional<signing_key> signing_key::generate() {
    signing_key key;
    key.key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key.key_ == nullptr)
        return std::nullopt;
    return key;
}

std::optional<signing_key> signing_key::load(const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    signing_key key;
    key.key_ = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (key.key_ == nullptr || EVP_PKEY_get_id(key.key_) != EVP_PKEY_ED25519) {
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
    const bool wrote = PEM_write_PrivateKey(file, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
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
    if (key_ == nullptr || EVP_PKEY_get_raw_public_key(key_, raw, &length) != 1 || length != sizeof raw)
        return {};
    return encode_base64(raw, length);
}

std::string signing_key::sign_base64(const std::string& message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (key_ == nullptr || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_) != 1)
        return {};
    unsigned char signature[ed25519_signature_size];
    size_t length = sizeof signature;
    if (EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != sizeof signature)
        return {};
    return encode_base64(signature, length);
}

namespace {

std::string attribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> first_form_release_message(const std::wstring& sha256_hex, long long size,
                                                      const std::wstring& filename) {
    // The current form's rules for these three values are the same, so its builder checks them.
    if (!signed_release_message({L"x", 1, sha256_hex, size, filename}))
        return std::nullopt;
    return "quarrow-release-signature-v1\nsha256 " + std::string(sha256_hex.begin(), sha256_hex.end()) +
           "\nsize " + std::to_string(size) + "\nfilename " + std::string(filename.begin(), filename.end()) +
           "\n";
}

std::string release_description_xml(const release_description& release) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"build", &release.build},
        {"version", &release.version},
        {"date", &release.date},
        {"download_link", &release.download_link},
        {"size", &release.size},
        {"filename", &release.filename},
        {"signature", &release.signature},
        {"pad_file", &release.pad_file},
        {"description", &release.description},
        {"sha256", &release.sha256},
        {"ed25519", &release.ed25519},
        {"product", &release.product},
        {"ed25519_v2", &release.ed25519_v2},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quarrow>\n    <release>\n";
    for (const auto& [name, value] : fields)
        xml += std::string("        <") + name + " value=\"" + attribute(*value) + "\"/>\n";
    return xml + "    </release>\n</quarrow>\n";
}

} // namespace engine
