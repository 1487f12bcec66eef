// Update check: once per start, when the settings allow it, the program fetches the release
// description of "tolvane" from the maker's server and offers the web updater when it names a
// build newer than this one. The answer may take long or never come, and the scheduler must keep
// firing alarms meanwhile, so the fetch runs on a worker thread; the window layer is told when
// the answer is in and decides on its own thread. Quitting abandons the fetch at once.
//
// Comparing with the program's own build number (0 unless a release build sets one) keeps a user
// who already runs the newest release from being asked at every start.
#include "update/update_check.h"

#include "release_version.h"

#include "update/release_info.h"

#include "engine/byte_text.h"

#include "vemo_system/config.h"
#include "vemo_system/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

#ifndef QUARROW_META_BASE_URL
#error "QUARROW_META_BASE_URL must be defined by the build"
#endif
#ifndef QUARROW_SITE_URL
#error "QUARROW_SITE_URL must be defined by the build"
#endif

std::wstring update_meta_base_url() {
    // A test or a staging install points the program at another server without rebuilding.
    const char* override_url = std::getenv("QUARROW_META_URL");
    if (override_url != nullptr && *override_url != '\0')
        return engine::widen_bytes(override_url);
    return engine::widen_bytes(QUARROW_META_BASE_URL);
}

std::wstring release_description_url() {
    return update_meta_base_url() + L"release_" + update_product_key + L".xml";
}

int32_t tolvane_build_number() {
    return TOLVANE_BUILD_NUMBER;
}

std::wstring maker_site_url() {
    return engine::widen_bytes(QUARROW_SITE_URL);
}

bool update_offered(const void* bytes, std::size_t size, int32_t own_build) {
    using namespace engine;
    // The block is only needed while the file is parsed from it.
    MemoryBlock_t* block = MemoryBlock::create(bytes, size);
    ConfigFile_t* file = ConfigFile::load_xml(block);
    MemoryBlock::release(block);
    if (file == nullptr)
        return false;
    AlarmReleaseInfo info;
    ConfigNode_t* root = ConfigFile::get_root(file);
    const bool offered = root != nullptr && read_alarm_release_info(root, info) && info.build > own_build;
    ConfigFile::release(file);
    return offered;
}

std::wstring update_question_text() {
    return L"A new version of Tolvane is available.  Would you like to launch the web updater to download "
           L"and install it?\r\n\r\nTo disable checking for updates in the future, use the Help menu.";
}

std::wstring copy_error_text(const std::wstring& site_url) {
    return L"Unable to launch web updater.  Are you sure the updater is not already running?  If the problem "
           L"persists, please try updating manually by visiting " +
           site_url;
}

// ---- The fetch on a worker thread ----
//
// The worker starts tolvane-fetch in a process group of its own and reads its standard output
// (the body) and standard error (the reason of a failure) until both close, then reaps it. The
// child is killed, with anything it started, when it writes more than the body bound, when it
// outlives the transfer's own time-out, or when the fetch is released; a wake-up pipe ends the
// worker's wait at once in that last case even if something still holds the child's output open.
//
// The child's pid is only signalled while it is known to be unreaped (guarded by the mutex): the
// worker first waits for the exit without reaping, then reaps under the mutex, so a released
// fetch can never kill a process that reused the number.

namespace {

// Beyond the transfer's own time-out, how long the program is given before it is killed.
constexpr int grace_seconds = 10;
// The longest reason kept from the program's standard error.
constexpr std::size_t max_reason_bytes = 512;

// The first line of text, without its ending.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

struct UpdateFetch {
    std::string program;
    std::string url;
    bool url_has_bytes = false;
    UpdateFetchBounds bounds;
    std::thread worker;
    std::atomic<bool> done{false};
    UpdateFetchResult result; // written by the worker before done is set
    std::function<void()> notify;
    int wake[2] = {-1, -1}; // release writes a byte to wake[1]
    std::mutex mutex;
    bool released = false; // guarded by mutex: no child started and no notify once set
    pid_t child = -1;      // guarded by mutex: the unreaped child, leader of its own group

    // Kills the child's process group while the child is unreaped.
    void kill_child() {
        std::lock_guard<std::mutex> lock(mutex);
        if (child > 0)
            kill(-child, SIGKILL);
    }
};

namespace {

// Starts the program; its pid in fetch->child. An errno value on failure.
int spawn_child(UpdateFetch* fetch, int out_fd, int err_fd) {
    std::vector<std::string> args = fetch_program_arguments(fetch->program, fetch->url, fetch->bounds);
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
        std::lock_guard<std::mutex> lock(fetch->mutex);
        if (!fetch->released) {
            pid_t pid = -1;
            error = posix_spawn(&pid, fetch->program.c_str(), &actions, &attributes, argv.data(), environ);
            if (error == 0)
                fetch->child = pid;
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Waits for the child's exit without reaping it, then reaps it under the mutex. Its wait status.
int reap_child(UpdateFetch* fetch) {
    const pid_t pid = fetch->child; // only this thread changes it once set
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    std::lock_guard<std::mutex> lock(fetch->mutex);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    fetch->child = -1;
    return status;
}

void run_fetch(UpdateFetch* fetch) {
    UpdateFetchResult& result = fetch->result;
    const std::string name = fetch->program.empty() ? std::string(fetch_program_name) : fetch->program;
    if (!fetch->url_has_bytes) {
        result.failure = "the URL has a character with no single-byte form";
        return;
    }
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.failure = std::string("cannot make pipes: ") + std::strerror(errno);
        result.program_failed = true;
        close_fd(out[0]), close_fd(out[1]), close_fd(err[0]), close_fd(err[1]);
        return;
    }
    const int spawn_error = spawn_child(fetch, out[1], err[1]);
    close_fd(out[1]);
    close_fd(err[1]);
    if (spawn_error != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        result.failure = "cannot start " + name + ": " + std::strerror(spawn_error);
        result.program_failed = true;
        return;
    }

    const uint64_t body_limit =
        fetch->bounds.max_body_bytes < 0 ? 0 : static_cast<uint64_t>(fetch->bounds.max_body_bytes);
    const bool has_deadline = fetch->bounds.timeout_seconds > 0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(int64_t{fetch->bounds.timeout_seconds} + grace_seconds);
    std::string reason;
    enum class Stop { none, released, too_long, overdue, wait_failed } stop = Stop::none;
    int wait_error = 0;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {fetch->wake[0], POLLIN, 0}};
    char buffer[65536];
    while (stop == Stop::none && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        int wait_ms = -1;
        if (has_deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                stop = Stop::overdue;
                break;
            }
            wait_ms = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
        }
        if (poll(fds, 3, wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            wait_error = errno;
            stop = Stop::wait_failed;
            break;
        }
        if (fds[2].revents != 0) {
            stop = Stop::released;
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
                if (reason.size() < max_reason_bytes)
                    reason.append(buffer, std::min(count, max_reason_bytes - reason.size()));
            } else if (count > body_limit - std::min<uint64_t>(result.body.size(), body_limit)) {
                stop = Stop::too_long;
            } else {
                result.body.append(buffer, count);
            }
        }
    }
    close_fd(out[0]);
    close_fd(err[0]);
    if (stop != Stop::none)
        fetch->kill_child();
    const int status = reap_child(fetch);

    if (stop == Stop::too_long) {
        result.failure = name + " wrote more than " + std::to_string(body_limit) + " bytes";
    } else if (stop == Stop::overdue) {
        result.failure = name + " did not end within " +
                         std::to_string(int64_t{fetch->bounds.timeout_seconds} + grace_seconds) + " s";
    } else if (stop == Stop::wait_failed) {
        result.failure = "cannot wait for " + name + ": " + std::strerror(wait_error);
    } else if (stop == Stop::released) {
        result.failure = "the fetch was abandoned";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.loaded = true;
        return;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == fetch_failed_exit_code) {
        // The transfer failed; the program said why.
        result.failure = first_line(reason);
        if (result.failure.empty())
            result.failure = name + " failed without a reason";
        result.body.clear();
        return;
    } else if (WIFEXITED(status)) {
        result.failure = name + " ended with code " + std::to_string(WEXITSTATUS(status));
        if (!first_line(reason).empty())
            result.failure += ": " + first_line(reason);
    } else {
        result.failure = name + " was ended by signal " + std::to_string(WTERMSIG(status));
    }
    result.body.clear();
    result.program_failed = true;
}

} // namespace

std::string update_fetch_program() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return (std::filesystem::path(path).parent_path() / fetch_program_name).string();
}

UpdateFetch* start_update_fetch(const std::wstring& url, std::function<void()> notify,
                                const UpdateFetchBounds& bounds, const std::string& program) {
    auto* fetch = new UpdateFetch;
    fetch->notify = std::move(notify);
    fetch->bounds = bounds;
    fetch->program = program.empty() ? update_fetch_program() : program;
    fetch->url_has_bytes = engine::narrow_to_bytes(url, fetch->url);
    if (pipe2(fetch->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete fetch;
        return nullptr;
    }
    try {
        fetch->worker = std::thread([fetch] {
            run_fetch(fetch);
            fetch->done.store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(fetch->mutex);
            if (!fetch->released && fetch->notify)
                fetch->notify();
        });
    } catch (const std::system_error&) {
        close_fd(fetch->wake[0]);
        close_fd(fetch->wake[1]);
        delete fetch;
        return nullptr;
    }
    return fetch;
}

bool update_fetch_done(const UpdateFetch* fetch) {
    return fetch != nullptr && fetch->done.load(std::memory_order_acquire);
}

const UpdateFetchResult* update_fetch_result(const UpdateFetch* fetch) {
    return update_fetch_done(fetch) ? &fetch->result : nullptr;
}

bool update_fetch_offers_update(const UpdateFetch* fetch, int32_t own_build) {
    if (!update_fetch_done(fetch) || !fetch->result.loaded)
        return false;
    return update_offered(fetch->result.body.data(), fetch->result.body.size(), own_build);
}

void release_update_fetch(UpdateFetch*& fetch) {
    if (fetch == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(fetch->mutex);
        fetch->released = true;
        // Killing the child ends its output; the wake-up byte ends the worker's wait regardless.
        if (fetch->child > 0)
            kill(-fetch->child, SIGKILL);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fetch->wake[1], &byte, 1);
    if (fetch->worker.joinable())
        fetch->worker.join();
    close_fd(fetch->wake[0]);
    close_fd(fetch->wake[1]);
    delete fetch;
    fetch = nullptr;
}
