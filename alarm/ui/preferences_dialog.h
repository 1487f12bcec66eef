// The Preferences dialog's decisions, apart from the toolkit: every user setting in one place,
// shown as it is in effect now and applied together on OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/settings_file.h"
#include "ui/user_message.h"

struct AppContext;

// What the dialog shows and the user chooses.
struct Preferences {
    bool check_updates = false;     // "Check for Updates on Startup"
    bool start_at_login = false;    // "Start at Login": the autostart entry exists
    int32_t snooze_minutes = 0;     // SNOOZE_MINUTES_MIN..MAX
    int32_t ring_limit_minutes = 0; // RING_LIMIT_MINUTES_MIN..MAX
    bool wake_for_alarms = false;   // "Wake Computer for Alarms": waking is in effect
    bool warn_on_exit = false;      // Exit warns that alarms will not ring
};

// The settings as they are in effect now (not merely as stored: Start at Login is whether the
// entry exists, waking whether the system allowed the timer).
Preferences current_preferences(const AppContext* context);

// The labels, shared by the dialog and its tests.
std::wstring preferences_title();
std::wstring start_at_login_label();
std::wstring warn_on_exit_label();

struct PreferencesOutcome {
    // What could not be done, one message each, to be shown after the dialog closed; the
    // setting concerned stays as it was.
    std::vector<UserMessage> failures;
    bool wake_changed = false; // the wake timer is to be set (or cleared) at once
};

// OK: applies what differs between before (what the dialog showed) and chosen, writes
// settings.xml once with the main window's placement, and says what failed. A number outside
// its range is not stored (the dialog's fields keep to the ranges).
PreferencesOutcome apply_preferences(AppContext* context, const Preferences& before,
                                     const Preferences& chosen, const WindowPlacement& main_placement);
