// The signing key on Windows, through libgcrypt (the library the updater verifies with there):
// the key is its 32-byte private seed, read from the PKCS#8 PEM file that OpenSSL writes on
// Linux; signatures are pure Ed25519 (RFC 8032), the message hashed inside with SHA-512.
#include "release_signing.h"

#include "release_signature.h"

#include <gcrypt.h>
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t seed_size = 32;
// The DER of a PKCS#8 Ed25519 private key before its seed (RFC 8410): every such file has it.
constexpr unsigned char pkcs8_prefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                          0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

bool gcrypt_ready() {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
        return true;
    if (gcry_check_version(GCRYPT_VERSION) == nullptr)
        return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
}

struct sexp {
    gcry_sexp_t value = nullptr;
    ~sexp() { gcry_sexp_release(value); }
};

// The bytes of the one value under `token` in `list`, when it has `size` of them.
bool token_bytes(gcry_sexp_t list, const char* token, std::size_t size, unsigned char* out) {
    sexp found;
    found.value = gcry_sexp_find_token(list, token, 0);
    std::size_t length = 0;
    const char* data = found.value != nullptr ? gcry_sexp_nth_data(found.value, 1, &length) : nullptr;
    if (data == nullptr || length != size)
        return false;
    std::copy(data, data + size, out);
    return true;
}

} // namespace

struct signing_key::material {
    std::array<unsigned char, seed_size> seed{};
    ~material() { std::fill(seed.begin(), seed.end(), 0); }
};

signing_key::signing_key() = default;
signing_key::~signing_key() = default;
signing_key::signing_key(signing_key&&) noexcept = default;
signing_key& signing_key::operator=(signing_key&&) noexcept = default;

std::optional<signing_key> signing_key::generate() {
    if (!gcrypt_ready())
        return std::nullopt;
    signing_key key;
    key.key_ = std::make_unique<material>();
    gcry_randomize(key.key_->seed.data(), seed_size, GCRY_VERY_STRONG_RANDOM);
    return key;
}

std::optional<signing_key> signing_key::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string begin = "-----BEGIN PRIVATE KEY-----", end = "-----END PRIVATE KEY-----";
    const auto from = text.find(begin);
    const auto to = from == std::string::npos ? std::string::npos : text.find(end, from);
    std::string body;
    if (to != std::string::npos) {
        for (std::size_t i = from + begin.size(); i < to; ++i) {
            if (text[i] != '\n' && text[i] != '\r')
                body += text[i];
        }
    }
    std::vector<unsigned char> der;
    if (!decode_base64(body, sizeof pkcs8_prefix + seed_size, der) ||
        !std::equal(std::begin(pkcs8_prefix), std::end(pkcs8_prefix), der.begin())) {
        error = path + ": not an Ed25519 private key in PEM";
        return std::nullopt;
    }
    signing_key key;
    key.key_ = std::make_unique<material>();
    std::copy(der.end() - seed_size, der.end(), key.key_->seed.begin());
    std::fill(der.begin(), der.end(), 0);
    return key;
}

bool signing_key::save(const std::string& path, std::string& error) const {
    if (key_ == nullptr) {
        error = path + ": no key to write";
        return false;
    }
    std::vector<unsigned char> der(std::begin(pkcs8_prefix), std::end(pkcs8_prefix));
    der.insert(der.end(), key_->seed.begin(), key_->seed.end());
    std::string body = encode_base64(der.data(), der.size());
    std::fill(der.begin(), der.end(), 0);
    std::string text = "-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n";
    std::fill(body.begin(), body.end(), '\0');
    // Full access for the file's owner alone, inheriting nothing from the folder.
    PSECURITY_DESCRIPTOR owner_only = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &owner_only, nullptr)) {
        error = path + ": cannot make the file's access rights";
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, owner_only, FALSE};
    // The narrow path in the system's code page, as the key is read back (load).
    const std::wstring wide_path = std::filesystem::path(path).wstring();
    const HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(owner_only);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + (GetLastError() == ERROR_FILE_EXISTS ? ": already exists" : ": cannot be created");
        std::fill(text.begin(), text.end(), '\0');
        return false;
    }
    DWORD written = 0;
    const bool wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size() && FlushFileBuffers(file);
    std::fill(text.begin(), text.end(), '\0');
    CloseHandle(file);
    if (!wrote) {
        DeleteFileW(wide_path.c_str());
        error = path + ": cannot write";
        return false;
    }
    return true;
}

std::string signing_key::public_base64() const {
    sexp key;
    gcry_ctx_t context = nullptr;
    if (key_ == nullptr || !gcrypt_ready() ||
        gcry_sexp_build(&key.value, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                        static_cast<int>(seed_size), key_->seed.data()) != 0 ||
        gcry_mpi_ec_new(&context, key.value, nullptr) != 0)
        return {};
    // The public point in its 32-byte Ed25519 encoding, computed from the seed.
    gcry_mpi_t point = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
    std::string result;
    unsigned int bits = 0;
    const void* bytes = point != nullptr ? gcry_mpi_get_opaque(point, &bits) : nullptr;
    if (bytes != nullptr && bits == ed25519_key_size * 8)
        result = encode_base64(static_cast<const unsigned char*>(bytes), ed25519_key_size);
    gcry_mpi_release(point);
    gcry_ctx_release(context);
    return result;
}

std::string signing_key::sign_base64(const std::string& message) const {
    sexp key, data, signature;
    if (key_ == nullptr || !gcrypt_ready() ||
        gcry_sexp_build(&key.value, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                        static_cast<int>(seed_size), key_->seed.data()) != 0 ||
        gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0 ||
        gcry_pk_sign(&signature.value, data.value, key.value) != 0)
        return {};
    unsigned char raw[ed25519_signature_size];
    const std::size_t half = ed25519_signature_size / 2;
    if (!token_bytes(signature.value, "r", half, raw) || !token_bytes(signature.value, "s", half, raw + half))
        return {};
    return encode_base64(raw, sizeof raw);
}

} // namespace engine
