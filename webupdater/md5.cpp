// MD5 through OpenSSL's EVP interface. The file is read in blocks, so checking an installer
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

md5_digest::md5_digest() : context_(EVP_MD_CTX_new()) {
    if (context_ != nullptr && EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

md5_digest::~md5_digest() {
    EVP_MD_CTX_free(context_);
}

void md5_digest::add(const void* bytes, std::size_t count) {
    if (context_ != nullptr && count > 0 && EVP_DigestUpdate(context_, bytes, count) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

std::wstring md5_digest::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest that could not be made is empty, and so never equals a published signature.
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

std::wstring md5_file_hex(const std::wstring& path) {
    const int fd = open(narrow_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    md5_digest digest;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return {};
        }
        if (got == 0)
            break;
        digest.add(block.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    return digest.finish_hex();
}

} // namespace engine
