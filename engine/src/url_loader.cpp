// The loader's buffer, shared by the libcurl loader (url_loader_posix.cpp) and the WinHTTP one
// (url_loader_win.cpp).
//
// One call to load fetches a URL and keeps the body in a buffer whose capacity runs 1024, 2048,
// 4096, ... and is always strictly greater than the bytes held. The alarm program fetches its
// release description with it; the web updater its release notes, descriptions and installers,
// swapping in a write step that writes to a file instead, and a progress step that drives its
// progress dialog.
//
// Every transfer is bounded (time-outs, a body cap, few redirects, http and https only) because
// the answer comes from the network and must never hang or exhaust a program that has to keep
// working. Text crosses the HTTP library byte for byte: each byte of an error text or body
// becomes the character of the same code. Our URLs are ASCII.
#include "engine/url_loader.h"

#include "engine/byte_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

url_loader::~url_loader() {
    free_buffer();
}

void url_loader::free_buffer() {
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

bool url_loader::refuse(std::wstring reason) {
    if (refusal_.empty())
        refusal_ = std::move(reason);
    return false;
}

bool url_loader::append(const void* bytes, std::size_t count) {
    const uint64_t limit = max_body_bytes < 0 ? 0 : static_cast<uint64_t>(max_body_bytes);
    if (count > limit || static_cast<uint64_t>(size) > limit - count)
        return refuse(L"the body is larger than the limit of " + std::to_wstring(limit) + L" bytes.");
    const uint64_t needed = static_cast<uint64_t>(size) + count;
    if (needed >= static_cast<uint64_t>(capacity)) {
        // Grow to a capacity strictly greater than needed, doubling from 1024.
        uint64_t grown = capacity == 0 ? 1024 : static_cast<uint64_t>(capacity);
        while (grown <= needed)
            grown *= 2;
        if (grown > static_cast<uint64_t>(max_capacity))
            return refuse(L"the body would need more than " + std::to_wstring(max_capacity) + L" bytes.");
        char* block = static_cast<char*>(std::malloc(grown));
        if (block == nullptr)
            return refuse(L"out of memory for the body.");
        if (data != nullptr) {
            std::memset(block, 0, grown);
            std::memcpy(block, data, static_cast<std::size_t>(size));
            std::free(data);
        }
        data = block;
        capacity = static_cast<int32_t>(grown);
    }
    if (count > 0)
        std::memcpy(data + size, bytes, count);
    size = static_cast<int32_t>(needed);
    return true;
}

std::size_t url_loader::default_writer(char* bytes, std::size_t size, std::size_t count, void* user) {
    if (user == nullptr)
        return 0;
    if (count != 0 && size > SIZE_MAX / count)
        return 0;
    auto* loader = static_cast<url_loader*>(user);
    return loader->append(bytes, size * count) ? size * count : 0;
}

std::wstring url_loader::text() const {
    if (size == 0 || data == nullptr)
        return std::wstring();
    std::string copy(data, static_cast<std::size_t>(size));
    return widen_bytes(copy.c_str());
}

} // namespace engine
