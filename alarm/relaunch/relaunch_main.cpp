// tolvane-relaunch: runs the web updater for Tolvane and starts Tolvane again when it ends.
//
// Tolvane quits when it starts the updater, so that an installer can replace it. Whatever then
// happens (the new release installed, the updater closed or cancelled, a download or installer
// that failed, the updater killed), an alarm clock must be running afterwards: this small program
// waits for Tolvane to have quit, runs the updater as its child, waits for it to end however it
// ends, and then starts the program file again (the new one after an installation, the old one
// otherwise), unless a Tolvane already runs by then.
//
//     tolvane-relaunch --wait-pid PID --instance NAME --program PATH -- UPDATER [ARGUMENTS...]
//
// Ends 0 once it has done that, 1 when the program could not be started again, 2 for a bad
// command line. Tolvane starts it detached, in a session of its own (update/updater_launch.cpp).
#include "app/single_instance.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Tolvane quits within a moment of starting this program; one that is still saving after this
// long is left to finish on its own.
constexpr int QUIT_WAIT_MS = 30000;

void report(const std::string& text) {
    std::fprintf(stderr, "tolvane-relaunch: %s\n", text.c_str());
}

bool whole_number(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value > 0;
}

// Waits until the process has ended (or the wait runs out). A pidfd sees the end of any process,
// not only of a child.
void wait_for_exit(pid_t pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd ready{fd, POLLIN, 0};
        while (poll(&ready, 1, QUIT_WAIT_MS) < 0 && errno == EINTR) {
        }
        close(fd);
        return;
    }
    if (errno == ESRCH)
        return; // gone already
    for (int waited = 0; waited < QUIT_WAIT_MS && kill(pid, 0) == 0; waited += 50)
        usleep(50000);
}

// Runs the program as a child and waits for it; 0, or the error that kept it from starting.
int run_and_wait(const std::vector<char*>& argv) {
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return error;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

// Starts the program detached, in a session of its own, and does not wait for it; 0, or the
// error that kept it from starting.
int start_detached(const std::string& program) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string name = program;
    char* const argv[] = {name.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

} // namespace

int main(int argc, char** argv) {
    long wait_pid = 0;
    std::string instance, program;
    int first_updater_argument = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            first_updater_argument = i + 1;
            break;
        }
        if (i + 1 >= argc) {
            report("option " + option + " needs a value");
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--wait-pid" && whole_number(value, wait_pid))
            continue;
        if (option == "--instance")
            instance = value;
        else if (option == "--program")
            program = value;
        else {
            report("unknown option or bad value: " + option + " " + value);
            return 2;
        }
    }
    if (first_updater_argument < 0 || first_updater_argument >= argc || instance.empty() || program.empty() ||
        program[0] != '/') {
        report("usage: tolvane-relaunch --wait-pid PID --instance NAME --program /PATH -- UPDATER "
               "[ARGUMENTS...]");
        return 2;
    }
    // The session this runs in may end (the user logs out): then there is nothing to come back to.
    signal(SIGHUP, SIG_DFL);

    if (wait_pid > 0)
        wait_for_exit(static_cast<pid_t>(wait_pid));
    std::vector<char*> updater(argv + first_updater_argument, argv + argc);
    updater.push_back(nullptr);
    // posix_spawn gives its error as its result; errno says nothing about it.
    if (const int error = run_and_wait(updater); error != 0)
        report(std::string("cannot start the updater ") + updater[0] + ": " + std::strerror(error));
    if (instance_running(instance))
        return 0; // started again already (by the installer, or by the user)
    if (const int error = start_detached(program); error != 0) {
        report("cannot start " + program + " again: " + std::strerror(error));
        return 1;
    }
    return 0;
}
