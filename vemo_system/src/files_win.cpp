// The file operations of the engine library on Windows: the roaming per-user folder
// (%APPDATA%\<name>), existence checks and the atomic replace, over the wide-character Win32
// calls. Failures set errno as the Linux twin does, since callers word their messages from it.
#include "vemo_system/files.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include <bcrypt.h>
#include <shlobj.h>

namespace engine::Files {
namespace {

// Several Win32 codes fold into one errno value, and any code not listed here becomes EIO, so a
// caller's message can be less specific than the underlying error.
int errno_from_win32(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

// Reads GetLastError at once, before another call can overwrite it, and returns false so a failing
// step can return this call's result directly.
bool fail_with_last_error() {
    errno = errno_from_win32(GetLastError());
    return false;
}

bool is_separator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// False both when nothing exists at path and when its attributes cannot be read.
bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes every missing folder on the way to path. The new folders inherit the parent's access
// rules; under %APPDATA% those admit the user alone.
bool make_folders(const std::wstring& path) {
    // The search starts at index 3 so that the drive root is never a prefix: for "C:\A\B" the
    // prefixes are "C:\A" and then, once next is npos, the whole "C:\A\B".
    for (size_t next = path.find_first_of(L"/\\", 3);; next = path.find_first_of(L"/\\", next + 1)) {
        const std::wstring prefix = path.substr(0, next);
        // Prefixes ending in a separator (from a doubled separator) are skipped.
        // ERROR_ALREADY_EXISTS is accepted, so a file standing at a prefix passes here; the
        // caller's is_folder check catches that for the final folder.
        if (!prefix.empty() && !is_separator(prefix.back()) && !is_folder(prefix) &&
            !CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (next == std::wstring::npos)
            return true;
    }
}

// Sixty-two letters; the count in the modulo leaves out the terminator. The same set lets
// remove_leftover_temporary_files recognise generated names.
const wchar_t temp_letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t temp_suffix_length = 6;

// Either separator splits. "C:\x\alarms.json" gives folder "C:\x" and base "alarms.json"; a bare
// name gives folder ".".
void split_target(const std::wstring& target, std::wstring& folder, std::wstring& base) {
    const size_t separator = target.find_last_of(L"/\\");
    folder = separator == std::wstring::npos ? L"." : target.substr(0, separator);
    base = separator == std::wstring::npos ? target : target.substr(separator + 1);
}

// For the example above this yields "C:\x\.alarms.json.tmp-", to which six letters are appended.
std::wstring temp_stem(const std::wstring& folder, const std::wstring& base) {
    return folder + L"\\." + base.substr(0, 200) + L".tmp-";
}

// A new temporary file beside the target, opened for writing that goes through to the disk.
HANDLE create_temp_file(const std::wstring& folder, const std::wstring& base, std::wstring& temp_path) {
    const std::wstring stem = temp_stem(folder, base);
    // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, and only that error leads to
    // another try. Any other failure returns at once with the last error intact.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[temp_suffix_length];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            // The attempt times an odd constant makes each retry's name differ even within one
            // tick. The six lowest bytes of the seed become the six letters.
            const uint64_t seed = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20) ^
                                  static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15u;
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(seed >> (i * 8));
        }
        temp_path = stem;
        for (const unsigned char r : random)
            temp_path += temp_letters[r % (sizeof temp_letters / sizeof temp_letters[0] - 1)];
        const HANDLE file = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    // After 100 collisions the last error is still ERROR_FILE_EXISTS, which is reported as EEXIST.
    return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 GiB; for
        // example, 3 GiB takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return false;
        // A successful write of zero bytes would loop forever, so it is reported as a full disk.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

std::wstring get_current_directory() {
    // With no buffer the call returns the size including the terminator. The second call returns
    // the length without it, and a length of needed or more means the directory grew between the
    // calls.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring path(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, path.data());
    if (length == 0 || length >= needed)
        return std::wstring();
    path.resize(length);
    // "C:\" keeps its separator; every other folder loses a trailing one.
    while (path.size() > 3 && is_separator(path.back()))
        path.pop_back();
    return path;
}

// out is set only on success. The final is_folder check covers create being false and a file
// standing where the folder should be.
bool get_application_directory(const std::wstring& name, std::wstring& out, bool create) {
    PWSTR roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        return false;
    std::wstring folder = roaming;
    // The string belongs to the shell allocator and is freed only after it has been copied.
    CoTaskMemFree(roaming);
    while (!folder.empty() && is_separator(folder.back()))
        folder.pop_back();
    folder += L'\\';
    folder += name;
    if (create && !make_folders(folder))
        return false;
    if (!is_folder(folder))
        return false;
    out = folder;
    return true;
}

// Any entry that is not a directory counts as a file here.
bool does_file_exist(const std::wstring& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_file_readable(const std::wstring& path) {
    if (path.empty())
        return false;
    // The broad share flags let a file that another program holds open, even for writing or
    // deletion, still count as readable.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Pipes and devices open too, but only disk files report FILE_TYPE_DISK.
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return regular;
}

bool replace_file_atomically(const std::wstring& path, const std::string& bytes) {
    if (path.empty() || is_separator(path.back())) {
        errno = EINVAL;
        return false;
    }
    // A missing target is fine; only a folder standing in its place is refused.
    const DWORD existing = GetFileAttributesW(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return false;
    }
    std::wstring folder, base;
    split_target(path, folder, base);
    std::wstring temp_path;
    const HANDLE file = create_temp_file(folder, base, temp_path);
    if (file == INVALID_HANDLE_VALUE)
        return fail_with_last_error();
    bool ok = write_all(file, bytes) && FlushFileBuffers(file);
    // The error is captured before CloseHandle or DeleteFileW can overwrite it. A close failure is
    // recorded only when nothing failed earlier, so the first cause is kept.
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // The handle must be closed before the move, because it was opened with no sharing at all.
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    // The rename replaces the target in one step and reaches the disk before it returns.
    if (ok &&
        !MoveFileExW(temp_path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp_path.c_str());
        // errno is set after the deletion, from the saved code.
        errno = errno_from_win32(error);
        return false;
    }
    return true;
}

// Returns the full paths of the files it deleted; files it cannot delete are left out of the list.
std::vector<std::wstring> remove_leftover_temporary_files(const std::wstring& path) {
    std::vector<std::wstring> removed;
    if (path.empty() || is_separator(path.back()))
        return removed;
    std::wstring folder, base;
    split_target(path, folder, base);
    const std::wstring stem = temp_stem(folder, base);
    // The folder and one separator are stripped, leaving for example ".alarms.json.tmp-".
    const std::wstring name_start = stem.substr(folder.size() + 1);
    WIN32_FIND_DATAW entry{};
    // The wildcard only narrows the listing. The exact test below still demands six letters from
    // the set, so ".alarms.json.tmp-old" is kept.
    const HANDLE listing = FindFirstFileW((stem + L"*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE)
        return removed;
    do {
        const std::wstring name = entry.cFileName;
        // Folders and reparse points are skipped, so only plain files are ever deleted.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            name.size() != name_start.size() + temp_suffix_length ||
            name.compare(0, name_start.size(), name_start) != 0 ||
            name.find_first_not_of(temp_letters, name_start.size()) != std::wstring::npos)
            continue;
        const std::wstring leftover = folder + L"\\" + name;
        if (DeleteFileW(leftover.c_str()))
            removed.push_back(leftover);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return removed;
}

} // namespace engine::Files
