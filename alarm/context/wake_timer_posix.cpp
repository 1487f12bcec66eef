// The wake timer on Linux: a timerfd on CLOCK_REALTIME_ALARM, set to an absolute wall-clock time
// (TFD_TIMER_ABSTIME), which the kernel's alarm timers carry over a suspend by programming the
// real-time clock's alarm. Its expiry is never read: nothing in the program waits on it (the
// descriptor is in no main loop), and each setting resets its count.
//
// To look at it: /proc/<pid>/fdinfo/<fd> shows "clockid: 8" and the time left as it_value. A
// cleared alarm timer keeps showing the time left to the moment it last held (Linux 6.18 does
// not reset it), though the kernel took it off its queue; /proc/timer_list (an entry
// "alarmtimer_fired" with the moment in nanoseconds) shows what is queued.
#include "context/wake_timer.h"

#include "vemo_system/files.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

WakeTimerStatus failure(const char* call, int error) {
    WakeTimerStatus status;
    status.refusal = error == EPERM ? WakeTimerRefusal::NotPermitted : WakeTimerRefusal::Unavailable;
    const std::string text = std::string(call) + ": " + std::strerror(error);
    status.detail = engine::Files::from_utf8(text);
    return status;
}

class TimerfdWakeTimer final : public WakeTimer {
  public:
    explicit TimerfdWakeTimer(int fd) : fd_(fd) {}
    ~TimerfdWakeTimer() override { close(fd_); } // the kernel drops the alarm with the descriptor
    TimerfdWakeTimer(const TimerfdWakeTimer&) = delete;
    TimerfdWakeTimer& operator=(const TimerfdWakeTimer&) = delete;

    WakeTimerStatus arm_at(int64_t seconds_since_1970) override {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds_since_1970);
        // An absolute time of 0 would disarm the timer instead of setting it.
        if (when.it_value.tv_sec <= 0)
            when.it_value.tv_nsec = 1;
        if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
            return failure("timerfd_settime", errno);
        return {};
    }

    void disarm() override {
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
    }

  private:
    int fd_;
};

} // namespace

std::unique_ptr<WakeTimer> open_system_wake_timer(WakeTimerStatus& status) {
    status = {};
    // Without CAP_WAKE_ALARM the kernel refuses the alarm clock here with EPERM (and a descriptor
    // handed to a process without it cannot be set); a kernel without alarm timers says EINVAL.
    const int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) {
        status = failure("timerfd_create", errno);
        return nullptr;
    }
    // Clearing it asks the kernel once more, where it checks the capability on setting too.
    const itimerspec off{};
    if (timerfd_settime(fd, 0, &off, nullptr) != 0) {
        status = failure("timerfd_settime", errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<TimerfdWakeTimer>(fd);
}
