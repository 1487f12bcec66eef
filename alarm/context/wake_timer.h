// The system's timer that wakes the computer from suspend at a wall-clock moment, for "Wake
// Computer for Alarms" (scheduler/wake_schedule.h decides when). The program only sets and
// clears it and never waits on it: once the computer is back, the wall-clock timer
// (ui/wall_clock_timer_wx.h) wakes the scheduler as after any suspend, and the alarm rings
// through the normal path. The timer keeps nothing awake and holds back no suspend; closing it
// (the destructor) cancels the wake-up it holds.
//
// Linux (wake_timer_posix.cpp): a timerfd on CLOCK_REALTIME_ALARM set to an absolute time; when
// the machine suspends, the kernel programs the real-time clock's alarm for the earliest such
// timer. Having one needs the capability CAP_WAKE_ALARM (README, "Waking the computer").
// Windows (wake_timer_win.cpp): a waitable timer set with fResume, governed by the power plan's
// "Allow wake timers".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class WakeTimerRefusal {
    None,
    NotPermitted, // the system does not let this program wake the computer (EPERM)
    Unavailable,  // the system has no such timer, or setting it failed otherwise
};

struct WakeTimerStatus {
    WakeTimerRefusal refusal = WakeTimerRefusal::None;
    std::wstring detail; // the system's words, for the log ("timerfd_create: Operation not permitted")
    bool ok() const { return refusal == WakeTimerRefusal::None; }
};

class WakeTimer {
  public:
    virtual ~WakeTimer() = default;
    // Wakes the computer at that moment (seconds since 1970, UTC) should it be suspended then,
    // replacing any earlier setting. A moment already past does nothing for a computer that is
    // awake.
    virtual WakeTimerStatus arm_at(int64_t seconds_since_1970) = 0;
    virtual void disarm() = 0;
};

// The system's timer, not yet set; null, with the reason in status, when this program may not or
// cannot have one. On Linux the permission is checked here, so a refusal comes at once; when
// Tolvane may not have the timer but tolvane-wake beside it may, the timer is the helper's.
std::unique_ptr<WakeTimer> open_system_wake_timer(WakeTimerStatus& status);

// For the message that tells of a refusal (NotPermitted) at start: what the user can run to let
// this program wake the computer again, one command line (Linux: setcap on tolvane-wake beside the
// program, its path quoted for the shell where it needs it); empty where nothing can be run.
std::wstring wake_permission_command();
// The file whose permission decides, as it is now (path, inode and change time on Linux): an
// update that replaces it, or a capability given and taken again, changes it, so a refusal after
// that counts as a new one. Empty where no file decides.
std::wstring wake_permission_fingerprint();
