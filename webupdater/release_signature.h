// Checks of a stored installer against its release description: the MD5 digest every
// description carries, the SHA-256 digest when it carries one, and, in an updater built with
// the maker's public key, the maker's Ed25519 signature over the installer's SHA-256 digest,
// size and file name and the release's product and build, then whether that product is the one
// this updater was started for and that build is above the one installed. The maker's release
// tool builds the signed message with the same function.
#pragma once

#include "release_fetch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the updater measured of the installer it is about to run.
struct installer_facts {
    std::wstring md5_hex;
    std::wstring sha256_hex;
    long long size = 0;
};

// What this updater requires of a release beyond its bytes.
struct release_requirements {
    // The base64 public key built into the program; empty means no signature is required, and
    // then nothing below is checked either: unsigned fields prove nothing.
    std::string update_key;
    // The product key the updater was started for ("-p"); empty accepts a release for any product.
    std::wstring product;
    // The build installed now ("--installed-build"); none accepts any build.
    std::optional<long long> installed_build;
};

enum class installer_check {
    passed,
    md5_mismatch,        // "signature" is not the MD5 of the file
    sha256_mismatch,     // "sha256" is present and is not the SHA-256 of the file
    key_unusable,        // the built-in key is not the base64 of 32 bytes
    signature_missing,   // a key is built in and the description has no "ed25519_v2"
    signature_malformed, // "ed25519_v2" is not the base64 of 64 bytes
    signature_wrong,     // the signature does not verify for this file, product and build
    wrong_product,       // signed for another product than the one the updater was started for
    build_not_newer,     // signed for a build that is not above the installed one
};

// Length in bytes of an Ed25519 public key and of a signature.
constexpr std::size_t ed25519_key_size = 32;
constexpr std::size_t ed25519_signature_size = 64;

// What one signature vouches for.
struct signed_release {
    std::wstring product;
    long long build = 0;
    std::wstring sha256_hex;
    long long size = 0;
    std::wstring filename;
};

// The bytes the maker signs for one release, or none when they cannot be formed (a product or
// file name that is empty or not printable ASCII, a build below 1, a digest that is not 64
// lower-case hexadecimal digits, a negative size). The exact form is written beside the definition.
std::optional<std::string> signed_release_message(const signed_release& release);

// Runs the checks in the order above and gives the first that fails. Without an update key only
// the digests are compared (an "ed25519" or "ed25519_v2" field is then not looked at).
installer_check check_installer(const release_fields& release, const installer_facts& facts,
                                const release_requirements& requirements);

// One line for the log naming the check that failed.
std::wstring describe_installer_check(installer_check check);
// The same, with the values that decided a refusal of the product or the build.
std::wstring describe_refusal(installer_check check, const release_fields& release,
                              const release_requirements& requirements);

// Standard base64 (RFC 4648, with padding) of exactly `length` bytes, in its one canonical
// spelling: no blanks or line breaks, the padding it needs and nothing after it. False otherwise.
bool decode_base64(const std::string& text, std::size_t length, std::vector<unsigned char>& bytes);
std::string encode_base64(const unsigned char* bytes, std::size_t length);

// True when `signature` is a valid Ed25519 signature of `message` under the raw `public_key`.
bool verify_ed25519(const std::vector<unsigned char>& public_key, const std::string& message,
                    const std::vector<unsigned char>& signature);

} // namespace engine
