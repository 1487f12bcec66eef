// The one record that owns everything the alarm program holds while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/alarm.h"
#include "model/settings_file.h"

#include "vemo_system/audio.h"
#include "vemo_system/files.h"

// Fonts, brushes and icons of the window layer; defined and owned there.
struct UiResources;
struct AlarmWindow;
struct BlendMaskList;
struct DigitStrip;
struct BitmapCache;
struct RecentLog;
struct MainWindow;
struct HistoryWindow;
struct AlarmEditor;
struct RunQueue;
struct FiredLog;

// What the context needs from the machine, replaceable in tests.
struct AppPlatform {
    std::function<LocalTime()> local_time;      // the local wall clock
    std::function<uint32_t()> milliseconds;     // the monotonic 32-bit millisecond clock
    std::function<ScreenSize()> full_screen;    // the area a maximised window gets
    std::function<ScreenSize()> screen_size;    // the whole primary screen
    std::function<uint32_t()> calendar_seconds; // seconds since 1970, for the random seed
};

// Calls from the logic into the window layer, so the logic links without it. Unset hooks
// do nothing.
struct AppUiHooks {
    // After a run: lay out, refill and show the history window in the foreground.
    std::function<void()> show_history_after_run;
    // The alarm list or an alarm's state changed: redraw the main list.
    std::function<void()> alarm_list_changed;
    // Opens the alarm editor on a copy of source (clone_alarm). True on OK. Either way the
    // caller owns working_copy afterwards: it keeps it on true and destroys it on false.
    std::function<bool(const Alarm* source, Alarm*& working_copy)> edit_alarm_copy;
};

struct AppContext {
    AppPlatform platform;
    AppUiHooks hooks;
    AlarmWindow* alarm_window = nullptr;             // owned
    engine::FileSystem_t* file_system = nullptr;     // owned
    SettingsFile* settings = nullptr;                // owned
    std::vector<Alarm*> alarms;                      // owned; list order is file and display order
    RunQueue* run_queue = nullptr;                   // owned
    FiredLog* fired_log = nullptr;                   // owned
    RecentLog* recent_log = nullptr;                 // owned
    Alarm* running_alarm = nullptr;                  // one of alarms, or none
    MainWindow* main_window = nullptr;               // owned by the window layer
    HistoryWindow* history_window = nullptr;         // owned by the window layer
    AlarmEditor* editor = nullptr;                   // owned by the window layer
    BlendMaskList* masks = nullptr;                  // owned
    DigitStrip* digit_strip = nullptr;               // owned
    BitmapCache* bitmap_cache = nullptr;             // owned
    engine::WMAudioPlayer_t* audio_player = nullptr; // owned
    std::wstring current_directory;
    std::wstring data_directory;
    UiResources* ui = nullptr; // owned by the window layer
};

// The platform of a real run: localtime_r, the engine's clock, the given screen providers, time().
AppPlatform system_platform(std::function<ScreenSize()> full_screen, std::function<ScreenSize()> screen_size);
LocalTime read_local_time();

// Start-up, in order: seed the random numbers and allocate the context; find the current and
// data directories (the current one when the per-user folder cannot be had) and point the log
// there; then (after the window layer's resources) create the file system and load settings and
// alarms. None of these fail start-up.
AppContext* allocate_app_context(const AppPlatform& platform);
void locate_data_directory(AppContext* context);
void open_app_storage(AppContext* context);

// Shut-down steps, in the order the window layer calls them around its own.
void destroy_alarm_list(AppContext* context);
void release_app_storage(AppContext* context);
void free_app_context(AppContext*& context);

std::wstring data_file_path(const AppContext* context, const std::wstring& file_name);
