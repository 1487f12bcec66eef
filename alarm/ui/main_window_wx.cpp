// The main window: the frame with the alarm list and its four buttons, the menus, and the
// tray icon, over main_window.cpp's decisions. Closing the window only hides it to the tray.
//
// The window also carries the program's heartbeat, which runs scheduler_tick whether the window
// is shown or hidden: a frame timer while an alarm runs or waits, otherwise a wall-clock timer
// set for the next moment anything can happen (next_scheduler_wakeup), so the idle program
// sleeps. Both are main-loop sources on GTK, so they keep firing inside modal dialogs and pop-up
// menus. Between runs each tick, and each change of the alarm list or the snoozes, also keeps the
// wake timer ("Wake Computer for Alarms", scheduler/wake_schedule.h) set for the next due moment.
#include "ui/main_window_wx.h"

#include "context/app_context.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"
#include "ui/alarm_list_wx.h"
#include "ui/control_sizing_wx.h"
#include "ui/main_window.h"
#include "ui/message_boxes_wx.h"
#include "ui/preferences_dialog_wx.h"
#include "ui/tray_icon_wx.h"
#include "ui/ui_resources_wx.h"
#include "ui/wall_clock_timer_wx.h"
#include "ui/window_ids.h"

#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

class MainFrame;

// GTK says nothing when a move or resize drag ends, so the placement is stored once the
// window has been still this long.
constexpr int PLACEMENT_SETTLE_MS = 400;

// The user guide, installed in the program folder.
constexpr const wchar_t* USER_GUIDE_PAGE = L"doc/user-guide.html";

int menu_id_of(MainCommand command) {
    return menu_id_of_command(static_cast<int32_t>(command));
}

} // namespace

struct MainWindow {
    AppContext* context = nullptr;
    MainFrame* frame = nullptr; // destroyed through wx
    wxPanel* panel = nullptr;
    AlarmListHeader* header = nullptr;
    AlarmListView* list = nullptr;
    wxButton* create_button = nullptr;
    wxButton* edit_button = nullptr;
    wxButton* remove_button = nullptr;
    wxButton* clone_button = nullptr;
    TrayIcon* tray = nullptr; // owned
    wxTimer scheduler_timer;  // frames while an alarm runs or waits, and a tick soon after a change
    std::unique_ptr<WallClockTimer> wall_clock_timer; // the next tick while nothing runs
    wxTimer placement_timer;
    bool ticking = false; // inside scheduler_tick: a nested event loop must not tick again
    bool track_placement = false;
    bool heartbeat_on = false;              // false once stopped for good (or while Exit decides)
    std::vector<MenuEntry> tray_menu_shown; // the tray menu as it was last built
    std::wstring snoozes_shown;             // snooze_state_key as the rows last showed it
    RunCommandStates run_items_shown;       // the File menu's run commands as last enabled
    // The tray menu's next-alarm line, made with the tooltip at each wall-clock tick, so that the
    // menu's comparison on every frame of a run does not look through all alarms.
    std::wstring tray_next_line;
    bool told_no_tray = false; // the log has said once why the window minimises
};

namespace {

void run_command(MainWindow* main, MainCommand command);
void refill_alarm_list(MainWindow* main, bool select_last);
void refill_alarm_list_at(MainWindow* main, int row, bool scroll);
void layout_main_window(MainWindow* main);
void update_alarm_buttons(MainWindow* main);
void store_placement(MainWindow* main);
void tick_soon(MainWindow* main);
void heartbeat(MainWindow* main);
void add_tray_icon(MainWindow* main);
void update_tray(MainWindow* main, const LocalTime& now);
void update_tray_menu(MainWindow* main);
WakeMoment update_wake(MainWindow* main, const timespec& now);

// ---- The frame ----

WindowPlacement frame_placement(const wxFrame* frame) {
    const wxRect rect = frame->GetRect();
    return window_placement_of(frame->IsShown(), frame->IsIconized(), frame->IsMaximized(),
                               {rect.x, rect.y, rect.width, rect.height});
}

class MainFrame : public wxFrame {
  public:
    explicit MainFrame(MainWindow* main)
        : wxFrame(nullptr, wxID_ANY, "Tolvane", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX),
          main_(main) {
        Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
        Bind(wxEVT_MOVE, &MainFrame::on_move_or_size<wxMoveEvent>, this);
        Bind(wxEVT_SIZE, &MainFrame::on_move_or_size<wxSizeEvent>, this);
        Bind(wxEVT_MAXIMIZE, [this](wxMaximizeEvent& event) {
            if (main_ != nullptr && main_->track_placement)
                store_placement(main_);
            event.Skip();
        });
        Bind(wxEVT_TIMER, &MainFrame::on_tick, this, SCHEDULER_TIMER_ID);
        Bind(
            wxEVT_TIMER,
            [this](wxTimerEvent&) {
                if (main_ != nullptr)
                    store_placement(main_);
            },
            PLACEMENT_TIMER_ID);
    }
    void detach() { main_ = nullptr; }

  private:
    void on_close(wxCloseEvent& event) {
        if (main_ == nullptr || !event.CanVeto()) {
            event.Skip();
            return;
        }
        event.Veto();
        run_command(main_, MainCommand::MinimizeToTray);
    }

    template <class Event> void on_move_or_size(Event& event) {
        event.Skip(); // the frame still lays out its panel
        if (main_ == nullptr)
            return;
        layout_main_window(main_);
        if (main_->track_placement && IsShown() && !IsIconized())
            main_->placement_timer.StartOnce(PLACEMENT_SETTLE_MS);
    }

    void on_tick(wxTimerEvent&) {
        if (main_ != nullptr)
            heartbeat(main_);
    }

    MainWindow* main_;
};

void store_placement(MainWindow* main) {
    main->placement_timer.Stop();
    AppContext* context = main->context;
    record_window_placement(context->file_system, context->settings, SettingsWindow::Main,
                            frame_placement(main->frame));
}

void show_main_window(MainWindow* main) {
    // The missed runs the tooltip named have now been seen.
    if (main_window_opened(main->context) && main->tray != nullptr) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        main->tray->set_tooltip(tray_tooltip_text(main->context, local_time_at(now.tv_sec)));
    }
    layout_main_window(main);
    refill_alarm_list(main, false);
    if (main->frame->IsIconized())
        main->frame->Iconize(false);
    main->frame->Show();
    main->frame->Raise();
}

// ---- Applying the logic ----

void layout_main_window(MainWindow* main) {
    if (main->panel == nullptr)
        return;
    const wxSize client = main->frame->GetClientSize();
    // "Edit", "Clone" and "Remove" share one size, wide enough for the longest caption.
    const wxSize create = common_button_size({main->create_button}, BUTTON_CAPTION_MARGIN);
    wxSize edit = common_button_size({main->edit_button, main->clone_button, main->remove_button},
                                     BUTTON_CAPTION_MARGIN);
    edit.SetHeight(create.GetHeight());
    const MainLayout layout = main_window_layout(client.GetWidth(), client.GetHeight(), create.GetWidth(),
                                                 create.GetHeight(), edit.GetWidth(), edit.GetHeight());
    main->panel->SetSize(client);
    const int header_height = main->header->GetBestSize().GetHeight();
    main->header->SetSize(layout.list.x, layout.list.y, layout.list.width, header_height);
    main->list->SetSize(layout.list.x, layout.list.y + header_height, layout.list.width,
                        std::max(0, layout.list.height - header_height));
    main->list->fit_columns(layout.list.width);
    auto place = [](wxButton* button, const LayoutRect& r) { button->SetSize(r.x, r.y, r.width, r.height); };
    place(main->create_button, layout.create);
    place(main->edit_button, layout.edit);
    place(main->clone_button, layout.clone);
    place(main->remove_button, layout.remove);
}

// One tick, then the next wake-up: frames, or the wall-clock timer for the moment
// next_scheduler_wakeup names. The clock is read once for both, so a second that turns in
// between cannot put the wake-up a second late.
void heartbeat(MainWindow* main) {
    if (!main->heartbeat_on || main->ticking)
        return;
    main->ticking = true;
    AppContext* context = main->context;
    scheduler_tick(context);
    main->ticking = false;
    if (!main->heartbeat_on)
        return; // the tick ended the program or stopped the heartbeat
    update_tray_menu(main);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const SchedulerWakeup wake = next_scheduler_wakeup(context, local_time_at(now.tv_sec));
    if (wake.frames) {
        main->wall_clock_timer->disarm();
        if (!main->scheduler_timer.IsRunning())
            main->scheduler_timer.Start(MAIN_TIMER_FAST_MS);
        return;
    }
    main->scheduler_timer.Stop();
    int64_t next_tick = static_cast<int64_t>(now.tv_sec) + wake.seconds_ahead;
    // A tick at the wake timer's moment too, which sets it for the next of its steps: once spent
    // it would wake nothing, should the computer suspend between there and the due moment.
    const WakeMoment wake_timer = update_wake(main, now);
    if (wake_timer.armed && wake_timer.at > now.tv_sec)
        next_tick = std::min(next_tick, wake_timer.at);
    main->wall_clock_timer->arm_at(next_tick);
    update_tray(main, local_time_at(now.tv_sec));
    // The next rings move on with the clock, and with them the order by next ring. Hidden in the
    // tray, the list waits: showing the window fills it anew.
    if (main->frame->IsShown())
        main->list->refill();
}

// Keeps the wake timer set for the next due moment.
WakeMoment update_wake(MainWindow* main, const timespec& now) {
    return update_wake_timer(main->context, local_time_at(now.tv_sec), now.tv_sec);
}

void update_wake_now(MainWindow* main) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    update_wake(main, now);
}

// The tooltip and the menu's next-alarm line change only between runs (an edit, a new day); the
// rest of the menu when a run starts or ends.
void update_tray(MainWindow* main, const LocalTime& now) {
    if (main->tray == nullptr)
        return;
    main->tray->set_tooltip(tray_tooltip_text(main->context, now));
    std::wstring next_line = tray_next_alarm_text(main->context, now);
    if (next_line != main->tray_next_line) {
        main->tray_next_line = std::move(next_line);
        update_tray_menu(main);
    }
}

// The menu changes when a run starts or ends and when a snooze is made or dropped; the rows
// with it, since they say until when an alarm is snoozed.
void update_tray_menu(MainWindow* main) {
    // The File menu's End, Snooze and Cancel Snooze follow the same states as the tray's.
    const RunCommandStates run_items = run_command_states(main->context);
    if (!(run_items == main->run_items_shown)) {
        main->run_items_shown = run_items;
        wxMenuBar* bar = main->frame->GetMenuBar();
        bar->Enable(menu_id_of(MainCommand::EndRunningAlarm), run_items.end);
        bar->Enable(menu_id_of(MainCommand::SnoozeRunningAlarm), run_items.snooze);
        bar->Enable(menu_id_of(MainCommand::CancelSnooze), run_items.cancel_snooze);
    }
    std::wstring snoozes = snooze_state_key(main->context);
    if (snoozes != main->snoozes_shown) {
        main->snoozes_shown = std::move(snoozes);
        main->list->Refresh();
    }
    std::vector<MenuEntry> entries = tray_menu_entries(main->context, main->tray_next_line);
    if (main->tray == nullptr || same_menu_entries(entries, main->tray_menu_shown))
        return;
    main->tray_menu_shown = std::move(entries);
    main->tray->refresh_menu();
}

void tick_soon(MainWindow* main) {
    if (main->heartbeat_on)
        main->scheduler_timer.Start(MAIN_TIMER_FAST_MS);
}

void update_alarm_buttons(MainWindow* main) {
    const AlarmButtonStates states = alarm_button_states(main->context, main->list->selected());
    main->create_button->Enable(states.create);
    main->edit_button->Enable(states.edit);
    main->remove_button->Enable(states.remove);
    main->clone_button->Enable(states.clone);
}

void refill_alarm_list_at(MainWindow* main, int row, bool scroll) {
    main->list->refill();
    main->list->select(row, false);
    if (scroll)
        main->list->ensure_visible(row);
    main->list->Refresh();
    update_alarm_buttons(main);
}

void refill_alarm_list(MainWindow* main, bool select_last) {
    refill_alarm_list_at(main, refill_selection(main->context, main->list->selected(), select_last),
                         select_last);
}

// Without any tray the window could never come back from hiding: it is minimised instead, so the
// task bar still has it.
void hide_to_tray(MainWindow* main) {
    layout_main_window(main);
    refill_alarm_list(main, false);
    if (main->tray != nullptr && main->tray->has_host()) {
        main->frame->Hide();
        return;
    }
    if (!main->told_no_tray) {
        main->told_no_tray = true;
        engine::SystemLog::write(L"This desktop shows no tray icon (no StatusNotifierItem host and no XEmbed "
                                 L"tray): closing the main window minimises it instead of hiding it.",
                                 true);
    }
    main->frame->Iconize(true);
}

void exit_from_menu(MainWindow* main) {
    stop_scheduler_timer(main);
    if (main->placement_timer.IsRunning())
        store_placement(main);
    // The user may choose to stay when the alarms cannot be saved: the heartbeat goes on then.
    if (main->context->hooks.exit_program && !main->context->hooks.exit_program(true))
        restart_scheduler_timer(main);
}

void switch_history(MainWindow* main) {
    const AppUiHooks& hooks = main->context->hooks;
    if (hooks.history_visible && hooks.set_history_visible) {
        const bool visible = hooks.history_visible();
        hooks.set_history_visible(!visible, !visible);
    }
    update_history_item(main);
}

void run_command(MainWindow* main, MainCommand command) {
    wxWindow* owner = main->frame;
    MainPrompts prompts;
    prompts.show_info = [owner](const UserMessage& m) { show_info(owner, m.text, m.caption); };
    prompts.ask_yes_no = [owner](const UserMessage& m) { return ask_yes_no(owner, m.text, m.caption); };
    prompts.confirm_delete = [owner](const UserMessage& m) {
        return ask_to_confirm(owner, m.text, m.caption, confirm_delete_button(), cancel_delete_button());
    };
    prompts.show_warning = [owner](const UserMessage& m) { show_warning(owner, m.text, m.caption); };
    prompts.ask_exit = [owner](const UserMessage& m) {
        ExitAnswer answer;
        answer.exit = ask_exit(owner, m.text, m.caption, answer.do_not_ask_again);
        return answer;
    };
    const WindowPlacement placement = frame_placement(main->frame);
    const MainCommandResult result =
        run_main_command(main->context, command, main->list->selected(), prompts, placement);
    switch (result.action) {
    case MainAction::None:
        break;
    case MainAction::Refill:
        refill_alarm_list_at(main, result.select_row, result.scroll_to_selection);
        // An alarm edited into the current minute fires now, and a changed list changes what is
        // prepared and when the next wake-up comes.
        tick_soon(main);
        break;
    case MainAction::Hide:
        hide_to_tray(main);
        break;
    case MainAction::ShowAbout:
        show_about_box(main->frame);
        break;
    case MainAction::SwitchHistory:
        switch_history(main);
        break;
    case MainAction::UpdateUpdatesItem:
        break;
    case MainAction::ShowPreferences:
        if (show_preferences_dialog(owner, main->context, placement)) {
            update_updates_item(main);
            update_wake_now(main); // set at once for the next due moment, or cleared
        }
        break;
    case MainAction::ShowUserGuide:
        show_user_guide(owner, wxString(engine::Files::make_valid_path(main->context->current_directory,
                                                                       USER_GUIDE_PAGE)));
        break;
    case MainAction::ShowWindow:
        show_main_window(main);
        break;
    case MainAction::SortList:
        main->list->sort_by(result.sort_column);
        break;
    case MainAction::Exit:
        exit_from_menu(main);
        return;
    }
    // A check item toggles itself when clicked, also when the command was declined.
    if (command == MainCommand::SwitchUpdateCheck)
        update_updates_item(main);
}

wxMenuBar* build_menu_bar(MainWindow* main) {
    auto* bar = new wxMenuBar;
    for (const MenuDefinition& definition : main_menu_bar()) {
        auto* menu = new wxMenu;
        for (const MenuEntry& entry : definition.items) {
            if (entry.kind == MenuItemKind::Separator) {
                menu->AppendSeparator();
                continue;
            }
            const int id = menu_id_of(entry.command);
            wxString text(entry.text);
            if (*entry.shortcut != L'\0')
                text += "\t" + wxString(entry.shortcut);
            if (entry.kind == MenuItemKind::Check)
                menu->AppendCheckItem(id, text);
            else
                menu->Append(id, text);
            if (!entry.enabled)
                menu->Enable(id, false);
            const MainCommand command = entry.command;
            main->frame->Bind(
                wxEVT_MENU, [main, command](wxCommandEvent&) { run_command(main, command); }, id);
        }
        bar->Append(menu, definition.title);
    }
    return bar;
}

// The keys of commands that have no item in the menu bar (Ctrl+D, Clone); the others come
// with their menu items.
void add_shortcuts(MainWindow* main) {
    std::vector<wxAcceleratorEntry> entries;
    for (const MainShortcut& shortcut : main_window_shortcuts()) {
        const int id = menu_id_of(shortcut.command);
        if (main->frame->GetMenuBar()->FindItem(id) != nullptr)
            continue;
        entries.emplace_back(shortcut.ctrl ? wxACCEL_CTRL : wxACCEL_NORMAL, static_cast<int>(shortcut.key),
                             id);
        const MainCommand command = shortcut.command;
        main->frame->Bind(
            wxEVT_MENU, [main, command](wxCommandEvent&) { run_command(main, command); }, id);
    }
    if (!entries.empty())
        main->frame->SetAcceleratorTable(
            wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

wxButton* add_button(MainWindow* main, MainCommand command, const char* label) {
    auto* button = new wxButton(main->panel, static_cast<int>(command), label, wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    button->Bind(wxEVT_BUTTON, [main, command](wxCommandEvent&) { run_command(main, command); });
    return button;
}

void add_tray_icon(MainWindow* main) {
    if (main->tray == nullptr)
        main->tray = new TrayIcon(
            main->context,
            {[main] { show_main_window(main); }, [main](MainCommand command) { run_command(main, command); }},
            main->context->ui->application_icon);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    main->tray->set_tooltip(tray_tooltip_text(main->context, local_time_at(now.tv_sec)));
    main->tray->show_icon();
}

} // namespace

MainWindow* create_main_window(AppContext* context) {
    if (context == nullptr || context->ui == nullptr || context->settings == nullptr)
        return nullptr;
    auto* main = new MainWindow;
    main->context = context;
    main->frame = new MainFrame(main);
    MainFrame* frame = main->frame;

    const ScreenSize minimum = main_window_minimum_size();
    frame->SetMinSize(wxSize(minimum.width, minimum.height));
    const SettingsFile* settings = context->settings;
    // A stored coordinate of -1 is a real position, not "leave as it is".
    frame->SetSize(settings_window_x(settings, SettingsWindow::Main),
                   settings_window_y(settings, SettingsWindow::Main),
                   settings_window_width(settings, SettingsWindow::Main),
                   settings_window_height(settings, SettingsWindow::Main), wxSIZE_ALLOW_MINUS_ONE);
    frame->SetIcons(context->ui->application_icon);

    main->panel = new wxPanel(frame, wxID_ANY);
    main->header = new AlarmListHeader(main->panel);
    main->list = new AlarmListView(
        main->panel, main->header, context,
        {[main] { update_alarm_buttons(main); }, [main](MainCommand command) { run_command(main, command); },
         [main] { write_settings(main->context->file_system, main->context->settings); }});
    main->create_button = add_button(main, MainCommand::CreateButton, _("Create Alarm"));
    main->edit_button = add_button(main, MainCommand::EditButton, _("Edit"));
    main->remove_button = add_button(main, MainCommand::RemoveButton, _("Remove"));
    main->clone_button = add_button(main, MainCommand::CloneButton, _("Clone"));
    // Tab order: list, Create Alarm, Edit, Clone, Remove, as they stand on screen.
    main->clone_button->MoveAfterInTabOrder(main->edit_button);
    frame->SetMenuBar(build_menu_bar(main));
    add_shortcuts(main);
    main->list->SetFocus();

    add_tray_icon(main);

    layout_main_window(main);
    update_history_item(main);
    update_updates_item(main);
    refill_alarm_list(main, false);

    main->scheduler_timer.SetOwner(frame, SCHEDULER_TIMER_ID);
    main->placement_timer.SetOwner(frame, PLACEMENT_TIMER_ID);
    main->wall_clock_timer = std::make_unique<WallClockTimer>([main] {
        // Picks up a changed time zone; glibc only looks again when asked. Once per wall-clock
        // wake-up, not on every frame of a running alarm.
        tzset();
        heartbeat(main);
    });
    main->heartbeat_on = true;
    main->scheduler_timer.Start(SCHEDULER_PERIOD_MS);
    return main;
}

void destroy_main_window(MainWindow*& main) {
    if (main == nullptr)
        return;
    stop_scheduler_timer(main);
    main->placement_timer.Stop();
    remove_tray_icon(main);
    if (main->tray != nullptr) {
        main->tray->detach();
        delete main->tray;
        main->tray = nullptr;
    }
    main->list->detach();
    main->frame->detach();
    main->frame->Destroy();
    delete main;
    main = nullptr;
}

void show_main_window_at_start(MainWindow* main) {
    if (main == nullptr)
        return;
    layout_main_window(main);
    refill_alarm_list(main, false);
    main->frame->Show();
    if (settings_window_maximized(main->context->settings, SettingsWindow::Main))
        main->frame->Maximize();
    main->frame->Raise();
    main->track_placement = true;
}

wxWindow* main_window_frame(MainWindow* main) {
    return main != nullptr ? main->frame : nullptr;
}

void reveal_alarm(MainWindow* main, const Alarm* alarm) {
    if (main == nullptr)
        return;
    show_main_window(main);
    const int row = alarm_row_of(main->context, alarm);
    main->list->select(row);
    main->list->ensure_visible(row);
}

void update_history_item(MainWindow* main) {
    if (main == nullptr || main->context->recent_log == nullptr)
        return;
    wxMenuItem* item = main->frame->GetMenuBar()->FindItem(menu_id_of(MainCommand::AlarmHistory));
    if (item == nullptr)
        return;
    const AppUiHooks& hooks = main->context->hooks;
    item->Check(hooks.history_visible && hooks.history_visible());
}

void update_updates_item(MainWindow* main) {
    if (main == nullptr)
        return;
    wxMenuItem* item = main->frame->GetMenuBar()->FindItem(menu_id_of(MainCommand::SwitchUpdateCheck));
    if (item != nullptr)
        item->Check(settings_check_updates(main->context->settings));
}

void refresh_alarm_rows(MainWindow* main) {
    if (main == nullptr)
        return;
    const size_t count = static_cast<size_t>(alarm_row_count(main->context));
    if (main->list->GetRowCount() != count)
        refill_alarm_list(main, false);
    else
        main->list->refill(); // a state that moves the next ring moves the row with it

    // A snooze made, rung or cancelled, or an alarm that turned invalid: the next due moment
    // may have moved.
    update_wake_now(main);
}

void restart_scheduler_timer(MainWindow* main) {
    if (main == nullptr)
        return;
    main->heartbeat_on = true;
    main->scheduler_timer.Start(SCHEDULER_PERIOD_MS);
}

void stop_scheduler_timer(MainWindow* main) {
    if (main == nullptr)
        return;
    main->heartbeat_on = false;
    main->scheduler_timer.Stop();
    if (main->wall_clock_timer)
        main->wall_clock_timer->disarm();
}

void remove_tray_icon(MainWindow* main) {
    if (main != nullptr && main->tray != nullptr)
        main->tray->remove_icon();
}

void bring_main_window_back(MainWindow* main) {
    if (main != nullptr && main->frame != nullptr)
        show_main_window(main);
}
