// The updater's file-system calls on Linux: names go to the system as UTF-8.
#include "updater_files.h"

#include "paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {

// Passes XDG_CONFIG_HOME and HOME as empty text when they are unset, so choose_updater_directory
// gets no null pointer and picks the folder from these and current_directory.
std::wstring updater_directory_of_user(const std::wstring& current_directory) {
    const auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    return choose_updater_directory(environment("XDG_CONFIG_HOME"), environment("HOME"), current_directory);
}

path_kind look_at_path(const std::wstring& path) {
    struct stat info {};
    // lstat describes a link itself, not its target, so a link to a plain file comes back as
    // other; a path that cannot be examined at all counts as none.
    if (lstat(narrow_path(path).c_str(), &info) != 0)
        return path_kind::none;
    return S_ISREG(info.st_mode) ? path_kind::regular : path_kind::other;
}

bool is_directory(const std::wstring& path) {
    struct stat info {};
    // Unlike look_at_path, stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && stat(narrow_path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_absolute_path(const std::wstring& path) {
    return !path.empty() && path[0] == L'/';
}

bool make_private_directory(const std::wstring& path) {
    // errno is read only when mkdir failed; an existing folder is accepted with whatever mode it
    // already has.
    return mkdir(narrow_path(path).c_str(), 0700) == 0 || (errno == EEXIST && is_directory(path));
}

bool remove_file(const std::wstring& path) {
    return unlink(narrow_path(path).c_str()) == 0;
}

bool rename_file(const std::wstring& from, const std::wstring& to) {
    // rename replaces an existing `to` in one step.
    return rename(narrow_path(from).c_str(), narrow_path(to).c_str()) == 0;
}

bool read_file_blocks(const std::wstring& path,
                      const std::function<void(const unsigned char*, std::size_t)>& take) {
    const int fd = open(narrow_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One 1 MiB block (1 << 20 bytes) is reused, so `take` never gets more than that at once and
    // must copy what it keeps.
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        // A read cut short by a signal is retried, not treated as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        // A read of zero bytes is the end of the file, the only way to return true.
        if (got == 0)
            break;
        take(block.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

private_file::~private_file() {
    close();
}

bool private_file::create(const std::wstring& prefix) {
    std::string name = narrow_path(prefix) + "XXXXXX";
    // mkostemp turns the six X into random characters and creates the file exclusively, failing
    // rather than opening a name that exists.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The installer is a program for this user only.
    fchmod(fd, 0700);
    handle_ = fd;
    path_ = widen_path(name);
    return true;
}

bool private_file::write(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked, so the loop resumes at `done`; a failing or zero
    // write returns false with part of the data written.
    for (std::size_t done = 0; done < count;) {
        const ssize_t wrote = ::write(static_cast<int>(handle_), from + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool private_file::close() {
    // handle_ of -1 marks a closed file, so the destructor after an explicit close does nothing.
    if (handle_ < 0)
        return true;
    const bool closed = ::close(static_cast<int>(handle_)) == 0;
    handle_ = -1;
    return closed;
}

} // namespace engine
