// Ed25519 verification through libgcrypt (pure EdDSA, RFC 8032: the message itself goes in,
// hashed inside with SHA-512). Windows' CNG has no Ed25519.
#include "release_signature.h"

#include <gcrypt.h>

namespace engine {

namespace {

// libgcrypt must be initialised once before its first use. Only public data passes through it
// here, so it needs no secure memory.
bool gcrypt_ready() {
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

// An S-expression freed with its owner.
struct sexp {
    gcry_sexp_t value = nullptr;
    ~sexp() { gcry_sexp_release(value); }
};

} // namespace

bool verify_ed25519(const std::vector<unsigned char>& public_key, const std::string& message,
                    const std::vector<unsigned char>& signature) {
    if (public_key.size() != ed25519_key_size || signature.size() != ed25519_signature_size ||
        !gcrypt_ready())
        return false;
    const int half = static_cast<int>(ed25519_signature_size / 2);
    sexp key, sig, data;
    if (gcry_sexp_build(&key.value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(public_key.size()), public_key.data()) != 0 ||
        gcry_sexp_build(&sig.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", half, signature.data(), half,
                        signature.data() + half) != 0 ||
        gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0)
        return false;
    return gcry_pk_verify(sig.value, data.value, key.value) == 0;
}

} // namespace engine
