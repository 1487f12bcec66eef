// Digests of whole files. The file is read in blocks, so checking an installer costs the same
// small amount of memory whatever its size; the digests themselves are the platform's
// (md5_posix.cpp, md5_win.cpp).
#include "md5.h"

#include "updater_files.h"

namespace engine {

std::wstring lower_hex(const unsigned char* bytes, std::size_t count) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    hex.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

md5_digest::md5_digest() : hex_digest(digest_algorithm::md5) {}

sha256_digest::sha256_digest() : hex_digest(digest_algorithm::sha256) {}

bool digest_file(const std::wstring& path, file_digests& digests) {
    md5_digest md5;
    sha256_digest sha256;
    long long size = 0;
    const bool read = read_file_blocks(path, [&](const unsigned char* block, std::size_t count) {
        md5.add(block, count);
        sha256.add(block, count);
        size += static_cast<long long>(count);
    });
    if (!read)
        return false;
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
