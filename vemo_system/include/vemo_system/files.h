// The file-system handle, memory blocks, and path helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vemo_system/api.h"

namespace engine {

struct FileSystem_t;
struct MemoryBlock_t;

namespace FileSystem {
VEMO_API FileSystem_t* create();
VEMO_API void release(FileSystem_t*& fs);
} // namespace FileSystem

namespace MemoryBlock {
// Copies size bytes; null when bytes is null.
VEMO_API MemoryBlock_t* create(const void* bytes, size_t size);
VEMO_API const uint8_t* get_data(const MemoryBlock_t* block);
VEMO_API size_t get_size(const MemoryBlock_t* block);
VEMO_API void release(MemoryBlock_t*& block);
} // namespace MemoryBlock

namespace Files {
VEMO_API std::wstring get_current_directory();
// The per-user folder for an application: $XDG_CONFIG_HOME/<name>, or ~/.config/<name>.
// With create set the folder is made when missing. False when it cannot be had.
VEMO_API bool get_application_directory(const std::wstring& name, std::wstring& out, bool create);
// Joins a directory and a file name with exactly one separator.
VEMO_API std::wstring make_valid_path(const std::wstring& directory, const std::wstring& file);
// True for an existing regular file (or a link to one).
VEMO_API bool does_file_exist(const std::wstring& path);
// True for a regular file this process may open for reading: opened and closed at once, no byte
// read, so it is cheap enough to ask of many files.
VEMO_API bool is_file_readable(const std::wstring& path);
// Wide text <-> UTF-8 bytes, as file names and file contents are stored.
VEMO_API std::string to_utf8(const std::wstring& text);
VEMO_API std::wstring from_utf8(const std::string& bytes);
// Replaces the file at path with bytes, or leaves it as it was: the bytes go to a new temporary
// file beside it ".<name>.tmp-XXXXXX", which is written, flushed to disk and renamed over the
// target. A new file gets 0666 less the umask; a replaced one keeps its mode. False on any
// failure, with the temporary file removed and errno saying why.
VEMO_API bool replace_file_atomically(const std::wstring& path, const std::string& bytes);
// Removes the temporary files a save of path left behind when the process was killed during it,
// and gives their paths. Only for a time when no save of path can be running.
VEMO_API std::vector<std::wstring> remove_leftover_temporary_files(const std::wstring& path);
} // namespace Files

} // namespace engine
