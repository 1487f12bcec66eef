#include "ui/wall_clock_timer_wx.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

struct WallClockTimer::Watch {
    static gboolean on_ready(int fd, GIOCondition condition, gpointer self);
    static gboolean on_timeout(gpointer self);

    std::function<void()> on_wake;
    int fd = -1;
    bool armed = false;     // so frames do not pay a system call each to disarm an idle timer
    unsigned fd_source = 0; // main-loop source of the timerfd
    unsigned fallback = 0;  // main-loop timeout when there is no timerfd
};

WallClockTimer::WallClockTimer(std::function<void()> on_wake) : watch_(std::make_unique<Watch>()) {
    Watch& w = *watch_;
    w.on_wake = std::move(on_wake);
    w.fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (w.fd >= 0)
        w.fd_source = g_unix_fd_add(w.fd, G_IO_IN, &Watch::on_ready, &w);
}

WallClockTimer::~WallClockTimer() {
    disarm();
    if (watch_->fd_source != 0)
        g_source_remove(watch_->fd_source);
    if (watch_->fd >= 0)
        close(watch_->fd);
}

void WallClockTimer::arm_at(int64_t seconds_since_1970) {
    Watch& w = *watch_;
    if (w.fd >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds_since_1970);
        // An absolute time of 0 would disarm the timer instead of waking it.
        if (when.it_value.tv_sec <= 0)
            when.it_value.tv_nsec = 1;
        if (timerfd_settime(w.fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0) {
            w.armed = true;
            return;
        }
    }
    // No timerfd: a timeout on the main loop's clock, as near as it can say.
    if (w.fallback != 0)
        g_source_remove(w.fallback);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t wait_ms =
        seconds_since_1970 * 1000 - (static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    w.fallback = g_timeout_add(static_cast<guint>(wait_ms > 0 ? wait_ms : 0), &Watch::on_timeout, &w);
}

void WallClockTimer::disarm() {
    Watch& w = *watch_;
    if (w.armed) {
        const itimerspec off{};
        timerfd_settime(w.fd, 0, &off, nullptr);
        w.armed = false;
    }
    if (w.fallback != 0) {
        g_source_remove(w.fallback);
        w.fallback = 0;
    }
}

gboolean WallClockTimer::Watch::on_ready(int fd, GIOCondition, gpointer self) {
    uint64_t expirations = 0;
    // ECANCELED: the clock was set. That is a reason to plan again, like an expiry.
    const ssize_t got = read(fd, &expirations, sizeof expirations);
    if (got < 0 && errno != ECANCELED)
        return G_SOURCE_CONTINUE; // nothing to read after all
    auto* timer = static_cast<Watch*>(self);
    timer->armed = false;
    timer->on_wake();
    return G_SOURCE_CONTINUE;
}

gboolean WallClockTimer::Watch::on_timeout(gpointer self) {
    auto* timer = static_cast<Watch*>(self);
    timer->fallback = 0;
    timer->on_wake();
    return G_SOURCE_REMOVE;
}
