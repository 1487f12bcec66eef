// MD5 digests (RFC 1321) through OpenSSL, written as 32 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace engine {

// A digest fed piece by piece, so a download is hashed while it is written.
class md5_digest {
  public:
    md5_digest();
    ~md5_digest();
    md5_digest(const md5_digest&) = delete;
    md5_digest& operator=(const md5_digest&) = delete;

    void add(const void* bytes, std::size_t count);
    // The digest of everything added; the object is spent afterwards.
    std::wstring finish_hex();

  private:
    evp_md_ctx_st* context_;
};

// The digest of the whole file; empty when it cannot be read.
std::wstring md5_file_hex(const std::wstring& path);

} // namespace engine
