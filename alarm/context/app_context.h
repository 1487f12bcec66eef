// The one record that owns everything the alarm program holds while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/alarm.h"
#include "model/alarm_store.h"
#include "model/settings_file.h"

#include "context/locale_clock.h"
#include "context/wake_timer.h"

#include "vemo_system/audio.h"
#include "vemo_system/files.h"

// Fonts, brushes and icons of the window layer; defined and owned there.
struct UiResources;
// Only ever passed through as a dialog owner; the logic never looks inside.
class wxWindow;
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
struct MinuteWatch;
struct PreparedRun;
struct UpdateFetch;
struct RunNotification;
struct WakeSchedule;

// What the context needs from the machine, replaceable in tests.
struct AppPlatform {
    std::function<LocalTime()> local_time;      // the local wall clock
    std::function<uint32_t()> milliseconds;     // the monotonic 32-bit millisecond clock
    std::function<ScreenSize()> full_screen;    // the area a maximised window gets
    std::function<ScreenSize()> screen_size;    // the whole primary screen
    std::function<uint32_t()> calendar_seconds; // seconds since 1970, for the random seed
    // The moment, in seconds since 1970, at which the local wall clock reads that time
    // (seconds_at_local_time); the wake timer is set with it.
    std::function<int64_t(const LocalTime&)> seconds_at_local_time;
    // The timer that wakes the computer from suspend (open_system_wake_timer). Unset: there is
    // none, as when the system refuses one.
    std::function<std::unique_ptr<WakeTimer>(WakeTimerStatus&)> open_wake_timer;
};

// Calls from the logic, and from one window to another, that the application layer connects
// at start-up: nothing below it includes a window's header, so each side links and is tested
// without the other. Unset hooks do nothing.
struct AppUiHooks {
    // After a run: lay out, refill and show the history window in the foreground.
    std::function<void()> show_history_after_run;
    // A run's picture and sound have started; and that run has ended (over, ended or snoozed).
    std::function<void(const Alarm* alarm)> run_started;
    std::function<void()> run_ended;
    // A run that rang until answered reached its limit unanswered: the text to leave on the
    // desktop ("Missed: Wake up at 07:00"). After run_ended.
    std::function<void(const std::wstring& text)> run_missed;
    // The alarm list or an alarm's state changed: redraw the main list.
    std::function<void()> alarm_list_changed;
    // Opens the alarm editor on a copy of source (clone_alarm). True on OK. Either way the
    // caller owns working_copy afterwards: it keeps it on true and destroys it on false.
    std::function<bool(const Alarm* source, Alarm*& working_copy)> edit_alarm_copy;
    // What Exit does: save everything, remove the tray icon and end the event loop. With
    // ask_if_unsaved, a save that fails first asks over the main window whether to quit anyway;
    // false when the user chose to stay.
    std::function<bool(bool ask_if_unsaved)> exit_program;
    // Shows the main window with the alarm's row selected (none when it is no longer listed).
    std::function<void(const Alarm* alarm)> reveal_alarm;
    // The history window: shown (laid out, refilled, in front and focused with activate) or
    // hidden; and whether it is shown now.
    std::function<void(bool visible, bool activate)> set_history_visible;
    std::function<bool()> history_visible;
    // The history window was shown or hidden: the main window's check mark follows.
    std::function<void()> history_visibility_changed;
    // The window that owns dialogs opened for the alarm list (the main window), or null.
    std::function<wxWindow*()> dialog_owner;
};

struct AppContext {
    AppPlatform platform;
    AppUiHooks hooks;
    // How the user's locale writes times, dates and weekdays (read_user_locale_clock at
    // start-up; the designed forms until then and in tests).
    LocaleClock locale_clock;
    AlarmWindow* alarm_window = nullptr;         // owned
    engine::FileSystem_t* file_system = nullptr; // owned
    SettingsFile* settings = nullptr;            // owned
    std::vector<Alarm*> alarms;                  // owned; list order is file and display order
    RunQueue* run_queue = nullptr;               // owned
    FiredLog* fired_log = nullptr;               // owned
    MinuteWatch* minute_watch = nullptr;         // owned
    PreparedRun* prepared_run = nullptr;         // owned
    WakeSchedule* wake_schedule = nullptr;       // owned; the wake timer and what it is set to
    RecentLog* recent_log = nullptr;             // owned
    Alarm* running_alarm = nullptr;              // one of alarms, or none
    bool running_alarm_snoozed = false;          // its end was asked for as a snooze
    LocalTime running_alarm_started_at;          // the local time its run started
    // The runs that rang unanswered until their limit ("Missed: ..."), oldest first, newest at
    // most MISSED_RUNS_KEPT; the tray's tooltip shows them until the main window is next opened.
    std::vector<std::wstring> missed_runs;
    MainWindow* main_window = nullptr;               // owned by the window layer
    HistoryWindow* history_window = nullptr;         // owned by the window layer
    AlarmEditor* editor = nullptr;                   // owned by the window layer
    BlendMaskList* masks = nullptr;                  // owned
    DigitStrip* digit_strip = nullptr;               // owned
    BitmapCache* bitmap_cache = nullptr;             // owned
    engine::WMAudioPlayer_t* audio_player = nullptr; // owned; made on first use (shared_audio_player)
    std::wstring current_directory;
    std::wstring data_directory;
    UiResources* ui = nullptr;                   // owned by the window layer
    UpdateFetch* update_fetch = nullptr;         // owned by the update check while the server answers
    RunNotification* run_notification = nullptr; // owned; null where the platform shows none
    // Snoozed alarms and when each rings again: read with alarms.xml and saved with it, kept
    // meanwhile by the scheduler (snooze_running_alarm, cancel_snooze).
    SnoozeMoments pending_snoozes;
    // The minute each alarm last rang for: read with alarms.xml, recorded by the scheduler when
    // a run ends and saved with alarms.xml at once, so that no restart rings that minute again.
    RungMinutes rung_minutes;
};

// The platform of a real run: localtime_r, the engine's clock, the given screen providers, time().
AppPlatform system_platform(std::function<ScreenSize()> full_screen, std::function<ScreenSize()> screen_size);
LocalTime read_local_time();
// The local wall clock at a moment given in seconds since 1970.
LocalTime local_time_at(int64_t seconds_since_1970);
// The other way round: the first moment the local wall clock reads that time (its weekday is
// not looked at). Of a reading the clock shows twice (the hour repeated when daylight saving
// time ends), the first; of one it skips (the hour left out when it begins), the moment it
// skips it, when the scheduler catches that minute up.
int64_t seconds_at_local_time(const LocalTime& time);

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

// The player the editor and unprepared runs share. Made when first needed, not at start-up: the
// media framework and its plug-ins are megabytes that an idle alarm clock does not need. Null
// when the media framework is unavailable (asked again next time).
engine::WMAudioPlayer_t* shared_audio_player(AppContext* context);
