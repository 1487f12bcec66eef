// Updater launch on Linux. The copy is made under a temporary name in the same folder and renamed
// over the old copy, so an updater still running from the old copy keeps its complete file, and
// a failed copy leaves nothing half made.
//
// The copy is started detached, as a program the user started would be: a double fork makes it
// the child of init (this program never has to reap it, and quits right after), setsid gives it
// its own session, and only descriptors 0-2 survive into it. A pipe that closes on exec tells
// the parent whether the exec happened. Between fork and exec only async-signal-safe calls are
// made, as this program has other threads.
#include "update/updater_launch.h"

#include "vemo_system/files.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Copies everything from in to out; true only when exactly `expected` bytes went across.
bool copy_contents(int in, int out, off_t expected) {
    char buffer[65536];
    off_t total = 0;
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return total == expected;
        if (!write_all(out, buffer, static_cast<size_t>(got)))
            return false;
        total += got;
    }
}

// Makes the rename itself durable; a failure here does not undo a finished copy.
void sync_directory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// In a forked child: report errno through the pipe and end without running any exit handler.
[[noreturn]] void child_fails(int report) {
    int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

} // namespace

bool copy_updater(const std::wstring& program_dir, const std::wstring& data_dir) {
    using engine::Files::make_valid_path;
    using engine::Files::to_utf8;
    const std::string source = to_utf8(make_valid_path(program_dir, updater_file_name));
    const std::string target = to_utf8(make_valid_path(data_dir, updater_copy_name));

    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        return false;
    }
    std::string temp = target + ".XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    bool copied = copy_contents(in, out, info.st_size) && fchmod(out, 0700) == 0 && fsync(out) == 0;
    copied = close(out) == 0 && copied;
    close(in);
    copied = copied && rename(temp.c_str(), target.c_str()) == 0;
    if (!copied) {
        unlink(temp.c_str());
        return false;
    }
    sync_directory(data_dir.empty() ? std::string(".") : to_utf8(data_dir));
    return true;
}

std::wstring program_file_name(const std::wstring& name) {
    return name;
}

bool is_program_file(const std::wstring& path) {
    const std::string bytes = engine::Files::to_utf8(path);
    struct stat info;
    // A folder has its x bit too, for another meaning.
    return !bytes.empty() && stat(bytes.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(bytes.c_str(), X_OK) == 0;
}

bool start_updater_copy(const std::wstring& program_dir, const std::wstring& data_dir) {
    using engine::Files::make_valid_path;
    using engine::Files::to_utf8;
    // Everything the children need is made before the fork.
    std::vector<std::string> arguments = updater_start_arguments(program_dir, data_dir, getpid());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string& program = arguments[0];
    std::string directory = to_utf8(make_valid_path(data_dir, L""));
    sigset_t no_signals;
    sigemptyset(&no_signals);
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    const long open_max = sysconf(_SC_OPEN_MAX);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        if (setsid() < 0)
            child_fails(report[1]);
        pid_t updater = fork();
        if (updater < 0)
            child_fails(report[1]);
        if (updater > 0)
            _exit(0);
        // The updater: none of this program's signal settings or descriptors go with it.
        sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            sigaction(signal_number, &default_action, nullptr);
        // An empty data directory stands for the working directory, which the updater keeps.
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            child_fails(report[1]);
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (long fd = 3; fd < open_max; ++fd)
                fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        }
        execv(program.c_str(), argv.data());
        child_fails(report[1]);
    }

    close(report[1]);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(middle, &status, 0);
    while (waited < 0 && errno == EINTR);
    // The pipe closes without a word exactly when the exec succeeded.
    int child_error = 0;
    ssize_t got;
    do
        got = read(report[0], &child_error, sizeof child_error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool middle_ok = waited != middle || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return got == 0 && middle_ok;
}
