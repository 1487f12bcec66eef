// A wide engine path as the standard library's path, for streams: its UTF-8 bytes on Linux
// whatever the process locale, UTF-16 on Windows.
#pragma once

#include <filesystem>
#include <string>

#include "vemo_system/files.h"

namespace engine {

inline std::filesystem::path native_path(const std::wstring& path) {
    const std::string bytes = Files::to_utf8(path);
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

} // namespace engine
