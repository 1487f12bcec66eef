// Linux: the wake timer kept by tolvane-wake for a Tolvane that may not have one itself
// (wake_timer_posix.cpp; the lines it speaks are in wake_helper_protocol.h).
#pragma once

#include "context/wake_timer.h"

#include <memory>
#include <string>

// The timer kept by the helper program at that path: started here, ended with the timer. Null,
// with the helper's reason (EPERM: NotPermitted) in status, when it cannot have one.
std::unique_ptr<WakeTimer> open_wake_timer_through_helper(const std::string& helper_path,
                                                          WakeTimerStatus& status);
