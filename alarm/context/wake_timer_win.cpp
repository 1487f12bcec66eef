// The wake timer on Windows: a waitable timer set to an absolute time (a FILETIME, UTC) with
// fResume, so that the system resumes from sleep for it when the power plan allows wake timers.
// Nothing waits on it: once the system is back, the wall-clock timer wakes the scheduler.
#include "context/wake_timer.h"

#include "engine/text_conversion_win.h"

#include <windows.h>

namespace {

// 100-nanosecond intervals from 1601-01-01 (FILETIME) to 1970-01-01.
constexpr int64_t FILETIME_AT_1970 = 116444736000000000LL;

// Windows asks no permission of a program for wake timers (the power plan decides for all), so
// every failure is the timer being unavailable.
WakeTimerStatus failure(const char* call, DWORD error) {
    WakeTimerStatus status;
    status.refusal = WakeTimerRefusal::Unavailable;
    status.detail = engine::utf8_to_wide(std::string(call) + ": " + engine::windows_error_text(error));
    return status;
}

class WaitableWakeTimer final : public WakeTimer {
  public:
    explicit WaitableWakeTimer(HANDLE timer) : timer_(timer) {}
    ~WaitableWakeTimer() override {
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }
    WaitableWakeTimer(const WaitableWakeTimer&) = delete;
    WaitableWakeTimer& operator=(const WaitableWakeTimer&) = delete;

    WakeTimerStatus arm_at(int64_t seconds_since_1970) override {
        // A positive due time is absolute.
        LARGE_INTEGER due;
        due.QuadPart = FILETIME_AT_1970 + (seconds_since_1970 > 0 ? seconds_since_1970 : 0) * 10000000LL;
        SetLastError(ERROR_SUCCESS);
        if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, TRUE))
            return failure("SetWaitableTimer", GetLastError());
        // Set, but the system cannot resume for it.
        if (GetLastError() == ERROR_NOT_SUPPORTED)
            return failure("SetWaitableTimer", ERROR_NOT_SUPPORTED);
        return {};
    }

    void disarm() override { CancelWaitableTimer(timer_); }

  private:
    HANDLE timer_;
};

} // namespace

std::unique_ptr<WakeTimer> open_system_wake_timer(WakeTimerStatus& status) {
    status = {};
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (timer == nullptr) {
        status = failure("CreateWaitableTimerW", GetLastError());
        return nullptr;
    }
    return std::make_unique<WaitableWakeTimer>(timer);
}

// The power plan decides for every program alike; nothing is asked of this one.
std::wstring wake_permission_command() {
    return {};
}

std::wstring wake_permission_fingerprint() {
    return {};
}
