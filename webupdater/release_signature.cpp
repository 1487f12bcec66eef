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

bool is_printable_ascii(const std::wstring& text) {
    if (text.empty())
        return false;
    for (wchar_t c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

// The signed message, byte for byte (ASCII, each line ended by one line feed, no other blank
// than the one after each label):
//
//     quarrow-release-signature-v2
//     product <the description's "product" value exactly, printable ASCII, not trimmed>
//     build <the description's "build" as the updater reads it, decimal, at least 1, no sign,
//            no leading zeros>
//     sha256 <the installer's SHA-256, 64 lower-case hexadecimal digits>
//     size <the installer's length in bytes, decimal, no sign, no leading zeros>
//     filename <the description's "filename" value exactly, printable ASCII, not trimmed>
//
// The signature is pure Ed25519 (RFC 8032, no pre-hash) over these bytes, published as the
// base64 of its 64 bytes in the field "ed25519_v2". The first line keeps a signature made for
// this purpose from being mistaken for one over anything else the maker signs, and from being
// taken for the first form ("quarrow-release-signature-v1" with the last three lines only, in
// the field "ed25519"), which said nothing of product or build: this updater never accepts that
// form, or an old release signed in it could be served to roll an installation back. The
// updater builds the message from what it measured of the file, never from the description's
// "sha256" or "size", so the signature speaks for the bytes that will run; product and build
// come from the description and are only believed once the signature holds.
std::optional<std::string> signed_release_message(const signed_release& release) {
    if (!is_printable_ascii(release.product) || release.build < 1 || !is_lower_hex(release.sha256_hex, 64) ||
        release.size < 0 || !is_printable_ascii(release.filename))
        return std::nullopt;
    return "quarrow-release-signature-v2\nproduct " + ascii(release.product) + "\nbuild " +
           std::to_string(release.build) + "\nsha256 " + ascii(release.sha256_hex) + "\nsize " +
           std::to_string(release.size) + "\nfilename " + ascii(release.filename) + "\n";
}

installer_check check_installer(const release_fields& release, const installer_facts& facts,
                                const release_requirements& requirements) {
    // An unreadable file has no digest, and must not pass for one with an empty field.
    if (facts.md5_hex.empty() || facts.md5_hex != release.signature)
        return installer_check::md5_mismatch;
    // Checked whenever it is published, key or not: it is a stronger digest than MD5.
    if (release.sha256 && (facts.sha256_hex.empty() || *release.sha256 != facts.sha256_hex))
        return installer_check::sha256_mismatch;
    if (requirements.update_key.empty())
        return installer_check::passed;

    std::vector<unsigned char> key;
    if (!decode_base64(requirements.update_key, ed25519_key_size, key))
        return installer_check::key_unusable;
    if (!release.ed25519_v2)
        return installer_check::signature_missing;
    std::vector<unsigned char> signature;
    if (!is_ascii(*release.ed25519_v2) ||
        !decode_base64(ascii(*release.ed25519_v2), ed25519_signature_size, signature))
        return installer_check::signature_malformed;
    const std::optional<std::string> message = signed_release_message(
        {release.product.value_or(L""), release.build, facts.sha256_hex, facts.size, release.filename});
    if (!message || !verify_ed25519(key, *message, signature))
        return installer_check::signature_wrong;
    // From here on product and build are the maker's word.
    if (!requirements.product.empty() && *release.product != requirements.product)
        return installer_check::wrong_product;
    if (requirements.installed_build && release.build <= *requirements.installed_build)
        return installer_check::build_not_newer;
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
        return L"the description has no \"ed25519_v2\" signature (an \"ed25519\" alone is the older form, "
               L"which covers neither product nor build), and this updater runs signed installers only";
    case installer_check::signature_malformed:
        return L"the description's \"ed25519_v2\" is not the base64 of a 64-byte Ed25519 signature";
    case installer_check::signature_wrong:
        return L"the \"ed25519_v2\" signature does not verify for this file's SHA-256 digest, size and name "
               L"and the description's product and build under the built-in update key";
    case installer_check::wrong_product:
        return L"the release is signed for another product than the one this updater was started for";
    case installer_check::build_not_newer:
        return L"the release's build is not above the installed build";
    case installer_check::key_unusable:
        return L"the built-in update key is not the base64 of a 32-byte Ed25519 public key";
    }
    return L"unknown check";
}

std::wstring describe_refusal(installer_check check, const release_fields& release,
                              const release_requirements& requirements) {
    std::wstring line = describe_installer_check(check);
    if (check == installer_check::wrong_product)
        line += L" (the release's is \"" + release.product.value_or(L"") + L"\", this updater's \"" +
                requirements.product + L"\")";
    else if (check == installer_check::build_not_newer && requirements.installed_build)
        line += L" (the release's is " + std::to_wstring(release.build) + L", the installed " +
                std::to_wstring(*requirements.installed_build) + L")";
    return line;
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
