// verify_ed25519 on RFC 8032's test vectors (section 7.1), and on the same signatures with one
// bit changed anywhere that matters: the platform's library (OpenSSL on Linux, libgcrypt on
// Windows) must accept the first and refuse every other.
#include "release_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the text two characters at a time as one base-16 byte; the loop needs i + 1 < size, so a
// lone trailing character would be dropped, and each vector here has an even count of digits so
// nothing is lost.
std::vector<unsigned char> from_hex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One test case: the public key, the message as text, the signature, and a name used only in
// failure traces.
struct Vector {
    const char* name;
    std::vector<unsigned char> key;
    std::string message;
    std::vector<unsigned char> signature;
};

// Builds fresh copies on every call, so the tamper test can loop over them again inside its own
// loop to find the other vector's key.
std::vector<Vector> rfc8032_vectors() {
    return {
        {"TEST 1 (empty message)",
         from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
         from_hex(
             "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
             "46bd25bf5f0595bbe24655141438e7a100b")},
        {"TEST 2 (one byte)", from_hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
         "\x72",
         from_hex(
             "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8"
             "c387b2eaeb4302aeeb00d291612bb0c00")},
    };
}

// The size checks come first and stop the test, so a mistyped hex string shows up as a wrong
// length rather than as a refused signature.
TEST(Ed25519, AcceptsTheRfc8032Signatures) {
    for (const Vector& v : rfc8032_vectors()) {
        SCOPED_TRACE(v.name);
        ASSERT_EQ(v.key.size(), engine::ed25519_key_size);
        ASSERT_EQ(v.signature.size(), engine::ed25519_signature_size);
        EXPECT_TRUE(engine::verify_ed25519(v.key, v.message, v.signature));
    }
}

// For each vector, builds a list of altered inputs that must all be refused; c.what in the failure
// message names the change that got through.
TEST(Ed25519, RefusesATamperedMessageSignatureOrKey) {
    for (const Vector& v : rfc8032_vectors()) {
        SCOPED_TRACE(v.name);
        struct Case {
            const char* what;
            std::vector<unsigned char> key;
            std::string message;
            std::vector<unsigned char> signature;
        };
        std::vector<Case> cases;
        cases.push_back({"a byte added to the message", v.key, v.message + "x", v.signature});
        // Flipping a message bit needs a first byte, so the empty-message vector only gets the
        // appended-byte case.
        if (!v.message.empty()) {
            std::string flipped = v.message;
            flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
            cases.push_back({"a message bit flipped", v.key, flipped, v.signature});
        }
        // The label splits at 32: offsets 0 and 31 are the first and last bytes of R, the first
        // half of the signature, and 32 and 63 those of S, the second half.
        for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
            std::vector<unsigned char> signature = v.signature;
            signature[at] ^= 0x01;
            cases.push_back(
                {at < 32 ? "a bit of R flipped" : "a bit of S flipped", v.key, v.message, signature});
        }
        std::vector<unsigned char> other_key = v.key;
        // Flipping one bit of byte 5 gives a key that need not be a point on the curve. The next
        // loop adds a well-formed key that belongs to another signer.
        other_key[5] ^= 0x40;
        cases.push_back({"another key", other_key, v.message, v.signature});
        // The other vector's key: a valid point, just not the signer.
        for (const Vector& other : rfc8032_vectors()) {
            // Skips the vector's own key, so with two vectors each one gets exactly one such case.
            if (other.key != v.key)
                cases.push_back({"the other vector's key", other.key, v.message, v.signature});
        }
        // The shortened signature and key check that wrong lengths are refused, not read as if
        // they were full size.
        cases.push_back({"a signature one byte short", v.key, v.message,
                         std::vector<unsigned char>(v.signature.begin(), v.signature.end() - 1)});
        cases.push_back({"a key one byte short", std::vector<unsigned char>(v.key.begin(), v.key.end() - 1),
                         v.message, v.signature});
        for (const Case& c : cases)
            EXPECT_FALSE(engine::verify_ed25519(c.key, c.message, c.signature)) << c.what;
    }
}

} // namespace
