// Installer checks and the maker's signature. Everything cryptographic is OpenSSL's: the digests
// come from the download (md5.h) and the signature is checked with EVP_DigestVerify over an
// EVP_PKEY_ED25519 key made from the 32 raw bytes built into the program.
#include "release_signature.h"

#include <openssl/evp.h>

#include <memory>

namespace engine {

namespace {

bool is_lower_hex(const std::wstring& text, std::size_t length) {
    if (text.size() != length)
        return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return false;
    }
    return true;
}

bool is_base64_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string ascii(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Values come from XML through the configuration tree, which widens each byte; anything beyond
// ASCII cannot be a base64 signature.
bool is_ascii(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7F)
            return false;
    }
    return true;
}

} // namespace

// The signed message, byte for byte (ASCII, each line ended by one line feed, no other blank
// than the one after each label):
//
//     quarrow-release-signature-v1
//     sha256 <the installer's SHA-256, 64 lower-case hexadecimal digits>
//     size <the installer's length in bytes, decimal, no sign, no leading zeros>
//     filename <the description's "filename" value exactly, printable ASCII, not trimmed>
//
// The signature is pure Ed25519 (RFC 8032, no pre-hash) over these bytes, published as the
// base64 of its 64 bytes in the field "ed25519". The first line keeps a signature made for this
// purpose from being mistaken for one over anything else the maker signs. The updater builds
// the message from what it measured of the file, never from the description's "sha256" or
// "size", so the signature speaks for the bytes that will run.
std::optional<std::string> signed_release_message(const std::wstring& sha256_hex, long long size,
                                                  const std::wstring& filename) {
    if (!is_lower_hex(sha256_hex, 64) || size < 0 || filename.empty())
        return std::nullopt;
    for (wchar_t c : filename) {
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
    }
    return "quarrow-release-signature-v1\nsha256 " + ascii(sha256_hex) + "\nsize " + std::to_string(size) +
           "\nfilename " + ascii(filename) + "\n";
}

installer_check check_installer(const release_fields& release, const installer_facts& facts,
                                const std::string& update_key) {
    // An unreadable file has no digest, and must not pass for one with an empty field.
    if (facts.md5_hex.empty() || facts.md5_hex != release.signature)
        return installer_check::md5_mismatch;
    // Checked whenever it is published, key or not: it is a stronger digest than MD5.
    if (release.sha256 && (facts.sha256_hex.empty() || *release.sha256 != facts.sha256_hex))
        return installer_check::sha256_mismatch;
    if (update_key.empty())
        return installer_check::passed;

    std::vector<unsigned char> key;
    if (!decode_base64(update_key, ed25519_key_size, key))
        return installer_check::key_unusable;
    if (!release.ed25519)
        return installer_check::signature_missing;
    std::vector<unsigned char> signature;
    if (!is_ascii(*release.ed25519) ||
        !decode_base64(ascii(*release.ed25519), ed25519_signature_size, signature))
        return installer_check::signature_malformed;
    const std::optional<std::string> message =
        signed_release_message(facts.sha256_hex, facts.size, release.filename);
    if (!message || !verify_ed25519(key, *message, signature))
        return installer_check::signature_wrong;
    return installer_check::passed;
}

std::wstring describe_installer_check(installer_check check) {
    switch (check) {
    case installer_check::passed:
        return L"all checks passed";
    case installer_check::md5_mismatch:
        return L"the file's MD5 digest differs from the description's \"signature\"";
    case installer_check::sha256_mismatch:
        return L"the file's SHA-256 digest differs from the description's \"sha256\"";
    case installer_check::signature_missing:
        return L"the description has no \"ed25519\" signature, and this updater runs signed installers only";
    case installer_check::signature_malformed:
        return L"the description's \"ed25519\" is not the base64 of a 64-byte Ed25519 signature";
    case installer_check::signature_wrong:
        return L"the \"ed25519\" signature does not verify for this file's SHA-256 digest, size and name "
               L"under the built-in update key";
    case installer_check::key_unusable:
        return L"the built-in update key is not the base64 of a 32-byte Ed25519 public key";
    }
    return L"unknown check";
}

bool decode_base64(const std::string& text, std::size_t length, std::vector<unsigned char>& bytes) {
    const std::size_t encoded = (length + 2) / 3 * 4;
    if (text.size() != encoded || encoded == 0)
        return false;
    // EVP_DecodeBlock skips blanks and does not report padding, so the shape is checked first
    // and the bytes are then encoded again: only the canonical spelling decodes.
    const std::size_t padding = (3 - length % 3) % 3;
    for (std::size_t i = 0; i < encoded; ++i) {
        const bool pad_position = i >= encoded - padding;
        if (pad_position ? text[i] != '=' : !is_base64_character(text[i]))
            return false;
    }
    std::vector<unsigned char> decoded(encoded / 4 * 3);
    const int got = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(encoded));
    if (got != static_cast<int>(decoded.size()))
        return false;
    decoded.resize(length);
    if (encode_base64(decoded.data(), decoded.size()) != text)
        return false;
    bytes = std::move(decoded);
    return true;
}

std::string encode_base64(const unsigned char* bytes, std::size_t length) {
    std::string text((length + 2) / 3 * 4 + 1, '\0');
    const int wrote =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length));
    text.resize(wrote < 0 ? 0 : static_cast<std::size_t>(wrote));
    return text;
}

bool verify_ed25519(const std::vector<unsigned char>& public_key, const std::string& message,
                    const std::vector<unsigned char>& signature) {
    if (public_key.size() != ed25519_key_size || signature.size() != ed25519_signature_size)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context)
        return false;
    // Ed25519 hashes the message itself: no digest is named, and the whole message goes in one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

} // namespace engine
