// tolvane-watch on Linux. Tolvane is its child, started with posix_spawn; waitpid blocks until it
// ends. Killed by a signal counts as abnormal, except the three that end a program on purpose
// (SIGTERM, SIGHUP, SIGINT: the session's end, a terminal closed, Ctrl+C), which Tolvane
// normally handles as Exit anyway. An exit with any code is an ending: Tolvane exits 0 when the
// user or the session ends it, and 1 when its display went away, where a new start could only
// fail again.
//
// The same three signals sent to the watcher (the session ends, and every process of it is
// told) are passed on to Tolvane and make every end of it final.
#include "watch/watch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t ending_signal = 0;
volatile sig_atomic_t running_child = 0;

void on_ending_signal(int number) {
    ending_signal = number;
    if (running_child > 0)
        kill(static_cast<pid_t>(running_child), number);
}

bool is_ending_signal(int number) {
    for (const int ending : ENDING_SIGNALS)
        if (number == ending)
            return true;
    return false;
}

// Tolvane's data folder, found as Tolvane finds it (engine::Files::get_application_directory).
std::string data_folder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config_home != nullptr && config_home[0] == '/')
        return std::string(config_home) + "/Tolvane";
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/Tolvane";
    return {};
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string watched_program() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("Tolvane") : (self.parent_path() / "Tolvane").string();
}

ProgramEnd run_and_wait(const std::vector<std::string>& arguments) {
    ProgramEnd end;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child gets the signal mask the watcher was started with; the ending signals are held
    // back only around the start, so that one arriving then is passed on once the child exists.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int number : ENDING_SIGNALS)
        sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        running_child = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) {
        end.how = std::strerror(error);
        return end;
    }
    end.started = true;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    running_child = 0;
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        end.abnormal = !is_ending_signal(number);
        const char* name = strsignal(number);
        end.how =
            "signal " + std::to_string(number) + (name != nullptr ? " (" + std::string(name) + ")" : "");
        end.exit_code = 128 + number;
    } else {
        end.exit_code = WEXITSTATUS(status);
        end.how = "exit code " + std::to_string(end.exit_code);
    }
    return end;
}

bool session_ending() {
    return ending_signal != 0;
}

int64_t wall_seconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t steady_seconds() {
    timespec now{};
    // Counts the time suspended too: three crashes spread over a night with a suspend between are
    // not a fault that repeats at once.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

bool write_data_file(const std::string& name, const std::string& text) {
    const std::string folder = data_folder();
    struct stat info {};
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const std::string path = folder + "/" + name;
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = write_all(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void report(const std::string& text) {
    std::fprintf(stderr, "tolvane-watch: %s\n", text.c_str());
}

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : ENDING_SIGNALS) {
        // A signal the watcher was started ignoring (nohup) stays ignored, for Tolvane too.
        struct sigaction previous {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
    return watch_main(std::vector<std::string>(argv, argv + argc));
}
