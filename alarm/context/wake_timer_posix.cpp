// The wake timer on Linux: a timerfd on CLOCK_REALTIME_ALARM, set to an absolute wall-clock time
// (TFD_TIMER_ABSTIME), which the kernel's alarm timers carry over a suspend by programming the
// real-time clock's alarm. Its expiry is never read: nothing in the program waits on it (the
// descriptor is in no main loop), and each setting resets its count.
//
// To look at it: /proc/<pid>/fdinfo/<fd> shows "clockid: 8" and the time left as it_value. A
// cleared alarm timer keeps showing the time left to the moment it last held (Linux 6.18 does
// not reset it), though the kernel took it off its queue; /proc/timer_list (an entry
// "alarmtimer_fired" with the moment in nanoseconds) shows what is queued.
//
// When Tolvane itself may not have the timer, tolvane-wake beside it may (its file given the
// capability with setcap): Tolvane then starts it and sends it the moments over a socket
// (context/wake_helper_protocol.h). The helper's timer is in the helper's fdinfo.
#include "context/wake_timer.h"

#include "context/wake_helper_client_posix.h"
#include "context/wake_helper_protocol.h"
#include "vemo_system/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

WakeTimerStatus failure(const char* call, int error) {
    WakeTimerStatus status;
    status.refusal = error == EPERM ? WakeTimerRefusal::NotPermitted : WakeTimerRefusal::Unavailable;
    const std::string text = std::string(call) + ": " + std::strerror(error);
    status.detail = engine::Files::from_utf8(text);
    return status;
}

class TimerfdWakeTimer final : public WakeTimer {
  public:
    explicit TimerfdWakeTimer(int fd) : fd_(fd) {}
    ~TimerfdWakeTimer() override { close(fd_); } // the kernel drops the alarm with the descriptor
    TimerfdWakeTimer(const TimerfdWakeTimer&) = delete;
    TimerfdWakeTimer& operator=(const TimerfdWakeTimer&) = delete;

    WakeTimerStatus arm_at(int64_t seconds_since_1970) override {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds_since_1970);
        // An absolute time of 0 would disarm the timer instead of setting it.
        if (when.it_value.tv_sec <= 0)
            when.it_value.tv_nsec = 1;
        if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
            return failure("timerfd_settime", errno);
        return {};
    }

    void disarm() override {
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
    }

  private:
    int fd_;
};

// How long Tolvane waits for the helper's answer; it answers at once unless something is wrong,
// and the window must not hang on it.
constexpr int HELPER_ANSWER_MS = 2000;

WakeTimerStatus helper_failure(WakeTimerRefusal refusal, const std::string& words) {
    WakeTimerStatus status;
    status.refusal = refusal;
    status.detail = engine::Files::from_utf8(std::string(WAKE_HELPER_PROGRAM) + ": " + words);
    return status;
}

// "<kind> <errno> <words>" from the helper as a status.
WakeTimerStatus helper_reported_failure(const std::string& line) {
    const size_t number_at = line.find(' ');
    const size_t words_at = number_at == std::string::npos ? number_at : line.find(' ', number_at + 1);
    if (words_at == std::string::npos)
        return helper_failure(WakeTimerRefusal::Unavailable, "unexpected answer");
    const int error = std::atoi(line.substr(number_at + 1, words_at - number_at - 1).c_str());
    return helper_failure(error == EPERM ? WakeTimerRefusal::NotPermitted : WakeTimerRefusal::Unavailable,
                          line.substr(words_at + 1));
}

// Ends the helper: its input closed, it ends by itself; one that does not within a second is
// killed. Either way it is reaped.
void end_helper(pid_t pid) {
    for (int waited_ms = 0; waited_ms < 1000; waited_ms += 10) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

class HelperWakeTimer final : public WakeTimer {
  public:
    HelperWakeTimer(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
    ~HelperWakeTimer() override {
        close(socket_);
        end_helper(pid_);
    }
    HelperWakeTimer(const HelperWakeTimer&) = delete;
    HelperWakeTimer& operator=(const HelperWakeTimer&) = delete;

    WakeTimerStatus arm_at(int64_t seconds_since_1970) override {
        return ask(std::string(WAKE_HELPER_SET) + " " +
                   std::to_string(std::max<int64_t>(seconds_since_1970, 0)));
    }

    void disarm() override { ask(WAKE_HELPER_CLEAR); }

    // The helper's next line, without '\n'; false when it ended, stalled or said too much.
    bool read_answer(std::string& line) {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (pending_.size() >= static_cast<size_t>(WAKE_HELPER_LINE_MAX))
                return false;
            pollfd readable{socket_, POLLIN, 0};
            const int ready = poll(&readable, 1, HELPER_ANSWER_MS);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buffer[WAKE_HELPER_LINE_MAX];
            const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }

  private:
    WakeTimerStatus ask(const std::string& request) {
        if (!gone_) {
            const std::string line = request + "\n";
            std::string answer;
            // MSG_NOSIGNAL: a helper that ended must not end Tolvane with SIGPIPE.
            if (send(socket_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
                read_answer(answer))
                return answer == WAKE_HELPER_OK ? WakeTimerStatus{} : helper_reported_failure(answer);
            gone_ = true;
        }
        return helper_failure(WakeTimerRefusal::Unavailable, "ended or stopped answering");
    }

    pid_t pid_;
    int socket_;
    bool gone_ = false; // no answer once: not asked again
    std::string pending_;
};

// The folder of the running program, where tolvane-wake is installed beside Tolvane.
std::string helper_beside_program() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (program.parent_path() / WAKE_HELPER_PROGRAM).string();
}

} // namespace

std::unique_ptr<WakeTimer> open_wake_timer_through_helper(const std::string& helper_path,
                                                          WakeTimerStatus& status) {
    status = {};
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        status =
            helper_failure(WakeTimerRefusal::Unavailable, std::string("socketpair: ") + std::strerror(errno));
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = helper_path;
    char* argv[] = {program.data(), nullptr};
    char* no_environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, no_environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        status = helper_failure(WakeTimerRefusal::Unavailable,
                                std::string("cannot start: ") + std::strerror(spawned));
        return nullptr;
    }
    auto timer = std::make_unique<HelperWakeTimer>(pid, ends[0]);
    std::string first;
    if (!timer->read_answer(first)) {
        status = helper_failure(WakeTimerRefusal::Unavailable, "ended or stopped answering");
        return nullptr;
    }
    if (first == WAKE_HELPER_READY)
        return timer;
    status = first.rfind(WAKE_HELPER_REFUSED, 0) == 0
                 ? helper_reported_failure(first)
                 : helper_failure(WakeTimerRefusal::Unavailable, "unexpected answer");
    return nullptr;
}

std::unique_ptr<WakeTimer> open_system_wake_timer(WakeTimerStatus& status) {
    status = {};
    // Without CAP_WAKE_ALARM the kernel refuses the alarm clock here with EPERM (and a descriptor
    // handed to a process without it cannot be set); a kernel without alarm timers says EINVAL.
    const int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) {
        status = failure("timerfd_create", errno);
        // The helper beside the program may have been given the capability Tolvane lacks.
        const std::string helper = helper_beside_program();
        if (status.refusal == WakeTimerRefusal::NotPermitted && !helper.empty() &&
            access(helper.c_str(), X_OK) == 0) {
            WakeTimerStatus through_helper;
            std::unique_ptr<WakeTimer> timer = open_wake_timer_through_helper(helper, through_helper);
            if (timer != nullptr) {
                status = {};
                return timer;
            }
        }
        return nullptr;
    }
    // Clearing it asks the kernel once more, where it checks the capability on setting too.
    const itimerspec off{};
    if (timerfd_settime(fd, 0, &off, nullptr) != 0) {
        status = failure("timerfd_settime", errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<TimerfdWakeTimer>(fd);
}

namespace {

// The path as one shell word: kept as it is when it holds only characters no shell treats
// specially, else in single quotes (a quote inside closed, escaped and opened again).
std::string shell_word(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._-+,:@%") == std::string::npos;
    if (plain)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::wstring wake_permission_command() {
    const std::string helper = helper_beside_program();
    if (helper.empty() || access(helper.c_str(), F_OK) != 0)
        return {};
    return engine::Files::from_utf8("sudo setcap cap_wake_alarm+ep " + shell_word(helper));
}

std::wstring wake_permission_fingerprint() {
    const std::string helper = helper_beside_program();
    struct stat info {};
    if (helper.empty() || stat(helper.c_str(), &info) != 0)
        return engine::Files::from_utf8(helper);
    return engine::Files::from_utf8(helper + " " + std::to_string(info.st_ino) + " " +
                                    std::to_string(info.st_ctim.tv_sec) + "." +
                                    std::to_string(info.st_ctim.tv_nsec));
}
