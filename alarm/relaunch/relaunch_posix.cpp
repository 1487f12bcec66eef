// tolvane-relaunch on Linux: a pidfd sees the end of any process, not only of a child; programs
// are started with posix_spawn, the restarted Tolvane in a session of its own.
#include "relaunch/relaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

void report(const std::string& text) {
    std::fprintf(stderr, "tolvane-relaunch: %s\n", text.c_str());
}

void wait_for_process_exit(long pid, int wait_ms) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
        pollfd ready{fd, POLLIN, 0};
        while (poll(&ready, 1, wait_ms) < 0 && errno == EINTR) {
        }
        close(fd);
        return;
    }
    if (errno == ESRCH)
        return; // gone already
    for (int waited = 0; waited < wait_ms && kill(static_cast<pid_t>(pid), 0) == 0; waited += 50)
        usleep(50000);
}

std::string run_and_wait(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn gives its error as its result; errno says nothing about it.
    const int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return std::strerror(error);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return std::string();
}

std::string start_detached(const std::string& program) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string name = program;
    char* const argv[] = {name.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? std::string() : std::strerror(error);
}

int main(int argc, char** argv) {
    // The session this runs in may end (the user logs out): then there is nothing to come back to.
    signal(SIGHUP, SIG_DFL);
    return relaunch_main(std::vector<std::string>(argv, argv + argc));
}
