// Turns the default GLib main loop, as the toolkit would, until a condition holds or a time
// limit passes; for code that answers on the main loop (sockets, the session bus). On Windows
// such code answers from threads of its own, so there is only the waiting to do.
#pragma once

#ifndef _WIN32
#include <glib.h>
#endif

#include <chrono>
#include <functional>
#include <thread>

inline bool spin_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
#ifdef _WIN32
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
#else
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
#endif
    }
    return true;
}

// Turns the loop for a while with nothing to wait for: lets whatever is under way arrive.
inline void spin_main_loop_for(std::chrono::milliseconds duration) {
    spin_main_loop_until([] { return false; }, duration);
}
