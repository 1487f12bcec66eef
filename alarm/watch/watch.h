// tolvane-watch's steps that differ between platforms (watch_posix.cpp, watch_win.cpp); the
// order of them is watch_main.cpp's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole program, from the command line's arguments (UTF-8, the program's own name first);
// the platform's entry point calls it.
int watch_main(const std::vector<std::string>& arguments);

// The path of Tolvane in this program's own folder (never looked up on PATH).
std::string watched_program();

// How a run of the watched program ended.
struct ProgramEnd {
    bool started = false;  // false: it could not be started (why in `how`)
    bool abnormal = false; // a crash or a kill that was not an ending; see the platform's file
    int exit_code = 0;     // for an end that was not abnormal
    std::string how;       // for the log and the user: "signal 11 (Segmentation fault)"
};
// Runs the program (argv[0] its path) with this program's environment and standard streams, and
// waits for it to end, however it ends, without waking meanwhile.
ProgramEnd run_and_wait(const std::vector<std::string>& argv);

// True once the session asked this program itself to end (Linux: SIGTERM, SIGHUP or SIGINT,
// which are passed on to the program running): then nothing is started again.
bool session_ending();

// Seconds since 1970 on the wall clock, and seconds on a clock that only moves forward.
int64_t wall_seconds();
int64_t steady_seconds();

// Writes the text as Tolvane's data folder's file of that name, whole or not at all; false when it
// cannot (no such folder: Tolvane never ran for this user).
bool write_data_file(const std::string& name, const std::string& text);

// Says what happened where somebody may read it (standard error).
void report(const std::string& text);
