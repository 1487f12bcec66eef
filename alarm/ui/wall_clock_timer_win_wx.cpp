// The wall-clock timer on Windows. An absolute waitable timer follows the system clock: when the
// clock is set, Windows moves the timer's due moment with it, and after a suspend it fires at
// once if its moment passed. A thread of the timer's own waits on it and also keeps a hidden
// top-level window, which is what receives the broadcast that the clock or time zone was set;
// either event is handed to the main loop, where the caller plans again.
#include "ui/wall_clock_timer_wx.h"

#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <windows.h>

namespace {

constexpr UINT STOP_WATCHING = WM_APP + 1;
const wchar_t* const CLOCK_WINDOW_CLASS = L"TolvaneWallClockWatch";

// 100-nanosecond intervals from 1601-01-01 (FILETIME) to 1970-01-01.
constexpr int64_t FILETIME_AT_1970 = 116444736000000000LL;

} // namespace

struct WallClockTimer::Watch {
    std::function<void()> on_wake;
    HANDLE timer = nullptr;
    HWND clock_window = nullptr;
    DWORD thread_id = 0;
    std::thread thread;
    // Wake-ups the main loop has not yet run collapse into one.
    std::atomic<bool> wake_pending{false};
    // Cleared when the timer goes, so a wake-up already queued in the main loop does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void hand_wake_to_main_loop() {
        if (wake_pending.exchange(true) || wxTheApp == nullptr)
            return;
        std::weak_ptr<bool> still_alive = alive;
        wxTheApp->CallAfter([this, still_alive] {
            if (still_alive.expired())
                return;
            wake_pending = false;
            on_wake();
        });
    }

    static LRESULT CALLBACK clock_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_TIMECHANGE || (message == WM_SETTINGCHANGE && lparam != 0 &&
                                         lstrcmpiW(reinterpret_cast<const wchar_t*>(lparam), L"intl") == 0)) {
            auto* watch = reinterpret_cast<Watch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (watch != nullptr)
                watch->hand_wake_to_main_loop();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void run(HANDLE ready) {
        thread_id = GetCurrentThreadId();
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &Watch::clock_window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = CLOCK_WINDOW_CLASS;
        RegisterClassExW(&window_class); // fails harmlessly when a second timer registered it
        // A top-level window, never shown: message-only windows miss the clock broadcast.
        clock_window = CreateWindowExW(WS_EX_TOOLWINDOW, CLOCK_WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, window_class.hInstance, nullptr);
        if (clock_window != nullptr)
            SetWindowLongPtrW(clock_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from here on
        SetEvent(ready);
        for (;;) {
            const DWORD woken = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0) {
                hand_wake_to_main_loop();
                continue;
            }
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == STOP_WATCHING || message.message == WM_QUIT) {
                    if (clock_window != nullptr)
                        DestroyWindow(clock_window);
                    return;
                }
                DispatchMessageW(&message);
            }
        }
    }
};

WallClockTimer::WallClockTimer(std::function<void()> on_wake) : watch_(std::make_unique<Watch>()) {
    Watch& w = *watch_;
    w.on_wake = std::move(on_wake);
    // A synchronisation timer: the watching thread's wait takes its signal, so it fires once.
    w.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (w.timer == nullptr)
        return;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    w.thread = std::thread([&w, ready] { w.run(ready); });
    if (ready != nullptr) {
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
}

WallClockTimer::~WallClockTimer() {
    Watch& w = *watch_;
    w.alive.reset();
    if (w.thread.joinable()) {
        while (w.thread_id == 0)
            std::this_thread::yield();
        PostThreadMessageW(w.thread_id, STOP_WATCHING, 0, 0);
        w.thread.join();
    }
    if (w.timer != nullptr)
        CloseHandle(w.timer);
}

void WallClockTimer::arm_at(int64_t seconds_since_1970) {
    Watch& w = *watch_;
    if (w.timer == nullptr)
        return;
    // A positive due time is absolute (UTC); a moment already past fires at once.
    LARGE_INTEGER due;
    due.QuadPart = FILETIME_AT_1970 + std::max<int64_t>(seconds_since_1970, 0) * 10000000LL;
    if (due.QuadPart <= 0)
        due.QuadPart = 1;
    SetWaitableTimer(w.timer, &due, 0, nullptr, nullptr, FALSE);
}

void WallClockTimer::disarm() {
    if (watch_->timer != nullptr)
        CancelWaitableTimer(watch_->timer);
}
