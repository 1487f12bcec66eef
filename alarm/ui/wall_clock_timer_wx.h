// A one-shot timer on the wall clock, watched by the toolkit's main loop.
#pragma once

#include <cstdint>
#include <functional>

// Wakes at a wall-clock second however the clock gets there: a timer on the monotonic clock
// would ring late after a suspend or when the clock is set forward, so this one is armed on the
// real-time clock, and it also wakes at once whenever the clock is set, so the caller can plan
// again. Without a timerfd, a plain main-loop timeout stands in.
class WallClockTimer {
  public:
    explicit WallClockTimer(std::function<void()> on_wake);
    ~WallClockTimer();
    WallClockTimer(const WallClockTimer&) = delete;
    WallClockTimer& operator=(const WallClockTimer&) = delete;

    // Replaces any earlier arming; a moment already past wakes at once.
    void arm_at(int64_t seconds_since_1970);
    void disarm();

  private:
    static int on_ready(int fd, unsigned condition, void* self);
    static int on_timeout(void* self);
    std::function<void()> on_wake_;
    int fd_ = -1;
    bool armed_ = false;    // so frames do not pay a system call each to disarm an idle timer
    unsigned watch_ = 0;    // main-loop source of the timerfd
    unsigned fallback_ = 0; // main-loop timeout when there is no timerfd
};
