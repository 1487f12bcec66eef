// The main window's decisions, free of the window system: what each list row shows, which
// buttons are enabled, where the list and buttons sit, what the menus hold and what every
// command does to the alarm list. The window layer (main_window_wx.cpp) only applies them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "context/wake_timer.h"
#include "model/alarm.h"
#include "model/settings_file.h"
#include "scheduler/next_ring.h"
#include "ui/alarm_list_rows.h"
#include "ui/user_message.h"

struct AppContext;
struct Alarm;

// Command numbers of the buttons and menus. The window layer maps them to its own ids.
enum class MainCommand : int32_t {
    None = 0,
    CreateButton = 1078,
    EditButton = 1079,
    RemoveButton = 1080,
    CloneButton = 1081,
    Exit = 40002,
    MinimizeToTray = 40004,
    SwitchUpdateCheck = 40005,
    About = 40006,
    AlarmHistory = 40008,
    ListEdit = 40010,
    ListClone = 40011,
    ListRemove = 40012,
    CreateAlarm = 40013,
    Preferences = 40018,
    UserGuide = 40019,
    // View > "Sort by ...": one for each column, in the columns' order (ListColumn).
    SortByName = 40020,
    SortByTime = 40021,
    SortByDays = 40022,
    SortByNextRing = 40023,
    SortByStatus = 40024,
    EndRunningAlarm = 50101,
    SnoozeRunningAlarm = 50102,
    CancelSnooze = 50103,
    ShowTolvane = 50104,
    NextAlarm = 50105, // the tray menu's line naming the next alarm: disabled, it does nothing
};

// ---- Menus ----

enum class MenuItemKind { Normal, Check, Separator };

struct MenuEntry {
    MainCommand command = MainCommand::None;
    std::wstring text;
    MenuItemKind kind = MenuItemKind::Normal;
    bool enabled = true;
    const wchar_t* shortcut = L""; // shown beside the text and active while the window has focus
};

struct MenuDefinition {
    std::wstring title;
    std::vector<MenuEntry> items;
};

// "&File", "&View", "&Help" with their items; the check items carry their final texts. The File
// menu also holds the tray's run commands (End, Snooze, Cancel Snooze), so that a ringing alarm
// can be answered from the keyboard; they start disabled (run_command_states enables them).
std::vector<MenuDefinition> main_menu_bar();
// The right-click menu of a list row: "&Edit", "&Clone", "&Remove", then "&Create Alarm".
// With no row chosen (the menu opened by keyboard on an empty list) only Create is enabled.
std::vector<MenuEntry> list_menu_entries(bool row_chosen = true);
// Keys the main window answers wherever its focus is (Ctrl+N creates, Ctrl+D clones).
struct MainShortcut {
    MainCommand command;
    bool ctrl;
    wchar_t key;
};
std::vector<MainShortcut> main_window_shortcuts();
// Which run commands can act now: End while alarms are busy, Snooze while one runs (not while one
// merely waits), Cancel Snooze while a snooze is pending. The tray menu and the File menu offer
// them alike.
struct RunCommandStates {
    bool end = false, snooze = false, cancel_snooze = false;
    bool operator==(const RunCommandStates&) const = default;
};
RunCommandStates run_command_states(const AppContext* context);
// In groups parted by separators: the alarm that rings next (a disabled line, tray_next_alarm_text)
// and "Show Tolvane"; "End Running Alarm" and "Snooze Running Alarm" exactly while alarms are busy
// (the snooze enabled only while one runs, not while one merely waits) and "Cancel Snooze" while a
// snooze is pending; last "E&xit" on its own.
std::vector<MenuEntry> tray_menu_entries(const AppContext* context);
// The same with the next alarm's line as already made (tray_next_alarm_text), for a caller that
// compares menus often and need not look through every alarm each time.
std::vector<MenuEntry> tray_menu_entries(const AppContext* context, const std::wstring& next_alarm_line);
// "Next: Wake up, 07:00 Mon" (a long name shortened, "&" doubled for the menu), or "No alarm due".
std::wstring tray_next_alarm_text(const AppContext* context, const LocalTime& now);
// Whether two menus offer the same items, each enabled alike (the menu need not be rebuilt).
bool same_menu_entries(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b);
// A text that changes whenever a snooze is made, moved or dropped: the rows and the tooltip
// that show snoozes are redrawn when it does.
std::wstring snooze_state_key(const AppContext* context);

// The tray icon's tooltip: its title, and the alarm that rings next with its time and weekday
// ("Next: Wake up, 07:00 Mon"), or "No alarm due"; then a line for each pending snooze
// ("Snoozed: Wake up, again at 07:10"); then the runs that rang unanswered until their limit
// ("Missed: Wake up at 07:00"), until the main window is next opened.
constexpr const wchar_t* TRAY_TOOLTIP_TITLE = L"Tolvane";
std::wstring tray_tooltip_text(const AppContext* context, const LocalTime& now);

// ---- The list ----

enum class AlarmRowIcon { Clock, Countdown };

// What one row shows: the alarm's name, followed by when it rings again while it is snoozed;
// its time, days, next ring (alarm_list_rows.h, next_ring.h) and status.
struct AlarmRow {
    AlarmRowIcon icon = AlarmRowIcon::Clock;
    std::wstring name;
    std::wstring time;
    std::wstring days;
    std::wstring next_ring; // empty when it never rings
    std::wstring status;
    // The full name (a long one is cut short in its column), then what is wrong with the
    // alarm's files, line by line.
    std::wstring tooltip;
};

// What a screen reader says for a row: "Wake up, 07:30 AM, Weekdays, Active".
std::wstring alarm_row_spoken_text(const AlarmRow& row);

int32_t alarm_row_count(const AppContext* context);
// False for an index outside the list. index is the alarm's place in the context's list.
bool alarm_row(const AppContext* context, int32_t index, const RingClock& clock, AlarmRow& row);
// "Invalid" after a failed start (whatever the active flag). An active alarm whose picture or
// sound file the last check could not open: "Missing"; one whose last run rang with the
// built-in picture or sound although its files are there (undecodable, or a mask that is gone):
// "Built-in". Otherwise "Active" or "Disabled".
std::wstring alarm_status_text(const Alarm* alarm);
// The row's tooltip: "Picture file missing: <path>", "Sound file missing: <path>" and the last
// run's error text, one a line; empty for an alarm without trouble.
std::wstring alarm_row_tooltip(const Alarm* alarm);
// Checks every alarm's files (check_alarm_files); true when any row's state changed.
bool check_all_alarm_files(AppContext* context);
// What a row's status column says: alarm_status_text, or "Snoozed" while the alarm has a pending
// snooze (the name column then says "Wake up (again at 07:10)": the status column is too narrow
// for the time).
std::wstring alarm_row_status(const AppContext* context, const Alarm* alarm);
// The row to select after the list is rebuilt: the last one for select_last, else the one
// selected before while it still exists; -1 for none.
int32_t refill_selection(const AppContext* context, int32_t selected_row, bool select_last);
// The row index of the alarm (by identity), or -1.
int32_t alarm_row_of(const AppContext* context, const Alarm* alarm);

struct AlarmButtonStates {
    bool create = true, edit = false, remove = false, clone = false;
};
AlarmButtonStates alarm_button_states(const AppContext* context, int32_t selected_row);

// ---- Geometry, in pixels ----

struct LayoutRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct MainLayout {
    LayoutRect list, create, edit, clone, remove;
};

// client_* is the window's client area; create_* and edit_* the buttons' own sizes ("Clone"
// and "Remove" take the size of "Edit").
MainLayout main_window_layout(int32_t client_width, int32_t client_height, int32_t create_width,
                              int32_t create_height, int32_t edit_width, int32_t edit_height);

// The smallest outer size a border drag may give: the larger of the minimum tracking size
// (400 x 300) and the sizing rule (300 x 400) in each direction.
ScreenSize main_window_minimum_size();

constexpr int32_t ALARM_ICON_SIZE = 16;
constexpr int32_t ALARM_ICON_X = 8;
constexpr int32_t ALARM_NAME_INSET = 32;  // name text from the row's left edge
constexpr int32_t ALARM_CELL_INSET = 8;   // the other columns' text from their left grid line
constexpr int32_t ALARM_ROW_PADDING = 10; // row height = "W" text height + this
constexpr int32_t SELECTION_CORNER = 4;   // rounded corners of the selection box

int32_t alarm_row_height(int32_t text_height);
// Text is centred vertically, but never starts above the row top.
int32_t alarm_row_text_top(int32_t row_top, int32_t row_height, int32_t text_height);
int32_t alarm_row_icon_top(int32_t row_top, int32_t row_height);

// ---- The heartbeat ----

// The frame period of the scheduler's timer while an alarm runs or waits; a changed alarm list
// also asks for a tick this soon, so an alarm edited into the current minute fires at once.
constexpr int32_t MAIN_TIMER_FAST_MS = 10;

// ---- Commands ----

UserMessage alarms_running_message();
// "Confirm Delete?", naming the alarm; answered with "&Remove" or "&Cancel", Cancel preset.
UserMessage confirm_delete_message(const Alarm* alarm);
std::wstring confirm_delete_button();
std::wstring cancel_delete_button();
// What Clone names the copy: "<name> (copy)".
std::wstring clone_name(const std::wstring& name);
UserMessage disable_updates_message();
UserMessage enable_updates_message();

// Exit's warning that alarms will not ring while the program is not running.
UserMessage exit_warning_message();
struct ExitAnswer {
    bool exit = false;             // "Exit" rather than "Cancel" (or Esc, or the close box)
    bool do_not_ask_again = false; // the box's "Do not ask again" was ticked
};

// The message boxes a command may open, owned by the main window.
struct MainPrompts {
    std::function<void(const UserMessage&)> show_info;
    std::function<bool(const UserMessage&)> ask_yes_no; // true only for Yes
    // The remove question: true only for its confirming button.
    std::function<bool(const UserMessage&)> confirm_delete;
    std::function<void(const UserMessage&)> show_warning;
    std::function<ExitAnswer(const UserMessage&)> ask_exit;
};

// What the window does after a command.
enum class MainAction {
    None,
    Refill,            // rebuild the list, select select_row, scroll it into view when asked
    Hide,              // lay out, rebuild and hide to the tray
    ShowAbout,         // the About box, owned by the main window
    SwitchHistory,     // hide the history window when visible, else show and activate it
    UpdateUpdatesItem, // the "Check for Updates on Startup" check mark changed
    ShowPreferences,   // the Preferences dialog, owned by the main window
    ShowUserGuide,     // the user guide in the desktop's browser
    ShowWindow,        // the main window shown and raised, wherever it was
    SortList,          // sort the list by sort_column as a click on its header does
    Exit,              // stop the scheduler's timer, then exit_program
};

struct MainCommandResult {
    MainAction action = MainAction::None;
    int32_t select_row = -1;
    bool scroll_to_selection = false;
    ListColumn sort_column = ListColumn::NextRing; // for SortList
};

// Create: the editor on a copy of a fresh template; on OK the copy is appended and selected.
MainCommandResult create_alarm_command(AppContext* context);
// Edit: refused while alarms are busy; on OK the copy takes the old alarm's id and place.
MainCommandResult edit_alarm_command(AppContext* context, int32_t selected_row, const MainPrompts& prompts);
MainCommandResult clone_alarm_command(AppContext* context, int32_t selected_row);
// Remove: refused while alarms are busy; asks first. The list is rebuilt after either answer.
MainCommandResult remove_alarm_command(AppContext* context, int32_t selected_row, const MainPrompts& prompts);
// Switches the start-up update check (asking before switching it off), then stores the
// window's placement and writes the settings file.
MainCommandResult switch_update_check_command(AppContext* context, const MainPrompts& prompts,
                                              const WindowPlacement& placement);
// The wake refusal's words: why, and what the user can do.
std::wstring wake_for_alarms_caption();
UserMessage wake_refused_message(const WakeTimerStatus& status);
// "End Running Alarm": ends the running alarm on the scheduler's next tick, if one is busy.
void end_running_alarm_command(AppContext* context);
// "Snooze Running Alarm": ends the running alarm as End does, and it rings again after the
// snooze length. Nothing when no alarm runs.
void snooze_running_alarm_command(AppContext* context);
// The main window was opened by the user: the missed runs have been seen, so the tray's tooltip
// stops naming them. True when there were any.
bool main_window_opened(AppContext* context);
// "Cancel Snooze": drops every pending snooze.
MainCommandResult cancel_snooze_command(AppContext* context, int32_t selected_row);
// "E&xit": unless the user said not to ask again, warns that alarms will not ring while the
// program is not running; "Do not ask again" with Exit is written to the settings file at once.
MainCommandResult exit_command(AppContext* context, const MainPrompts& prompts);

// Any command of the buttons and the three menus. placement is the main window's, for the
// commands that store it.
MainCommandResult run_main_command(AppContext* context, MainCommand command, int32_t selected_row,
                                   const MainPrompts& prompts, const WindowPlacement& placement);
