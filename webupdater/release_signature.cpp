// Installer checks and the maker's signature. Nothing cryptographic is done here: the digests
// come from the download (md5.h), and verify_ed25519 is the platform's (OpenSSL on Linux in
// release_signature_posix.cpp, libgcrypt on Windows in release_signature_win.cpp).
#include "release_signature.h"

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

const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a base64 character stands for, or -1.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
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
    // The shape is checked first, then the bytes are encoded again: only the canonical spelling
    // (no blanks, the padding it needs, zero bits where the last character has bits to spare)
    // decodes.
    const std::size_t padding = (3 - length % 3) % 3;
    std::vector<unsigned char> decoded;
    decoded.reserve(encoded / 4 * 3);
    for (std::size_t i = 0; i < encoded; i += 4) {
        unsigned long group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const bool pad_position = i + k >= encoded - padding;
            const int value = pad_position ? (text[i + k] == '=' ? 0 : -1) : base64_value(text[i + k]);
            if (value < 0)
                return false;
            group = (group << 6) | static_cast<unsigned long>(value);
        }
        decoded.push_back(static_cast<unsigned char>(group >> 16));
        decoded.push_back(static_cast<unsigned char>(group >> 8));
        decoded.push_back(static_cast<unsigned char>(group));
    }
    decoded.resize(length);
    if (encode_base64(decoded.data(), decoded.size()) != text)
        return false;
    bytes = std::move(decoded);
    return true;
}

std::string encode_base64(const unsigned char* bytes, std::size_t length) {
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        const unsigned long group = (static_cast<unsigned long>(bytes[i]) << 16) |
                                    (left > 1 ? static_cast<unsigned long>(bytes[i + 1]) << 8 : 0) |
                                    (left > 2 ? static_cast<unsigned long>(bytes[i + 2]) : 0);
        text += base64_alphabet[(group >> 18) & 0x3F];
        text += base64_alphabet[(group >> 12) & 0x3F];
        text += left > 1 ? base64_alphabet[(group >> 6) & 0x3F] : '=';
        text += left > 2 ? base64_alphabet[group & 0x3F] : '=';
    }
    return text;
}

} // namespace engine
