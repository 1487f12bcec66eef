// The file operations of the engine library on Linux: the XDG per-user folder, existence
// checks and the atomic replace, over POSIX calls on UTF-8 paths.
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
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::Files {
namespace {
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

bool does_file_exist(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && stat(to_utf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_file_readable(const std::wstring& path) {
    if (path.empty())
        return false;
    // Non-blocking, so that a named pipe put in a file's place cannot hold the caller up.
    const int fd = ::open(to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}
} // namespace engine::Files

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
