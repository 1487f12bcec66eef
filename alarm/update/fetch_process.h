// Running the fetch program for the update check: the half of the fetch that differs between
// platforms (update_check_posix.cpp, update_check_win.cpp). The update check's worker thread calls
// run_fetch_program once; release_update_fetch calls cancel_fetch_process from the
// user-interface thread, at any moment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The platform's record of one fetch: what wakes the worker, the child while it runs.
struct FetchProcess;

// How one run of the program ended.
struct FetchProgramRun {
    enum class End {
        exited,      // ended by itself with code
        abnormal,    // ended by a signal (Linux) or a crash (Windows); how says which
        not_started, // could not be started; how says why, naming the program
        released,    // the fetch was cancelled; the program was killed
        too_long,    // wrote more than the body bound; killed
        overdue,     // outlived the deadline; killed
        wait_failed, // waiting for it failed; how says why; killed
    };
    End end = End::not_started;
    int code = 0;
    std::string how;
    std::string body;   // standard output, up to the bound
    std::string reason; // the start of standard error
};

struct FetchProgramLimits {
    std::uint64_t body_bytes = 0;
    std::size_t reason_bytes = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Null when the means of waking the worker cannot be made.
FetchProcess* make_fetch_process();
// Any thread: kills the program if it runs, and ends the worker's wait; no program is started
// once this has been called.
void cancel_fetch_process(FetchProcess* process);
// The worker: starts argv (argv[0] the program's path, never looked up) with standard input
// empty and its output read here, and returns once it has ended and been reaped. name is how
// messages call the program.
FetchProgramRun run_fetch_program(FetchProcess* process, const std::vector<std::string>& argv,
                                  const std::string& name, const FetchProgramLimits& limits);
// After the worker has returned.
void free_fetch_process(FetchProcess*& process);
