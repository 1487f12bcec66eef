// Installer digests: MD5 (RFC 1321), which release descriptions have always carried, and
// SHA-256, which signed releases carry beside it, both written as lower-case hexadecimal digits.
// The system's own implementations compute them: OpenSSL on Linux (md5_posix.cpp), CNG on
// Windows (md5_win.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

enum class digest_algorithm { md5, sha256 };

// A digest fed piece by piece, so a download is hashed while it is written.
class hex_digest {
  public:
    ~hex_digest();
    hex_digest(const hex_digest&) = delete;
    hex_digest& operator=(const hex_digest&) = delete;

    void add(const void* bytes, std::size_t count);
    // The digest of everything added; the object is spent afterwards.
    std::wstring finish_hex();

  protected:
    explicit hex_digest(digest_algorithm algorithm);

  private:
    // The platform's digest state; null once spent or failed, and a failed digest is empty.
    struct state;
    state* state_ = nullptr;
};

class md5_digest : public hex_digest {
  public:
    md5_digest();
};

class sha256_digest : public hex_digest {
  public:
    sha256_digest();
};

// Bytes as lower-case hexadecimal digits, two to a byte.
std::wstring lower_hex(const unsigned char* bytes, std::size_t count);

// The digest of the whole file; empty when it cannot be read.
std::wstring md5_file_hex(const std::wstring& path);

struct file_digests {
    std::wstring md5_hex;
    std::wstring sha256_hex;
    long long size = 0;
};

// Both digests and the length of the whole file, read once; false when it cannot be read.
bool digest_file(const std::wstring& path, file_digests& digests);

} // namespace engine
