// Installer digests through OpenSSL: MD5 (RFC 1321), which release descriptions have always
// carried, and SHA-256, which signed releases carry beside it. Both are written as lower-case
// hexadecimal digits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;
struct evp_md_st;

namespace engine {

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
    explicit hex_digest(const evp_md_st* algorithm);

  private:
    evp_md_ctx_st* context_;
};

class md5_digest : public hex_digest {
  public:
    md5_digest();
};

class sha256_digest : public hex_digest {
  public:
    sha256_digest();
};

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
