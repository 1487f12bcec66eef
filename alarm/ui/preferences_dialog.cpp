// Preferences: every setting of the program in one dialog. The dialog shows the settings as
// they are in effect and applies only what the user changed, so that an untouched Start at
// Login never rewrites the autostart entry and an untouched wake option never asks the system
// for the timer again. Failures are told after OK, in words that say what still holds.
#include "ui/preferences_dialog.h"

#include "context/app_context.h"
#include "model/login_autostart.h"
#include "scheduler/wake_schedule.h"
#include "ui/main_window.h"

#include "engine/ui_text.h"

std::wstring preferences_title() {
    return tr(L"Preferences");
}

std::wstring start_at_login_label() {
    return tr(L"Start at Login");
}

std::wstring warn_on_exit_label() {
    return tr(L"Warn on Exit that alarms will not ring");
}

Preferences current_preferences(const AppContext* context) {
    Preferences preferences;
    preferences.check_updates = settings_check_updates(context->settings);
    preferences.start_at_login = login_autostart_exists();
    preferences.snooze_minutes = settings_snooze_minutes(context->settings);
    preferences.ring_limit_minutes = settings_ring_limit_minutes(context->settings);
    preferences.wake_for_alarms = wake_for_alarms_in_effect(context);
    preferences.warn_on_exit = settings_warn_on_exit(context->settings);
    return preferences;
}

namespace {

void apply_start_at_login(AppContext* context, bool on, PreferencesOutcome& outcome) {
    if (on && !write_login_autostart(watched_start_in(context->current_directory)))
        outcome.failures.push_back(
            {start_at_login_label(),
             // TRANSLATORS: %s is the path of the session's autostart entry.
             fill_placeholders(tr(L"Unable to write the login entry %s.  Tolvane will not "
                                  "start at login."),
                               {login_autostart_path()})});
    if (!on && !remove_login_autostart())
        outcome.failures.push_back(
            {start_at_login_label(),
             fill_placeholders(tr(L"Unable to remove the login entry %s.  Tolvane will "
                                  "still start at login."),
                               {login_autostart_path()})});
}

} // namespace

PreferencesOutcome apply_preferences(AppContext* context, const Preferences& before,
                                     const Preferences& chosen, const WindowPlacement& main_placement) {
    PreferencesOutcome outcome;
    SettingsFile* settings = context->settings;
    bool stored = false;
    if (chosen.check_updates != before.check_updates) {
        set_settings_check_updates(settings, chosen.check_updates);
        stored = true;
    }
    if (chosen.snooze_minutes != before.snooze_minutes)
        stored = set_settings_snooze_minutes(settings, chosen.snooze_minutes) || stored;
    if (chosen.ring_limit_minutes != before.ring_limit_minutes)
        stored = set_settings_ring_limit_minutes(settings, chosen.ring_limit_minutes) || stored;
    if (chosen.warn_on_exit != before.warn_on_exit) {
        set_settings_warn_on_exit(settings, chosen.warn_on_exit);
        stored = true;
    }
    if (chosen.start_at_login != before.start_at_login)
        apply_start_at_login(context, chosen.start_at_login, outcome);
    if (chosen.wake_for_alarms != before.wake_for_alarms) {
        // Writes settings.xml itself when the option changed.
        const WakeTimerStatus status = switch_wake_for_alarms(context, chosen.wake_for_alarms);
        if (!status.ok())
            outcome.failures.push_back(wake_refused_message(status));
        outcome.wake_changed = true;
    }
    if (stored)
        record_window_placement(context->file_system, settings, SettingsWindow::Main, main_placement);
    return outcome;
}
