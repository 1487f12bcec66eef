// The few file-system calls the updater's logic makes, over the platform's own calls:
// updater_files_posix.cpp (UTF-8 names) and updater_files_win.cpp (the wide Win32 calls). Paths
// stay wide text with "/" separators, which both accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// What lies at a path, without following a link there: a link or anything else that is not a
// plain file is never opened or run.
enum class path_kind { none, regular, other };
path_kind look_at_path(const std::wstring& path);

bool is_directory(const std::wstring& path);
// An absolute path of the platform ("/x" on Linux; "C:\x", "C:/x" or "\\server\x" on Windows).
bool is_absolute_path(const std::wstring& path);
// Makes the folder for the user alone; true when it is a folder afterwards, new or not.
bool make_private_directory(const std::wstring& path);
bool remove_file(const std::wstring& path);
// Gives `from` the name `to`, replacing a file of that name.
bool rename_file(const std::wstring& from, const std::wstring& to);
// Hands the whole file to `take` in blocks, in order; false when it cannot be opened or read.
bool read_file_blocks(const std::wstring& path,
                      const std::function<void(const unsigned char*, std::size_t)>& take);

// A new file of a name no other file has, created exclusively (never through a link or over
// someone else's file), readable, writable and runnable by the user alone.
class private_file {
  public:
    private_file() = default;
    ~private_file();
    private_file(const private_file&) = delete;
    private_file& operator=(const private_file&) = delete;

    // Creates `prefix` followed by a few random characters; false when no file could be made.
    bool create(const std::wstring& prefix);
    bool write(const void* bytes, std::size_t count);
    // Closes the file; false when what was written may not have reached it.
    bool close();
    const std::wstring& path() const { return path_; }

  private:
    std::intptr_t handle_ = -1; // a descriptor, or a Win32 handle
    std::wstring path_;
};

} // namespace engine
