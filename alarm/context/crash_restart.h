// What tolvane-watch (alarm/watch/) and Tolvane agree on about starting Tolvane again after it
// ended abnormally: the rule that stops a fault that repeats from restarting it for ever, the
// argument that tells a restarted Tolvane since when it was down, and the small file that tells
// the next start that restarting was given up. Plain C++ with no library: the watcher, which
// stays resident beside Tolvane, compiles this file itself and links nothing else of ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// After this many abnormal ends within CRASH_WINDOW_SECONDS the watcher gives up.
constexpr int CRASH_RESTART_LIMIT = 3;
constexpr int64_t CRASH_WINDOW_SECONDS = 600;

// The abnormal ends the watcher has seen, on a clock that only moves forward (seconds).
struct CrashHistory {
    std::vector<int64_t> ends;
};
// Notes an abnormal end at that moment; true when Tolvane is to be started again, false when this
// was the CRASH_RESTART_LIMIT-th within the window. Ends older than the window are forgotten.
bool note_abnormal_end(CrashHistory& history, int64_t steady_seconds);

// The argument the watcher adds to Tolvane's own when it starts it again:
// "--restarted-after-crash=<seconds since 1970>:<how it ended>".
constexpr const char* RESTARTED_AFTER_CRASH_OPTION = "--restarted-after-crash=";
std::string restarted_after_crash_argument(int64_t ended_at, const std::string& how);
// Reads such an argument; false for any other. how is kept to printable ASCII, at most 120 bytes.
bool parse_restarted_after_crash(const std::string& argument, int64_t& ended_at, std::string& how);

// One abnormal end: when (seconds since 1970) and how ("signal 11 (Segmentation fault)").
struct AbnormalEnd {
    int64_t at = 0;
    std::string how;
    bool operator==(const AbnormalEnd&) const = default;
};

// The file in Tolvane's data folder that says the watcher gave up: one line per abnormal end of
// the last run of them, "<seconds since 1970> <how>". The next start of Tolvane tells the user
// and removes it.
constexpr const char* RESTART_STOPPED_FILE = "restart_stopped.txt";
std::string restart_stopped_text(const std::vector<AbnormalEnd>& ends);
// The ends a file of that form lists, oldest first; lines that are not of the form are skipped.
std::vector<AbnormalEnd> parse_restart_stopped(const std::string& text);
