// The file-system handle, memory blocks and path helpers of the engine library.
//
// Paths are wide strings in the interface. On Linux they are UTF-8 bytes on disk, whatever the
// process locale: a folder named "Wecker Übung" is the bytes "Wecker \xC3\x9Cbung" to the
// kernel. Bytes that are not valid UTF-8 (a file name written by some other program) decode to
// U+FFFD instead of failing, so a listing never stops at one odd name. On Windows the wide text
// is the UTF-16 the system takes. What touches the disk is in files_posix.cpp and files_win.cpp.
#include "vemo_system/files.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <vector>

// The handle carries no state: every operation works on paths. It exists so that callers pass
// one file system to every load and save, as a port with a virtual file system would need.
struct engine::FileSystem_t {
    int unused = 0;
};

struct engine::MemoryBlock_t {
    std::vector<uint8_t> bytes;
};

namespace engine {

namespace FileSystem {
FileSystem_t* create() {
    return new (std::nothrow) FileSystem_t();
}

void release(FileSystem_t*& fs) {
    delete fs;
    fs = nullptr;
}
} // namespace FileSystem

namespace MemoryBlock {
MemoryBlock_t* create(const void* bytes, size_t size) {
    if (bytes == nullptr)
        return nullptr;
    try {
        auto* block = new MemoryBlock_t();
        const auto* first = static_cast<const uint8_t*>(bytes);
        block->bytes.assign(first, first + size);
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const uint8_t* get_data(const MemoryBlock_t* block) {
    return block != nullptr ? block->bytes.data() : nullptr;
}

size_t get_size(const MemoryBlock_t* block) {
    return block != nullptr ? block->bytes.size() : 0;
}

void release(MemoryBlock_t*& block) {
    delete block;
    block = nullptr;
}
} // namespace MemoryBlock

namespace Files {
namespace {
constexpr uint32_t replacement_character = 0xFFFD;

bool is_scalar_value(uint32_t code) {
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void append_wide(std::wstring& out, uint32_t code) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(code);
}

} // namespace

std::string to_utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
                const auto low = static_cast<uint32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        append_utf8(out, is_scalar_value(code) ? code : replacement_character);
    }
    return out;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as Unicode recommends, so a stray
// byte costs one character and never swallows the valid text after it.
std::wstring from_utf8(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            out += static_cast<wchar_t>(replacement_character);
            ++i;
            continue;
        }
        size_t taken = 1;
        while (taken < length && i + taken < size) {
            const auto next = static_cast<uint8_t>(bytes[i + taken]);
            if (next < low || next > high)
                break;
            code = (code << 6) | (next & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++taken;
        }
        if (taken < length) {
            out += static_cast<wchar_t>(replacement_character);
        } else {
            append_wide(out, code);
        }
        i += taken;
    }
    return out;
}

// The system's own separator joins: '/' on Linux, '\' on Windows, where either separates.
std::wstring make_valid_path(const std::wstring& directory, const std::wstring& file) {
    if (directory.empty())
        return file;
    constexpr wchar_t separator = std::filesystem::path::preferred_separator;
    const wchar_t* const separators = separator == L'/' ? L"/" : L"/\\";
    const size_t directory_end = directory.find_last_not_of(separators);
    const size_t file_start = file.find_first_not_of(separators);
    std::wstring path =
        directory_end == std::wstring::npos ? std::wstring() : directory.substr(0, directory_end + 1);
    path += separator;
    if (file_start != std::wstring::npos)
        path += file.substr(file_start);
    return path;
}

} // namespace Files

} // namespace engine
