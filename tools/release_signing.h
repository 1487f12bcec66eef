// The maker's side of signed updates: the Ed25519 key pair, the signature over an installer and
// the release description that carries it. Used by make_release and by the updater's tests, over
// the same signed message the updater checks (release_signature.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace engine {

class signing_key {
  public:
    signing_key();
    ~signing_key();
    signing_key(signing_key&&) noexcept;
    signing_key& operator=(signing_key&&) noexcept;

    // A new random key pair.
    static std::optional<signing_key> generate();
    // The private key from a PEM file (PKCS#8, as `save` writes it); none when the file cannot be
    // read or holds no Ed25519 private key. `error` says why.
    static std::optional<signing_key> load(const std::string& path, std::string& error);
    // Writes the private key as PEM into a new file readable by the user alone. An existing file
    // is never replaced: a signing key that is overwritten is lost for good.
    bool save(const std::string& path, std::string& error) const;

    // Base64 of the 32 raw bytes of the public half: the value of QUARROW_UPDATE_KEY.
    std::string public_base64() const;
    // Base64 of the 64-byte Ed25519 signature of `message`; empty on failure.
    std::string sign_base64(const std::string& message) const;

  private:
    struct material; // the platform's key: OpenSSL's, or the private seed for libgcrypt
    std::unique_ptr<material> key_;
};

// Every field of a release description, as text.
struct release_description {
    std::string build, version, date, download_link, size, filename, signature, pad_file, description;
    std::string sha256, ed25519, product, ed25519_v2;
};

// The message of the first signature form, which updaters built before the signature covered
// product and build check in "ed25519" (none when it cannot be formed):
//
//     quarrow-release-signature-v1
//     sha256 <64 lower-case hexadecimal digits>
//     size <decimal>
//     filename <printable ASCII>
//
// Published beside the current form so that those updaters can still take a new release;
// current updaters never accept it (release_signature.cpp says why).
std::optional<std::string> first_form_release_message(const std::wstring& sha256_hex, long long size,
                                                      const std::wstring& filename);

// The XML document for `release`, values escaped for attributes.
std::string release_description_xml(const release_description& release);

} // namespace engine
