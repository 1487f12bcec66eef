// Text that crosses a byte interface (libcurl, a command line) one byte per character: a
// character becomes the byte of the same code and back. Our URLs are ASCII. Header-only, so the
// programs that do not link the HTTP loader keep the same rule.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline std::wstring widen_bytes(std::string_view bytes) {
    std::wstring wide;
    for (char c : bytes)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// False when a character has no single-byte form. Stops at an embedded zero, as C text does.
inline bool narrow_to_bytes(const std::wstring& wide, std::string& out) {
    out.clear();
    for (wchar_t c : wide) {
        if (c == L'\0')
            break;
        if (static_cast<unsigned long>(c) > 0xFF)
            return false;
        out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return true;
}

} // namespace engine
