// Digests through OpenSSL's EVP interface. The file is read in blocks, so checking an installer
// costs the same small amount of memory whatever its size.
#include "md5.h"

#include "paths.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace engine {

hex_digest::hex_digest(const evp_md_st* algorithm) : context_(EVP_MD_CTX_new()) {
    if (context_ != nullptr && EVP_DigestInit_ex(context_, algorithm, nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

hex_digest::~hex_digest() {
    EVP_MD_CTX_free(context_);
}

void hex_digest::add(const void* bytes, std::size_t count) {
    if (context_ != nullptr && count > 0 && EVP_DigestUpdate(context_, bytes, count) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

std::wstring hex_digest::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest that could not be made is empty, and so never equals a published one.
    if (context_ == nullptr || EVP_DigestFinal_ex(context_, digest, &length) != 1)
        return {};
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

md5_digest::md5_digest() : hex_digest(EVP_md5()) {}

sha256_digest::sha256_digest() : hex_digest(EVP_sha256()) {}

bool digest_file(const std::wstring& path, file_digests& digests) {
    const int fd = open(narrow_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    md5_digest md5;
    sha256_digest sha256;
    long long size = 0;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        md5.add(block.data(), static_cast<std::size_t>(got));
        sha256.add(block.data(), static_cast<std::size_t>(got));
        size += got;
    }
    close(fd);
    digests.md5_hex = md5.finish_hex();
    digests.sha256_hex = sha256.finish_hex();
    digests.size = size;
    return !digests.md5_hex.empty() && !digests.sha256_hex.empty();
}

std::wstring md5_file_hex(const std::wstring& path) {
    file_digests digests;
    return digest_file(path, digests) ? digests.md5_hex : std::wstring();
}

} // namespace engine
