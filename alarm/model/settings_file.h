// settings.xml: where the main and history windows stand, whether to check for updates, how
// long a snooze lasts, and whether to wake the computer for alarms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vemo_system/config.h"

struct SettingsFile {
    std::wstring path;
    engine::ConfigFile_t* file = nullptr; // owned
};

// The usable desktop area a maximised window gets (the defaults are centred in it).
struct ScreenSize {
    int32_t width = 0, height = 0;
};

enum class SettingsWindow { Main, History };

// What the window system says of a window when its placement is to be recorded.
enum class WindowShowState { Normal, Maximized, Minimized, Hidden };
struct WindowPlacement {
    WindowShowState state = WindowShowState::Normal;
    int32_t x = 0, y = 0, width = 0, height = 0; // outer rectangle
};

// The placement to record for a window in the given state: a hidden or minimised window
// records nothing, a maximised one only its state, a normal one its outer rectangle.
struct WindowRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
WindowPlacement window_placement_of(bool shown, bool minimized, bool maximized, const WindowRect& outer);

// Never fails: a missing, malformed or incomplete file is replaced by defaults, which are
// written at once. A file that existed but was replaced is first kept as a backup.
SettingsFile* load_settings(engine::FileSystem_t* fs, const std::wstring& path, ScreenSize full_screen);
void release_settings(SettingsFile*& settings);
bool write_settings(engine::FileSystem_t* fs, const SettingsFile* settings);

// True when every value the program places windows with is present.
bool settings_complete(const engine::ConfigNode_t* root);
// The main window's first width where the desktop is wide enough (the list has five columns).
constexpr int32_t MAIN_WINDOW_DEFAULT_WIDTH = 640;
void fill_default_settings(engine::ConfigNode_t* root, ScreenSize full_screen);

// Getters give 0 / false when the file, a node on the way or the value is missing.
int32_t settings_window_x(const SettingsFile* settings, SettingsWindow window);
int32_t settings_window_y(const SettingsFile* settings, SettingsWindow window);
int32_t settings_window_width(const SettingsFile* settings, SettingsWindow window);
int32_t settings_window_height(const SettingsFile* settings, SettingsWindow window);
bool settings_window_maximized(const SettingsFile* settings, SettingsWindow window);
bool settings_check_updates(const SettingsFile* settings);
// The local minute (the scheduler's local_minute_number) at which the program quit to let the
// updater run, or 0: the next start rings what fell due meanwhile. Older files lack it.
int32_t settings_left_for_update_minute(const SettingsFile* settings);

// How many minutes a snoozed alarm waits before it rings again; one option for all alarms.
constexpr int32_t SNOOZE_MINUTES_MIN = 1;
constexpr int32_t SNOOZE_MINUTES_MAX = 30;
constexpr int32_t SNOOZE_MINUTES_DEFAULT = 10;
// The stored length, or the default when it is missing (older files), not a number or outside
// SNOOZE_MINUTES_MIN..SNOOZE_MINUTES_MAX.
int32_t settings_snooze_minutes(const SettingsFile* settings);

// How long an alarm that rings until answered rings at most: after it the run ends as
// unanswered. One option for all alarms.
constexpr int32_t RING_LIMIT_MINUTES_MIN = 1;
constexpr int32_t RING_LIMIT_MINUTES_MAX = 60;
constexpr int32_t RING_LIMIT_MINUTES_DEFAULT = 10;
// The stored limit, or the default when it is missing (older files), not a number or outside
// RING_LIMIT_MINUTES_MIN..RING_LIMIT_MINUTES_MAX.
int32_t settings_ring_limit_minutes(const SettingsFile* settings);

// Whether the computer is to be woken from suspend for alarms ("Wake Computer for Alarms"):
// false when missing (older files) or neither true nor false.
bool settings_wake_for_alarms(const SettingsFile* settings);
// Which refusal of waking the user was last told about at start (wake_refusal_told: the kind and
// the permission file as it was); empty when none was, or waking worked since. Older files lack it.
std::wstring settings_wake_refusal_told(const SettingsFile* settings);

// The alarm list's sort and column widths, in an "alarm_list" element of their own (older
// programs keep it untouched). As stored: sort_column empty and sort_descending false when
// missing; column_widths as many as stored, each 0 where it is not a usable width
// (ALARM_LIST_WIDTH_MIN..ALARM_LIST_WIDTH_MAX).
struct AlarmListSettings {
    std::wstring sort_column;
    bool sort_descending = false;
    std::vector<int32_t> column_widths;
};
constexpr int32_t ALARM_LIST_WIDTH_MIN = 8;
constexpr int32_t ALARM_LIST_WIDTH_MAX = 10000;
AlarmListSettings settings_alarm_list(const SettingsFile* settings);
// Creates the element when missing; nothing without a loaded file.
void set_settings_alarm_list(SettingsFile* settings, const AlarmListSettings& list);

// Setters do nothing when a node on the way is missing.
void set_settings_window_x(SettingsFile* settings, SettingsWindow window, int32_t value);
void set_settings_window_y(SettingsFile* settings, SettingsWindow window, int32_t value);
void set_settings_window_width(SettingsFile* settings, SettingsWindow window, int32_t value);
void set_settings_window_height(SettingsFile* settings, SettingsWindow window, int32_t value);
void set_settings_window_maximized(SettingsFile* settings, SettingsWindow window, bool value);
void set_settings_check_updates(SettingsFile* settings, bool value);
void set_settings_left_for_update_minute(SettingsFile* settings, int32_t minute);
// False, and nothing changes, for a length outside SNOOZE_MINUTES_MIN..SNOOZE_MINUTES_MAX.
bool set_settings_snooze_minutes(SettingsFile* settings, int32_t minutes);
void set_settings_wake_for_alarms(SettingsFile* settings, bool on);
void set_settings_wake_refusal_told(SettingsFile* settings, const std::wstring& refusal);
// False, and nothing changes, for a limit outside RING_LIMIT_MINUTES_MIN..RING_LIMIT_MINUTES_MAX.
bool set_settings_ring_limit_minutes(SettingsFile* settings, int32_t minutes);

// Records a window's placement: a normal window stores its rectangle and clears "maximized";
// a maximised one only sets "maximized", keeping the last normal rectangle; a minimised or
// hidden one changes nothing. Then writes the file (its result is not looked at).
void record_window_placement(engine::FileSystem_t* fs, SettingsFile* settings, SettingsWindow window,
                             const WindowPlacement& placement);
