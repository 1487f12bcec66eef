#include "app/app_lifecycle_wx.h"

#include "app/heap_trim.h"

#include "context/app_context.h"
#include "context/app_storage.h"
#include "model/login_autostart.h"
#include "model/settings_file.h"
#include "presentation/alarm_window.h"
#include "presentation/alarm_window_wx.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "presentation/digit_strip.h"
#include "presentation/run_notification.h"
#include "scheduler/history_file.h"
#include "scheduler/recent_log.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"
#include "ui/alarm_editor.h"
#include "ui/alarm_editor_wx.h"
#include "ui/history_window_wx.h"
#include "ui/main_window.h"
#include "ui/main_window_wx.h"
#include "ui/message_boxes_wx.h"
#include "ui/start_notices.h"
#include "ui/ui_resources_wx.h"
#include "update/update_check_wx.h"

#include "vemo_system/audio.h"
#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <wx/app.h>
#include <wx/display.h>

namespace {

// Set by the process entry when tolvane-watch started this Tolvane again after an abnormal end.
struct {
    int64_t ended_at = 0;
    std::string how;
} restart_after_abnormal_end;

ScreenSize full_screen_size() {
    // The area a maximised window gets: the primary display less panels and docks.
    const wxRect area = wxDisplay(0u).GetClientArea();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

ScreenSize primary_screen_size() {
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

// The windows reach each other only through these hooks. Every target function accepts a
// window that does not exist (yet or any more), so the hooks are connected before any window
// is made and cleared before any is destroyed.
void connect_window_hooks(AppContext* context) {
    AppUiHooks& hooks = context->hooks;
    hooks.exit_program = [context](bool ask_if_unsaved) { return exit_program(context, ask_if_unsaved); };
    hooks.reveal_alarm = [context](const Alarm* alarm) { reveal_alarm(context->main_window, alarm); };
    hooks.set_history_visible = [context](bool visible, bool activate) {
        set_history_visible(context->history_window, visible, activate);
    };
    hooks.history_visible = [context] { return history_window_visible(context->history_window); };
    hooks.history_visibility_changed = [context] {
        update_history_item(context->main_window);
        update_updates_item(context->main_window);
    };
    hooks.show_history_after_run = [context] { set_history_visible(context->history_window, true, true); };
    hooks.dialog_owner = [context] { return main_window_frame(context->main_window); };
    hooks.alarm_list_changed = [context] { refresh_alarm_rows(context->main_window); };
    hooks.edit_alarm_copy = [context](const Alarm* source, Alarm*& working_copy) {
        return edit_alarm_copy(context->editor, source, working_copy, context->hooks.dialog_owner());
    };
    hooks.run_started = [context](const Alarm* alarm) {
        show_run_notification(context->run_notification, engine::Files::to_utf8(alarm->name),
                              run_notification_body(alarm, context->locale_clock));
    };
    hooks.run_ended = [context] { withdraw_run_notification(context->run_notification); };
    hooks.run_missed = [context](const std::wstring& text) {
        show_missed_notification(context->run_notification, engine::Files::to_utf8(text));
    };
}

// The desktop notification beside a ringing alarm; its buttons do what the tray's End Running
// Alarm does, and snooze. It connects in the background; a run that starts first is shown once
// it has.
void create_run_notification_for(AppContext* context) {
    RunNotificationCallbacks callbacks;
    callbacks.action_chosen = [context](RunNotificationAction action) {
        if (action == RunNotificationAction::Snooze)
            snooze_running_alarm(context);
        else
            end_running_alarm_command(context);
    };
    callbacks.log = [](const std::string& line) {
        engine::SystemLog::write(engine::Files::from_utf8(line), true);
    };
    const std::wstring icon =
        engine::Files::make_valid_path(context->current_directory, L"data/icons/102-48.png");
    context->run_notification = create_run_notification(
        engine::Files::does_file_exist(icon) ? engine::Files::to_utf8(icon) : std::string(),
        std::move(callbacks));
}

} // namespace

AppContext* create_app_context() {
    AppContext* context = allocate_app_context(system_platform(full_screen_size, primary_screen_size));
    // Every time and date shown from here on follows the user's locale, read once.
    context->locale_clock = read_user_locale_clock();
    locate_data_directory(context);
    context->ui = create_ui_resources();
    const bool first_start = !engine::Files::does_file_exist(data_file_path(context, L"settings.xml"));
    open_app_storage(context);
    // An alarm clock that is not running cannot ring: an installed Tolvane starts with the
    // session from its very first start on, until the user says otherwise (Preferences).
    if (first_start && is_installed_program_folder(context->current_directory))
        write_login_autostart(watched_start_in(context->current_directory));
    connect_window_hooks(context);

    // A required member that cannot be made ends start-up here; the caller tells the user and
    // the process ends, so what was built is left as it is.
    context->masks = load_masks(L"data/masks.xml", context->file_system);
    if (context->masks == nullptr)
        return nullptr;
    context->digit_strip = load_digit_strip(context->file_system, L"data/numbers.png");
    if (context->digit_strip == nullptr)
        return nullptr;

    context->recent_log = create_recent_log();
    if (context->recent_log == nullptr)
        return nullptr;
    // The history of earlier runs, kept in the data folder from here on.
    keep_history_in_data_folder(context);
    create_scheduler_state(context);
    create_run_notification_for(context);
    // Back from an update: what fell due while the program was down still rings, once.
    if (const int32_t left = settings_left_for_update_minute(context->settings); left > 0) {
        resume_minutes_since(context, left);
        set_settings_left_for_update_minute(context->settings, 0);
        write_settings(context->file_system, context->settings);
    }
    // Back from a crash: likewise, from the minute before the end, so a run it cut short rings again.
    if (restart_after_abnormal_end.ended_at > 0)
        resume_after_abnormal_end(context, restart_after_abnormal_end.ended_at,
                                  restart_after_abnormal_end.how);
    // The wake timer, when waking the computer for alarms is on; the main window's first tick
    // sets it.
    create_wake_schedule(context);
    context->history_window = create_history_window(context);
    if (context->history_window == nullptr)
        return nullptr;
    // The main window starts the scheduler's timer. It first ticks in the message loop, once
    // the alarm window and the bitmap cache below exist; should one of them fail, the timer is
    // stopped, since the start-up failure box runs a message loop of its own.
    context->main_window = create_main_window(context);
    if (context->main_window == nullptr)
        return nullptr;
    show_main_window_at_start(context->main_window);

    context->alarm_window = create_alarm_window(context, "Alarm Window");
    if (context->alarm_window == nullptr) {
        stop_scheduler_timer(context->main_window);
        return nullptr;
    }
    context->bitmap_cache = create_bitmap_cache(context->platform.screen_size);
    if (context->bitmap_cache == nullptr) {
        stop_scheduler_timer(context->main_window);
        return nullptr;
    }
    context->editor = create_alarm_editor(context);
    start_update_check(context);
    // Reading the files, fonts and theme leaves megabytes of freed heap behind; a resident
    // program hands them back rather than holding them for as long as it runs.
    return_free_heap_to_system();
    // Told once the event loop runs, so the alarms keep ringing while a box waits for the user.
    wxTheApp->CallAfter([context] {
        for (const UserMessage& notice : start_notices(context))
            show_warning(context->hooks.dialog_owner(), notice.text, notice.caption);
    });
    return context;
}

void note_restart_after_abnormal_end(int64_t ended_at, const std::string& how) {
    restart_after_abnormal_end.ended_at = ended_at;
    restart_after_abnormal_end.how = how;
}

void destroy_app_context(AppContext*& context) {
    if (context == nullptr)
        return;
    // No tick may run on a context that is coming apart.
    stop_scheduler_timer(context->main_window);
    abandon_update_check(context);
    // Exit clears the wake timer: a computer that sleeps with Tolvane ended wakes for nothing.
    destroy_wake_schedule(context);
    context->hooks = AppUiHooks{};
    destroy_run_notification(context->run_notification);
    destroy_alarm_list(context);
    destroy_recent_log(context->recent_log);
    destroy_main_window(context->main_window);
    destroy_history_window(context->history_window);
    destroy_alarm_editor(context->editor);
    release_masks(context->masks);
    release_digit_strip(context->digit_strip);
    destroy_bitmap_cache(context->bitmap_cache);
    engine::WMAudioPlayer::release(context->audio_player);
    // The bitmaps it showed were the cache's, already freed; it holds its own copy of the last.
    destroy_alarm_window(context->alarm_window);
    destroy_ui_resources(context->ui);
    release_app_storage(context);
    destroy_scheduler_state(context);
    free_app_context(context);
}

bool exit_program(AppContext* context, bool ask_if_unsaved) {
    // A server still being asked never holds up the end of the program.
    abandon_update_check(context);
    if (!save_all(context) && ask_if_unsaved &&
        !ask_yes_no_warning(main_window_frame(context->main_window),
                            unsaved_changes_text(context->data_directory), _("Unable to Save")))
        return false;
    remove_tray_icon(context->main_window);
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
    return true;
}

std::wstring unsaved_changes_text(const std::wstring& data_directory) {
    return wxString::Format(
               // TRANSLATORS: %s is the folder of the alarms and settings files.
               _("Tolvane could not save your alarms and settings in %s.  The disk may be full or "
                 "the folder read-only; system_log.txt there says which file failed and why.\r\n\r\n"
                 "Quit anyway?  The changes since they were last saved will be lost.  Choose No to "
                 "keep Tolvane running, free some space and try again."),
               data_directory)
        .ToStdWstring();
}
