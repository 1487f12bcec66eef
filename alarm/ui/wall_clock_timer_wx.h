// A one-shot timer on the wall clock, watched by the toolkit's main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// Wakes at a wall-clock second however the clock gets there: a timer on the monotonic clock
// would ring late after a suspend or when the clock is set forward, so this one is armed on the
// real-time clock, and it also wakes at once whenever the clock is set, so the caller can plan
// again. On Linux that is a timerfd (without one, a plain main-loop timeout stands in); on
// Windows an absolute waitable timer, and the clock-set message.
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
    struct Watch; // the system's timer and how the main loop hears of it
    std::unique_ptr<Watch> watch_;
};
