// The fetch program on Linux. The worker starts tolvane-fetch with posix_spawn in a process group
// of its own and reads its standard output (the body) and standard error (the reason of a
// failure) until both close, then reaps it. The group is killed when the program writes more than
// the body bound, outlives the deadline, or the fetch is cancelled; a wake-up pipe ends the
// worker's wait at once in that last case even if something still holds the child's output open.
//
// The child's pid is only signalled while it is known to be unreaped (guarded by the mutex): the
// worker first waits for the exit without reaping, then reaps under the mutex, so a cancelled
// fetch can never kill a process that reused the number.
#include "update/fetch_process.h"
#include "update/update_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>

extern char** environ;

struct FetchProcess {
    int wake[2] = {-1, -1}; // cancel writes a byte to wake[1]
    std::mutex mutex;
    bool cancelled = false; // guarded by mutex: no child started once set
    pid_t child = -1;       // guarded by mutex: the unreaped child, leader of its own group

    // Kills the child's process group while the child is unreaped.
    void kill_child() {
        std::lock_guard<std::mutex> lock(mutex);
        if (child > 0)
            kill(-child, SIGKILL);
    }
};

namespace {

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Starts the program; its pid in process->child. An errno value on failure.
int spawn_child(FetchProcess* process, const std::vector<std::string>& arguments, int out_fd, int err_fd) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Nothing of this program goes with the child: no descriptor but its three standard ones,
    // no blocked or handled signal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    int error = ECANCELED;
    {
        std::lock_guard<std::mutex> lock(process->mutex);
        if (!process->cancelled) {
            pid_t pid = -1;
            error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
            if (error == 0)
                process->child = pid;
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Waits for the child's exit without reaping it, then reaps it under the mutex. Its wait status.
int reap_child(FetchProcess* process) {
    const pid_t pid = process->child; // only this thread changes it once set
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    std::lock_guard<std::mutex> lock(process->mutex);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    process->child = -1;
    return status;
}

} // namespace

FetchProcess* make_fetch_process() {
    auto* process = new FetchProcess;
    if (pipe2(process->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete process;
        return nullptr;
    }
    return process;
}

void cancel_fetch_process(FetchProcess* process) {
    {
        std::lock_guard<std::mutex> lock(process->mutex);
        process->cancelled = true;
        // Killing the child ends its output; the wake-up byte ends the worker's wait regardless.
        if (process->child > 0)
            kill(-process->child, SIGKILL);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(process->wake[1], &byte, 1);
}

void free_fetch_process(FetchProcess*& process) {
    if (process == nullptr)
        return;
    close_fd(process->wake[0]);
    close_fd(process->wake[1]);
    delete process;
    process = nullptr;
}

FetchProgramRun run_fetch_program(FetchProcess* process, const std::vector<std::string>& argv,
                                  const std::string& name, const FetchProgramLimits& limits) {
    using End = FetchProgramRun::End;
    FetchProgramRun run;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        run.how = std::string("cannot make pipes: ") + std::strerror(errno);
        close_fd(out[0]), close_fd(out[1]), close_fd(err[0]), close_fd(err[1]);
        return run;
    }
    const int spawn_error = spawn_child(process, argv, out[1], err[1]);
    close_fd(out[1]);
    close_fd(err[1]);
    if (spawn_error != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        run.how = "cannot start " + name + ": " + std::strerror(spawn_error);
        return run;
    }

    std::optional<End> stop;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {process->wake[0], POLLIN, 0}};
    char buffer[65536];
    while (!stop && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        int wait_ms = -1;
        if (limits.deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *limits.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                stop = End::overdue;
                break;
            }
            wait_ms = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
        }
        if (poll(fds, 3, wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            run.how = std::strerror(errno);
            stop = End::wait_failed;
            break;
        }
        if (fds[2].revents != 0) {
            stop = End::released;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                fds[i].fd = -1;
                continue;
            }
            const auto count = static_cast<std::size_t>(got);
            if (i == 1) {
                if (run.reason.size() < limits.reason_bytes)
                    run.reason.append(buffer, std::min(count, limits.reason_bytes - run.reason.size()));
            } else if (count > limits.body_bytes - std::min<uint64_t>(run.body.size(), limits.body_bytes)) {
                stop = End::too_long;
            } else {
                run.body.append(buffer, count);
            }
        }
    }
    close_fd(out[0]);
    close_fd(err[0]);
    if (stop)
        process->kill_child();
    const int status = reap_child(process);

    if (stop) {
        run.end = *stop;
    } else if (WIFEXITED(status)) {
        run.end = End::exited;
        run.code = WEXITSTATUS(status);
    } else {
        run.end = End::abnormal;
        run.how = "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

std::string update_fetch_program() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return (std::filesystem::path(path).parent_path() / fetch_program_name).string();
}
