// What Tolvane and tolvane-wake say to each other over the socket that is the helper's standard
// input and output. tolvane-wake is the small program beside Tolvane that may hold the
// capability CAP_WAKE_ALARM (given to its file with setcap) when Tolvane itself may not: a
// program with file capabilities runs in the loader's secure mode, which ignores the $ORIGIN run
// path through which Tolvane finds its engine library, and the kernel checks the capability each
// time an alarm timer is set, so the timer must live in the process that has it.
//
// One line each way per step, ASCII, ended by '\n':
//   helper, once at start:  "ready" | "refused <errno> <words>"  (then it ends)
//   Tolvane:                "set <seconds since 1970>" | "clear"
//   helper, to each:        "ok" | "error <errno> <words>"
// The helper ends when its input closes; its timer, and the wake-up it holds, go with it.
#pragma once

constexpr const char* WAKE_HELPER_PROGRAM = "tolvane-wake";
constexpr const char* WAKE_HELPER_READY = "ready";
constexpr const char* WAKE_HELPER_REFUSED = "refused";
constexpr const char* WAKE_HELPER_OK = "ok";
constexpr const char* WAKE_HELPER_ERROR = "error";
constexpr const char* WAKE_HELPER_SET = "set";
constexpr const char* WAKE_HELPER_CLEAR = "clear";
// Longest line either side sends, '\n' included.
constexpr int WAKE_HELPER_LINE_MAX = 256;
