// The main window's logic. The list holds no text: each row is drawn from its alarm when it is
// painted, so it always shows the alarm's current state. Commands work on the alarm list in
// memory; the alarm store is written only at exit.
//
// Editing goes through a copy: the editor works on a clone and the list keeps the original
// until OK, when the copy takes the original's id and place. Edit and Remove are refused while
// an alarm runs or waits, because the run queue names alarms by id and the running alarm by
// reference.
#include "ui/main_window.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "model/builtin_media.h"
#include "model/login_autostart.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "scheduler/recent_log.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"
#include "ui/alarm_list_rows.h"

#include "engine/ui_text.h"
#include "vemo_system/files.h"

#include <algorithm>
#include <cwchar>

UserMessage alarms_running_message() {
    return {tr(L"Alarms Running..."),
            tr(L"Please wait for running alarms to finish before attempting this action.")};
}

UserMessage disable_updates_message() {
    return {tr(L"Disable Updates"),
            tr(L"Are you sure you'd like to disable checking for updates when the program launches?")};
}

UserMessage enable_updates_message() {
    return {tr(L"Enable Updates"), tr(L"The program will check for updates next time it's launched.")};
}

UserMessage exit_warning_message() {
    return {tr(L"Exit Tolvane"),
            tr(L"Alarms will not ring while Tolvane is not running.\r\n\r\nExit Tolvane anyway?")};
}

std::wstring confirm_delete_button() {
    return tr(L"&Remove");
}

std::wstring cancel_delete_button() {
    return tr(L"&Cancel");
}

std::wstring wake_for_alarms_caption() {
    return tr(L"Wake Computer for Alarms");
}

namespace {

bool valid_row(const AppContext* context, int32_t row) {
    return row >= 0 && row < alarm_row_count(context);
}

MainCommandResult refill(const AppContext* context, int32_t selected_row, bool select_last) {
    MainCommandResult result;
    result.action = MainAction::Refill;
    result.select_row = refill_selection(context, selected_row, select_last);
    result.scroll_to_selection = select_last;
    return result;
}

} // namespace

// ---- Menus ----

std::vector<MenuDefinition> main_menu_bar() {
    return {
        // TRANSLATORS: "&" marks the letter that opens the menu with Alt; keep one in each text,
        // each letter once within a menu.
        {tr(L"&File"),
         {{MainCommand::CreateAlarm, tr(L"&Create Alarm"), MenuItemKind::Normal, true, L"Ctrl+N"},
          {MainCommand::None, L"", MenuItemKind::Separator},
          // The tray's run commands, for the keyboard: a ringing alarm is answered here too.
          {MainCommand::EndRunningAlarm, tr(L"&End Running Alarm"), MenuItemKind::Normal, false, L"Ctrl+E"},
          {MainCommand::SnoozeRunningAlarm, tr(L"&Snooze Running Alarm"), MenuItemKind::Normal, false,
           L"Ctrl+S"},
          {MainCommand::CancelSnooze, tr(L"Ca&ncel Snooze"), MenuItemKind::Normal, false},
          {MainCommand::None, L"", MenuItemKind::Separator},
          {MainCommand::Preferences, tr(L"&Preferences..."), MenuItemKind::Normal, true, L"Ctrl+,"},
          {MainCommand::None, L"", MenuItemKind::Separator},
          {MainCommand::MinimizeToTray, tr(L"&Minimize to Tray")},
          {MainCommand::Exit, tr(L"E&xit"), MenuItemKind::Normal, true, L"Ctrl+Q"}}},
        {tr(L"&View"),
         {{MainCommand::AlarmHistory, tr(L"Alarm History"), MenuItemKind::Check},
          {MainCommand::None, L"", MenuItemKind::Separator},
          // The headers sort by a click; these reach the same from the keyboard.
          {MainCommand::SortByName, tr(L"Sort by &Alarm"), MenuItemKind::Normal, true, L"Ctrl+1"},
          {MainCommand::SortByTime, tr(L"Sort by &Time"), MenuItemKind::Normal, true, L"Ctrl+2"},
          {MainCommand::SortByDays, tr(L"Sort by &Days"), MenuItemKind::Normal, true, L"Ctrl+3"},
          {MainCommand::SortByNextRing, tr(L"Sort by &Next Ring"), MenuItemKind::Normal, true, L"Ctrl+4"},
          {MainCommand::SortByStatus, tr(L"Sort by &Status"), MenuItemKind::Normal, true, L"Ctrl+5"}}},
        {tr(L"&Help"),
         {{MainCommand::SwitchUpdateCheck, tr(L"Check for Updates on Startup"), MenuItemKind::Check},
          {MainCommand::None, L"", MenuItemKind::Separator},
          {MainCommand::UserGuide, tr(L"&User Guide"), MenuItemKind::Normal, true, L"F1"},
          {MainCommand::None, L"", MenuItemKind::Separator},
          {MainCommand::About, tr(L"&About")}}},
    };
}

std::vector<MenuEntry> list_menu_entries(bool row_chosen) {
    return {{MainCommand::ListEdit, tr(L"&Edit"), MenuItemKind::Normal, row_chosen, L"Enter"},
            {MainCommand::ListClone, tr(L"&Clone"), MenuItemKind::Normal, row_chosen, L"Ctrl+D"},
            {MainCommand::ListRemove, tr(L"&Remove"), MenuItemKind::Normal, row_chosen, L"Delete"},
            {MainCommand::None, L"", MenuItemKind::Separator},
            {MainCommand::CreateAlarm, tr(L"&Create Alarm"), MenuItemKind::Normal, true, L"Ctrl+N"}};
}

std::vector<MainShortcut> main_window_shortcuts() {
    return {{MainCommand::CreateAlarm, true, L'N'}, {MainCommand::ListClone, true, L'D'}};
}

RunCommandStates run_command_states(const AppContext* context) {
    RunCommandStates states;
    states.end = alarms_busy(context);
    states.snooze = context->running_alarm != nullptr;
    states.cancel_snooze = any_snooze_pending(context);
    return states;
}

std::vector<MenuEntry> tray_menu_entries(const AppContext* context) {
    return tray_menu_entries(context, tray_next_alarm_text(context, context->platform.local_time()));
}

std::vector<MenuEntry> tray_menu_entries(const AppContext* context, const std::wstring& next_alarm_line) {
    std::vector<MenuEntry> entries{{MainCommand::NextAlarm, next_alarm_line, MenuItemKind::Normal, false},
                                   {MainCommand::ShowTolvane, tr(L"Show Tolvane")},
                                   {MainCommand::None, L"", MenuItemKind::Separator}};
    const RunCommandStates states = run_command_states(context);
    if (states.end) {
        entries.push_back({MainCommand::EndRunningAlarm, tr(L"End Running Alarm")});
        entries.push_back({MainCommand::SnoozeRunningAlarm, tr(L"Snooze Running Alarm"), MenuItemKind::Normal,
                           states.snooze});
    }
    if (states.cancel_snooze)
        entries.push_back({MainCommand::CancelSnooze, tr(L"Cancel Snooze")});
    if (entries.back().kind != MenuItemKind::Separator)
        entries.push_back({MainCommand::None, L"", MenuItemKind::Separator});
    entries.push_back({MainCommand::Exit, tr(L"E&xit")});
    return entries;
}

bool same_menu_entries(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MenuEntry& x, const MenuEntry& y) {
        return x.command == y.command && x.kind == y.kind && x.enabled == y.enabled && x.text == y.text;
    });
}

std::wstring snooze_state_key(const AppContext* context) {
    std::wstring key;
    for (const auto& [alarm_id, moment] : pending_snoozes(context))
        key += std::to_wstring(alarm_id) + L"@" + snooze_moment_text(moment) + L";";
    return key;
}

namespace {

// "Next: Wake up, 07:00 AM Mon" with the name as given, or "No alarm due".
std::wstring next_alarm_line(const AppContext* context, const LocalTime& now,
                             const std::wstring& name_limit) {
    const NextAlarmDue next = next_alarm_due(context, now);
    if (next.alarm == nullptr)
        return tr(L"No alarm due");
    const LocaleClock& locale = context->locale_clock;
    const std::wstring time = time_of_day_text(locale, next.alarm->h_start, next.alarm->m_start);
    const std::wstring& name = name_limit.empty() ? next.alarm->name : name_limit;
    // TRANSLATORS: a time and the weekday it falls on, in the tray: "07:00 Mon".
    const std::wstring when = fill_placeholders(tr_ctx(L"time and weekday", L"%1$s %2$s"),
                                                {time, short_weekday_name(locale, next.day_of_week)});
    // TRANSLATORS: the alarm that rings next: its name, then its time and weekday ("07:00 Mon").
    return fill_placeholders(tr(L"Next: %s, %s"), {name, when});
}

// A menu grows as wide as its longest line: a long name is cut at a word's end when one is near.
constexpr size_t TRAY_MENU_NAME_CHARS = 40;

std::wstring menu_name(const std::wstring& name) {
    std::wstring shown = name;
    if (shown.size() > TRAY_MENU_NAME_CHARS) {
        size_t cut = shown.rfind(L' ', TRAY_MENU_NAME_CHARS - 1);
        if (cut == std::wstring::npos || cut < TRAY_MENU_NAME_CHARS / 2)
            cut = TRAY_MENU_NAME_CHARS - 1;
        shown = shown.substr(0, cut) + L"\u2026";
    }
    std::wstring escaped; // "&" would mark a mnemonic
    for (wchar_t c : shown) {
        if (c == L'&')
            escaped += L'&';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::wstring tray_next_alarm_text(const AppContext* context, const LocalTime& now) {
    const NextAlarmDue next = next_alarm_due(context, now);
    return next_alarm_line(context, now,
                           next.alarm == nullptr ? std::wstring() : menu_name(next.alarm->name));
}

std::wstring tray_tooltip_text(const AppContext* context, const LocalTime& now) {
    std::wstring text = next_alarm_line(context, now, {});
    for (const Alarm* alarm : context->alarms) {
        if (const LocalTime* again = snooze_moment_of(context, alarm->id))
            // TRANSLATORS: an alarm's name and the time its snooze ends.
            text += L"\n" + fill_placeholders(tr(L"Snoozed: %s, again at %s"),
                                              {alarm->name, time_of_day_text(context->locale_clock, *again)});
    }
    for (const std::wstring& missed : context->missed_runs)
        text += L"\n" + missed;
    return text;
}

// ---- The list ----

int32_t alarm_row_count(const AppContext* context) {
    return static_cast<int32_t>(context->alarms.size());
}

bool alarm_row(const AppContext* context, int32_t index, const RingClock& clock, AlarmRow& row) {
    if (!valid_row(context, index))
        return false;
    const Alarm* alarm = context->alarms[static_cast<size_t>(index)];
    row.icon = alarm->type == AlarmType::Clock ? AlarmRowIcon::Clock : AlarmRowIcon::Countdown;
    row.name = alarm->name;
    row.time = alarm_time_text(alarm, context->locale_clock);
    row.days = alarm_days_text(alarm, context->locale_clock);
    const LocalTime* snooze = snooze_moment_of(context, alarm->id);
    row.next_ring = next_ring_text(next_ring_of(alarm, snooze, clock), clock.local_time_at(clock.now),
                                   context->locale_clock);
    row.status = alarm_row_status(context, alarm);
    row.tooltip = alarm->name;
    if (const std::wstring trouble = alarm_row_tooltip(alarm); !trouble.empty())
        row.tooltip += L"\n" + trouble;
    if (snooze != nullptr)
        // TRANSLATORS: a snoozed alarm's name in the list, and the time its snooze ends.
        row.name = fill_placeholders(tr(L"%s (again at %s)"),
                                     {row.name, time_of_day_text(context->locale_clock, *snooze)});
    return true;
}

std::wstring alarm_row_spoken_text(const AlarmRow& row) {
    // A countdown alarm has no time of day and no days.
    if (row.time.empty() && row.days.empty())
        // TRANSLATORS: what a screen reader says for a countdown alarm's row: its name, then its
        // status ("Active", "Disabled", ...).
        return fill_placeholders(tr_ctx(L"row read aloud", L"%s, %s"), {row.name, row.status});
    // TRANSLATORS: what a screen reader says for a row of the alarm list: the alarm's name, its
    // time, its days and its status ("Wake up, 07:30 AM, Weekdays, Active").
    return fill_placeholders(tr_ctx(L"row read aloud", L"%s, %s, %s, %s"),
                             {row.name, row.time, row.days, row.status});
}

namespace {

bool file_missing(const Alarm* alarm) {
    return !alarm->missing_picture.empty() || !alarm->missing_sound.empty();
}

} // namespace

std::wstring alarm_row_status(const AppContext* context, const Alarm* alarm) {
    // A problem with the alarm's files outweighs its snooze: the name column still shows the time.
    const bool trouble = !alarm->error_text.empty() || (alarm->active && file_missing(alarm));
    const bool snoozed = !trouble && snooze_moment_of(context, alarm->id) != nullptr;
    // TRANSLATORS: the Status column's words are short: the column is narrow.
    return snoozed ? tr(L"Snoozed") : alarm_status_text(alarm);
}

std::wstring alarm_status_text(const Alarm* alarm) {
    if (!alarm->error_text.empty() && !alarm->rang_with_builtin)
        return tr(L"Invalid");
    // A switched-off alarm rings nothing, so its state says so first; the tooltip names the file.
    if (!alarm->active)
        return tr(L"Disabled");
    if (file_missing(alarm))
        return tr(L"Missing");
    // TRANSLATORS: the alarm's last run rang with the program's own picture or sound.
    return alarm->rang_with_builtin ? tr(L"Built-in") : tr(L"Active");
}

std::wstring alarm_row_tooltip(const Alarm* alarm) {
    std::wstring text;
    const auto add_line = [&text](const std::wstring& line) {
        if (!text.empty())
            text += L"\n";
        text += line;
    };
    if (!alarm->missing_picture.empty())
        add_line(fill_placeholders(tr(L"Picture file missing: %s"), {alarm->missing_picture}));
    if (!alarm->missing_sound.empty())
        add_line(fill_placeholders(tr(L"Sound file missing: %s"), {alarm->missing_sound}));
    if (!alarm->error_text.empty())
        add_line(tr(alarm->error_text.c_str())); // kept in English
    return text;
}

bool check_all_alarm_files(AppContext* context) {
    bool changed = false;
    for (Alarm* alarm : context->alarms)
        changed = check_alarm_files(alarm) || changed;
    return changed;
}

int32_t refill_selection(const AppContext* context, int32_t selected_row, bool select_last) {
    const int32_t row = select_last ? alarm_row_count(context) - 1 : selected_row;
    return valid_row(context, row) ? row : -1;
}

int32_t alarm_row_of(const AppContext* context, const Alarm* alarm) {
    const auto found = std::find(context->alarms.begin(), context->alarms.end(), alarm);
    return found == context->alarms.end() ? -1 : static_cast<int32_t>(found - context->alarms.begin());
}

AlarmButtonStates alarm_button_states(const AppContext* context, int32_t selected_row) {
    AlarmButtonStates states;
    const bool selected = valid_row(context, selected_row);
    states.edit = states.remove = states.clone = selected;
    return states;
}

// ---- Geometry ----

MainLayout main_window_layout(int32_t client_width, int32_t client_height, int32_t create_width,
                              int32_t create_height, int32_t edit_width, int32_t edit_height) {
    MainLayout layout;
    layout.list = {0, 0, client_width, client_height - create_height - 8};
    const int32_t y = client_height - create_height - 4;
    layout.create = {4, y, create_width, create_height};
    layout.edit = {client_width - 3 * edit_width - 12, y, edit_width, edit_height};
    layout.clone = {client_width - 2 * edit_width - 8, y, edit_width, edit_height};
    layout.remove = {client_width - edit_width - 4, y, edit_width, edit_height};
    return layout;
}

ScreenSize main_window_minimum_size() {
    const ScreenSize tracking{400, 300};
    const ScreenSize sizing{300, 400};
    return {std::max(tracking.width, sizing.width), std::max(tracking.height, sizing.height)};
}

int32_t alarm_row_height(int32_t text_height) {
    return text_height + ALARM_ROW_PADDING;
}

int32_t alarm_row_text_top(int32_t row_top, int32_t row_height, int32_t text_height) {
    return text_height < row_height ? row_top + (row_height - text_height) / 2 : row_top;
}

int32_t alarm_row_icon_top(int32_t row_top, int32_t row_height) {
    return row_top + (row_height - ALARM_ICON_SIZE) / 2;
}

// ---- Commands ----

MainCommandResult create_alarm_command(AppContext* context) {
    Alarm* template_alarm = default_alarm(context->platform.local_time(), first_mask_name(context->masks));
    Alarm* copy = nullptr;
    const bool accepted =
        context->hooks.edit_alarm_copy && context->hooks.edit_alarm_copy(template_alarm, copy);
    destroy_alarm(template_alarm);
    if (!accepted || copy == nullptr) {
        destroy_alarm(copy);
        return {};
    }
    context->alarms.push_back(copy);
    evict_image(context->bitmap_cache, copy->effects->visual->image);
    check_all_alarm_files(context);
    return refill(context, -1, true);
}

MainCommandResult edit_alarm_command(AppContext* context, int32_t selected_row, const MainPrompts& prompts) {
    if (alarms_busy(context)) {
        prompts.show_info(alarms_running_message());
        return {};
    }
    if (!valid_row(context, selected_row))
        return {};
    Alarm* old_alarm = context->alarms[static_cast<size_t>(selected_row)];
    Alarm* copy = nullptr;
    const bool accepted = context->hooks.edit_alarm_copy && context->hooks.edit_alarm_copy(old_alarm, copy);
    // The editor is modal, but timers run meanwhile; take the row afresh by identity.
    const int32_t row = alarm_row_of(context, old_alarm);
    if (!accepted || copy == nullptr || row < 0 || old_alarm == context->running_alarm) {
        destroy_alarm(copy);
        return {};
    }
    copy->id = old_alarm->id;
    context->alarms[static_cast<size_t>(row)] = copy;
    if (copy->h_start != old_alarm->h_start || copy->m_start != old_alarm->m_start)
        forget_fired(context, copy);
    // The snooze was of the alarm as it was; the edited one rings at the times now set.
    cancel_snooze(context, copy->id);
    evict_image(context->bitmap_cache, copy->effects->visual->image);
    destroy_alarm(old_alarm);
    // Every alarm, not only this one: a file restored or removed meanwhile shows at once.
    check_all_alarm_files(context);
    return refill(context, row, false);
}

UserMessage confirm_delete_message(const Alarm* alarm) {
    return {tr(L"Confirm Delete?"),
            fill_placeholders(tr(L"Are you sure you'd like to permanently delete the alarm \u201c%s\u201d?"),
                              {alarm->name})};
}

std::wstring clone_name(const std::wstring& name) {
    // TRANSLATORS: the name Clone gives the copy of an alarm.
    return fill_placeholders(tr(L"%s (copy)"), {name});
}

MainCommandResult clone_alarm_command(AppContext* context, int32_t selected_row) {
    if (!valid_row(context, selected_row))
        return {};
    Alarm* copy = clone_alarm(context->alarms[static_cast<size_t>(selected_row)]);
    copy->name = clone_name(copy->name);
    context->alarms.push_back(copy);
    check_all_alarm_files(context);
    return refill(context, selected_row, true);
}

MainCommandResult remove_alarm_command(AppContext* context, int32_t selected_row,
                                       const MainPrompts& prompts) {
    if (alarms_busy(context)) {
        prompts.show_info(alarms_running_message());
        return {};
    }
    if (!valid_row(context, selected_row))
        return {};
    if (prompts.confirm_delete(confirm_delete_message(context->alarms[static_cast<size_t>(selected_row)]))) {
        // An alarm may have fired while the question was open: then the removal is refused
        // the way it would have been had the alarm started first.
        if (alarms_busy(context)) {
            prompts.show_info(alarms_running_message());
        } else {
            Alarm* alarm = context->alarms[static_cast<size_t>(selected_row)];
            cancel_snooze(context, alarm->id);
            context->alarms.erase(context->alarms.begin() + selected_row);
            destroy_alarm(alarm);
        }
    }
    return refill(context, selected_row, false);
}

MainCommandResult switch_update_check_command(AppContext* context, const MainPrompts& prompts,
                                              const WindowPlacement& placement) {
    const bool on = settings_check_updates(context->settings);
    if (on) {
        if (!prompts.ask_yes_no(disable_updates_message()))
            return {};
    } else {
        prompts.show_info(enable_updates_message());
    }
    set_settings_check_updates(context->settings, !on);
    record_window_placement(context->file_system, context->settings, SettingsWindow::Main, placement);
    MainCommandResult result;
    result.action = MainAction::UpdateUpdatesItem;
    return result;
}

UserMessage wake_refused_message(const WakeTimerStatus& status) {
    if (status.refusal != WakeTimerRefusal::NotPermitted)
        return {wake_for_alarms_caption(),
                fill_placeholders(
                    // TRANSLATORS: %s is the system's reason, as the system words it.
                    tr(L"Tolvane cannot set a timer that wakes this computer (%s), so alarms cannot "
                       "wake it from suspend.  The computer may have no clock that can wake it, or "
                       "its power settings may not allow wake timers."),
                    {status.detail})};
    // TRANSLATORS: "Waking the computer" is the title of a README section, which stays English.
    return {
        wake_for_alarms_caption(),
        tr(L"The system does not allow Tolvane to wake the computer, so alarms cannot wake it from "
           "suspend.\r\n\r\nWaking needs the capability CAP_WAKE_ALARM, which newer desktop sessions "
           "(systemd 254 and later) give the programs of a user at the computer.  README, \"Waking the "
           "computer\", says how to allow it on this system; then start Tolvane again and switch this on.")};
}

void end_running_alarm_command(AppContext* context) {
    if (alarms_busy(context))
        end_running_alarm(context);
}

void snooze_running_alarm_command(AppContext* context) {
    snooze_running_alarm(context);
}

MainCommandResult cancel_snooze_command(AppContext* context, int32_t selected_row) {
    if (cancel_all_snoozes(context) == 0)
        return {};
    return refill(context, selected_row, false);
}

MainCommandResult exit_command(AppContext* context, const MainPrompts& prompts) {
    if (settings_warn_on_exit(context->settings) && prompts.ask_exit) {
        const ExitAnswer answer = prompts.ask_exit(exit_warning_message());
        if (!answer.exit)
            return {};
        if (answer.do_not_ask_again) {
            set_settings_warn_on_exit(context->settings, false);
            write_settings(context->file_system, context->settings);
        }
    }
    MainCommandResult result;
    result.action = MainAction::Exit;
    return result;
}

bool main_window_opened(AppContext* context) {
    if (context->missed_runs.empty())
        return false;
    context->missed_runs.clear();
    return true;
}

MainCommandResult run_main_command(AppContext* context, MainCommand command, int32_t selected_row,
                                   const MainPrompts& prompts, const WindowPlacement& placement) {
    MainCommandResult result;
    switch (command) {
    case MainCommand::CreateButton:
    case MainCommand::CreateAlarm:
        return create_alarm_command(context);
    case MainCommand::EditButton:
    case MainCommand::ListEdit:
        return edit_alarm_command(context, selected_row, prompts);
    case MainCommand::RemoveButton:
    case MainCommand::ListRemove:
        return remove_alarm_command(context, selected_row, prompts);
    case MainCommand::CloneButton:
    case MainCommand::ListClone:
        return clone_alarm_command(context, selected_row);
    case MainCommand::SwitchUpdateCheck:
        return switch_update_check_command(context, prompts, placement);
    case MainCommand::EndRunningAlarm:
        end_running_alarm_command(context);
        return result;
    case MainCommand::SnoozeRunningAlarm:
        snooze_running_alarm_command(context);
        return result;
    case MainCommand::CancelSnooze:
        return cancel_snooze_command(context, selected_row);
    case MainCommand::Exit:
        return exit_command(context, prompts);
    case MainCommand::Preferences:
        result.action = MainAction::ShowPreferences;
        return result;
    case MainCommand::UserGuide:
        result.action = MainAction::ShowUserGuide;
        return result;
    case MainCommand::ShowTolvane:
        result.action = MainAction::ShowWindow;
        return result;
    case MainCommand::MinimizeToTray:
        result.action = MainAction::Hide;
        return result;
    case MainCommand::About:
        result.action = MainAction::ShowAbout;
        return result;
    case MainCommand::AlarmHistory:
        result.action = MainAction::SwitchHistory;
        return result;
    case MainCommand::SortByName:
    case MainCommand::SortByTime:
    case MainCommand::SortByDays:
    case MainCommand::SortByNextRing:
    case MainCommand::SortByStatus:
        result.action = MainAction::SortList;
        result.sort_column = static_cast<ListColumn>(static_cast<int32_t>(command) -
                                                     static_cast<int32_t>(MainCommand::SortByName));
        return result;
    case MainCommand::NextAlarm: // a line that only informs
    case MainCommand::None:
        break;
    }
    return result;
}
