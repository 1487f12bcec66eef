#include "ui/wall_clock_timer_wx.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

WallClockTimer::WallClockTimer(std::function<void()> on_wake) : on_wake_(std::move(on_wake)) {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd_ >= 0)
        watch_ =
            g_unix_fd_add(fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&WallClockTimer::on_ready), this);
}

WallClockTimer::~WallClockTimer() {
    disarm();
    if (watch_ != 0)
        g_source_remove(watch_);
    if (fd_ >= 0)
        close(fd_);
}

void WallClockTimer::arm_at(int64_t seconds_since_1970) {
    if (fd_ >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds_since_1970);
        // An absolute time of 0 would disarm the timer instead of waking it.
        if (when.it_value.tv_sec <= 0)
            when.it_value.tv_nsec = 1;
        if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0) {
            armed_ = true;
            return;
        }
    }
    // No timerfd: a timeout on the main loop's clock, as near as it can say.
    if (fallback_ != 0)
        g_source_remove(fallback_);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t wait_ms =
        seconds_since_1970 * 1000 - (static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    fallback_ = g_timeout_add(static_cast<guint>(wait_ms > 0 ? wait_ms : 0),
                              reinterpret_cast<GSourceFunc>(&WallClockTimer::on_timeout), this);
}

void WallClockTimer::disarm() {
    if (armed_) {
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
        armed_ = false;
    }
    if (fallback_ != 0) {
        g_source_remove(fallback_);
        fallback_ = 0;
    }
}

int WallClockTimer::on_ready(int fd, unsigned, void* self) {
    uint64_t expirations = 0;
    // ECANCELED: the clock was set. That is a reason to plan again, like an expiry.
    const ssize_t got = read(fd, &expirations, sizeof expirations);
    if (got < 0 && errno != ECANCELED)
        return G_SOURCE_CONTINUE; // nothing to read after all
    auto* timer = static_cast<WallClockTimer*>(self);
    timer->armed_ = false;
    timer->on_wake_();
    return G_SOURCE_CONTINUE;
}

int WallClockTimer::on_timeout(void* self) {
    auto* timer = static_cast<WallClockTimer*>(self);
    timer->fallback_ = 0;
    timer->on_wake_();
    return G_SOURCE_REMOVE;
}
