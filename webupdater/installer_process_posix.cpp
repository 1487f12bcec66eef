// The installer started with posix_spawn from an argument vector that holds its path alone. It
// gets no descriptor of the updater's beyond the standard three, and default signal handling.
#include "installer_process.h"

#include "paths.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine {

installer_process::~installer_process() {
    wait();
}

bool installer_process::start(const std::wstring& path) {
    if (process_ != -1)
        return false;
    std::string file = narrow_path(path);
    if (access(file.c_str(), X_OK) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The toolkit's own pipes and the transfer's sockets stay with the updater.
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    char* argv[] = {file.data(), nullptr};
    pid_t child = -1;
    if (ready && posix_spawn(&child, file.c_str(), &actions, &attributes, argv, environ) == 0)
        process_ = child;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return process_ != -1;
}

int installer_process::wait() {
    if (process_ == -1)
        return -1;
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(static_cast<pid_t>(process_), &status, 0);
    } while (ended < 0 && errno == EINTR);
    process_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace engine
