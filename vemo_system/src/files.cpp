// The file-system handle, memory blocks and path helpers of the engine library.
//
// Paths are wide strings in the interface and UTF-8 bytes on disk, whatever the process locale:
// a folder named "Wecker Übung" is the bytes "Wecker \xC3\x9Cbung" to the kernel. Bytes that are
// not valid UTF-8 (a file name written by some other program) decode to U+FFFD instead of
// failing, so a listing never stops at one odd name.
//
// The per-user folder follows the XDG base directory rules: $XDG_CONFIG_HOME/<name> when that
// variable holds an absolute path, otherwise $HOME/.config/<name>. Folders we make are 0700,
// as those rules ask, since they hold the user's alarms and settings.
#include "vemo_system/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Makes every missing folder on the way to path, each with mode 0700.
bool make_folders(const std::string& path) {
    size_t next = 0;
    while (next != std::string::npos) {
        next = path.find('/', next + 1);
        const std::string prefix = path.substr(0, next);
        struct stat info {};
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        if (errno != ENOENT)
            return false;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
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

std::wstring get_current_directory() {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    std::string path(buffer.data());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return from_utf8(path);
}

bool get_application_directory(const std::wstring& name, std::wstring& out, bool create) {
    // A relative base would move with the working directory, which the program changes at start.
    std::string base;
    const char* config_home = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (config_home != nullptr && config_home[0] == '/')
        base = config_home;
    else if (home != nullptr && home[0] == '/')
        base = std::string(home) + "/.config";
    else
        return false;

    const std::string folder = to_utf8(make_valid_path(from_utf8(base), name));
    if (create && !make_folders(folder))
        return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    out = from_utf8(folder);
    return true;
}

std::wstring make_valid_path(const std::wstring& directory, const std::wstring& file) {
    if (directory.empty())
        return file;
    const size_t directory_end = directory.find_last_not_of(L'/');
    const size_t file_start = file.find_first_not_of(L'/');
    std::wstring path =
        directory_end == std::wstring::npos ? std::wstring() : directory.substr(0, directory_end + 1);
    path += L'/';
    if (file_start != std::wstring::npos)
        path += file.substr(file_start);
    return path;
}

bool does_file_exist(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && stat(to_utf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace Files

} // namespace engine

namespace {

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

const char temp_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t temp_suffix_length = 6;

// Where a target's folder ends and its name begins.
void split_target(const std::string& target, std::string& folder, std::string& base) {
    const size_t slash = target.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    base = slash == std::string::npos ? target : target.substr(slash + 1);
}

// The temporary name's beginning; the name stays within the 255-byte limit of a file name.
std::string temp_stem(const std::string& folder, const std::string& base) {
    return folder + "/." + base.substr(0, 200) + ".tmp-";
}

// Like mkstemp, but the file is created with 0666 so that the umask (and a default ACL of the
// folder) decide a new file's permissions, as for any file the user's programs write.
int create_temp_file(const std::string& folder, const std::string& base, std::string& temp_path) {
    const std::string stem = temp_stem(folder, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[temp_suffix_length];
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            const auto seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 20) ^
                              static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15u;
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(seed >> (i * 8));
        }
        temp_path = stem;
        for (const unsigned char r : random)
            temp_path += temp_letters[r % (sizeof temp_letters - 1)];
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void sync_folder(const std::string& folder) {
    // Makes the rename itself durable. Some file systems refuse to sync a folder; the file is
    // complete and in place by then, so that is not a failed save.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool replace_file(const std::string& target, const std::string& bytes) {
    if (target.empty() || target.back() == '/')
        return false;
    std::string folder, base;
    split_target(target, folder, base);

    struct stat existing {};
    const bool replacing = stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (!replacing && errno != ENOENT)
        return false;

    std::string temp_path;
    const int fd = create_temp_file(folder, base, temp_path);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, bytes);
    if (ok && replacing)
        ok = fchmod(fd, existing.st_mode & 07777) == 0;
    if (ok)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok)
        ok = rename(temp_path.c_str(), target.c_str()) == 0;
    if (!ok) {
        // The caller reports why the save failed: the clean-up must not hide it.
        const int reason = errno;
        unlink(temp_path.c_str());
        errno = reason;
        return false;
    }
    sync_folder(folder);
    return true;
}

} // namespace

namespace engine::Files {

bool replace_file_atomically(const std::wstring& path, const std::string& bytes) {
    return replace_file(to_utf8(path), bytes);
}

} // namespace engine::Files

namespace engine::Files {

std::vector<std::wstring> remove_leftover_temporary_files(const std::wstring& path) {
    std::vector<std::wstring> removed;
    const std::string target = to_utf8(path);
    if (target.empty() || target.back() == '/')
        return removed;
    std::string folder, base;
    split_target(target, folder, base);
    const std::string stem = temp_stem(folder, base);
    const std::string name_start = stem.substr(folder.size() + 1);
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return removed;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != name_start.size() + temp_suffix_length ||
            name.compare(0, name_start.size(), name_start) != 0 ||
            name.find_first_not_of(temp_letters, name_start.size()) != std::string::npos)
            continue;
        const std::string leftover = folder + "/" + name;
        struct stat info {};
        if (lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(leftover.c_str()) == 0)
            removed.push_back(from_utf8(leftover));
    }
    closedir(listing);
    return removed;
}

} // namespace engine::Files
