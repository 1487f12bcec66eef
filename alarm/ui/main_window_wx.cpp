// The main window, its owner-drawn alarm list and the tray icon, over main_window.cpp's
// decisions. The window also carries the program's heartbeat: a 10 ms timer running
// scheduler_tick whether the window is shown or hidden; wx timers are main-loop sources on
// GTK, so they keep firing inside modal dialogs and pop-up menus.
//
// The list stores no text. It knows only how many rows there are and which one is selected;
// every visible row is painted from its alarm, so it always shows the alarm's current state.
// Closing the window only hides it to the tray.
#include "ui/main_window_wx.h"

#include "core/app_context.h"
#include "core/app_lifecycle_wx.h"
#include "core/ui_resources_wx.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"
#include "ui/history_window_wx.h"
#include "ui/main_window.h"
#include "ui/message_boxes_wx.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/headerctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/vscroll.h>

namespace {

class MainFrame;
class AlarmListView;
class AlarmListHeader;
class TrayIcon;

// wx menu ids must stay below 0x7fff: the 40000s and 50101 move down by 20000.
constexpr int COMMAND_ID_SHIFT = 20000;
constexpr int PLACEMENT_TIMER_ID = SCHEDULER_TIMER_ID + 1;
// GTK says nothing when a move or resize drag ends, so the placement is stored once the
// window has been still this long.
constexpr int PLACEMENT_SETTLE_MS = 400;
// Added to a button's tightest size, so captions do not touch the button's edges.
constexpr int BUTTON_MARGIN = 24;

int wx_id_of(MainCommand command) {
    const int number = static_cast<int>(command);
    return number >= 40000 ? number - COMMAND_ID_SHIFT : number;
}

MainCommand command_of(int wx_id) {
    return static_cast<MainCommand>(wx_id >= 40000 - COMMAND_ID_SHIFT ? wx_id + COMMAND_ID_SHIFT : wx_id);
}

wxString wide(const wchar_t* text) {
    return wxString(text);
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
    wxTimer scheduler_timer;
    wxTimer placement_timer;
    int row_height = 0;
    bool refilling = false; // rebuilding the list: selection changes leave the buttons alone
    bool ticking = false;   // inside scheduler_tick: a nested event loop must not tick again
    bool track_placement = false;
    int timer_period = 0; // the scheduler timer's current period; 0 once stopped for good
};

namespace {

void run_command(MainWindow* main, MainCommand command);
void refill_alarm_list(MainWindow* main, bool select_last);
void refill_alarm_list_at(MainWindow* main, int row, bool scroll);
void layout_main_window(MainWindow* main);
void update_alarm_buttons(MainWindow* main);
void store_placement(MainWindow* main);
void set_timer_period(MainWindow* main, int period);
void add_tray_icon(MainWindow* main);

// ---- The list ----

class AlarmListHeader : public wxHeaderCtrl {
  public:
    explicit AlarmListHeader(wxWindow* parent)
        : wxHeaderCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0) {
        SetColumnCount(2);
    }
    void set_widths(int column0, int column1) {
        columns_[0].SetWidth(column0);
        columns_[1].SetWidth(column1);
        UpdateColumn(0);
        UpdateColumn(1);
    }
    int width(unsigned int column) const { return columns_[column < 2 ? column : 1].GetWidth(); }

  protected:
    const wxHeaderColumn& GetColumn(unsigned int index) const override {
        return columns_[index < 2 ? index : 1];
    }

  private:
    wxHeaderColumnSimple columns_[2] = {{"Alarm", 100, wxALIGN_LEFT, wxCOL_RESIZABLE},
                                        {"Status", 100, wxALIGN_LEFT, wxCOL_RESIZABLE}};
};

class AlarmListView : public wxVScrolledWindow {
  public:
    AlarmListView(wxWindow* parent, MainWindow* main)
        : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxWANTS_CHARS | wxBORDER_NONE),
          main_(main) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetBackgroundColour(*wxWHITE);
        const UiResources* ui = main->context->ui;
        clock_icon_ = wxBitmap(ui->clock_icon.GetIcon(wxSize(ALARM_ICON_SIZE, ALARM_ICON_SIZE)));
        countdown_icon_ = wxBitmap(ui->countdown_icon.GetIcon(wxSize(ALARM_ICON_SIZE, ALARM_ICON_SIZE)));
        grid_pen_ = wxPen(colour_from_colorref(GRID_LINE_COLORREF), 1, wxPENSTYLE_SOLID);
        grid_pen_.SetCap(wxCAP_PROJECTING);

        // The row height: the list font's "W" plus padding.
        wxClientDC dc(this);
        dc.SetFont(ui->list_font);
        main->row_height = alarm_row_height(dc.GetTextExtent("W").GetHeight());

        Bind(wxEVT_PAINT, &AlarmListView::on_paint, this);
        Bind(wxEVT_LEFT_DOWN, &AlarmListView::on_left_down, this);
        Bind(wxEVT_LEFT_DCLICK, &AlarmListView::on_double_click, this);
        Bind(wxEVT_RIGHT_DOWN, &AlarmListView::on_right_down, this);
        Bind(wxEVT_KEY_DOWN, &AlarmListView::on_key, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            Refresh();
            event.Skip();
        });
    }

    void detach() { main_ = nullptr; }
    int selected() const { return selected_; }
    void set_columns(int column0, int column1) {
        column0_ = column0;
        column1_ = column1;
        Refresh();
    }
    int column0() const { return column0_; }

    void select(int row) {
        if (row == selected_)
            return;
        selected_ = row;
        Refresh();
        if (main_ != nullptr && !main_->refilling)
            update_alarm_buttons(main_);
    }

    void ensure_visible(int row) {
        if (row < 0 || static_cast<size_t>(row) >= GetRowCount())
            return;
        const int rows_in_view = std::max(1, GetClientSize().GetHeight() / std::max(1, main_->row_height));
        const int first = static_cast<int>(GetVisibleRowsBegin());
        if (row < first)
            ScrollToRow(row);
        else if (row >= first + rows_in_view)
            ScrollToRow(row - rows_in_view + 1);
    }

  protected:
    wxCoord OnGetRowHeight(size_t) const override { return main_ != nullptr ? main_->row_height : 20; }

  private:
    int hit_row(const wxMouseEvent& event) const {
        const int row = VirtualHitTest(event.GetY());
        return row == wxNOT_FOUND ? -1 : row;
    }

    void on_left_down(wxMouseEvent& event) {
        SetFocus();
        select(hit_row(event));
    }

    void on_double_click(wxMouseEvent&) {
        if (main_ != nullptr)
            run_command(main_, MainCommand::EditButton);
    }

    void on_right_down(wxMouseEvent& event) {
        SetFocus();
        const int row = hit_row(event);
        select(row);
        if (row < 0 || main_ == nullptr)
            return; // a right click on empty space shows nothing
        wxMenu menu;
        for (const MenuEntry& entry : list_menu_entries())
            menu.Append(wx_id_of(entry.command), wide(entry.text));
        const int chosen = GetPopupMenuSelectionFromUser(menu, event.GetPosition());
        if (chosen != wxID_NONE && main_ != nullptr)
            run_command(main_, command_of(chosen));
    }

    void on_key(wxKeyEvent& event) {
        const int count = static_cast<int>(GetRowCount());
        const int page = std::max(1, GetClientSize().GetHeight() / std::max(1, OnGetRowHeight(0)) - 1);
        int row = selected_;
        switch (event.GetKeyCode()) {
        case WXK_UP:
            row = row < 0 ? count - 1 : row - 1;
            break;
        case WXK_DOWN:
            row = row + 1;
            break;
        case WXK_PAGEUP:
            row = row - page;
            break;
        case WXK_PAGEDOWN:
            row = row < 0 ? page : row + page;
            break;
        case WXK_HOME:
            row = 0;
            break;
        case WXK_END:
            row = count - 1;
            break;
        default:
            event.Skip();
            return;
        }
        if (count == 0)
            return;
        row = std::clamp(row, 0, count - 1);
        select(row);
        ensure_visible(row);
    }

    void on_paint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        if (main_ == nullptr)
            return;
        const wxSize client = GetClientSize();
        const int row_height = main_->row_height;
        dc.SetFont(main_->context->ui->list_font);
        const size_t end = GetVisibleRowsEnd();
        int top = 0;
        for (size_t row = GetVisibleRowsBegin(); row < end; ++row, top += row_height)
            draw_row(dc, wxRect(0, top, client.GetWidth(), row_height), static_cast<int>(row));
        if (GetRowCount() == 0)
            return;
        // Grid lines run the full height of the list, over every row.
        dc.SetPen(grid_pen_);
        dc.DrawLine(column0_, 0, column0_, client.GetHeight());
        dc.DrawLine(column0_ + column1_, 0, column0_ + column1_, client.GetHeight());
    }

    void draw_row(wxDC& dc, const wxRect& rect, int index) {
        AlarmRow row;
        if (!alarm_row(main_->context, index, row))
            return;
        const UiResources* ui = main_->context->ui;
        const bool even = index % 2 == 0;
        if (index == selected_) {
            dc.SetBrush(ui->selection_brush);
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawRoundedRectangle(rect, SELECTION_CORNER / 2);
            dc.SetTextForeground(ui->selected_row_text);
        } else {
            dc.SetBrush(even ? ui->even_row_brush : ui->odd_row_brush);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(rect);
            dc.SetTextForeground(even ? ui->even_row_text : ui->odd_row_text);
        }
        const int left = rect.GetLeft();
        const wxBitmap& icon = row.icon == AlarmRowIcon::Clock ? clock_icon_ : countdown_icon_;
        if (icon.IsOk())
            dc.DrawBitmap(icon, left + ALARM_ICON_X, alarm_row_icon_top(rect.GetTop(), rect.GetHeight()),
                          true);
        draw_cell(dc, wxString(*row.name), left + ALARM_NAME_INSET, left + column0_, rect);
        draw_cell(dc, wide(row.status), left + column0_ + ALARM_STATUS_INSET, left + column0_ + column1_,
                  rect);
    }

    // Text at the cell's left, centred vertically, clipped to the cell.
    static void draw_cell(wxDC& dc, const wxString& text, int left, int right, const wxRect& row) {
        if (right <= left)
            return;
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(text, &width, &height);
        const int top = alarm_row_text_top(row.GetTop(), row.GetHeight(), height);
        wxDCClipper clip(dc, wxRect(left, top, right - left, row.GetBottom() + 1 - top));
        dc.DrawText(text, left, top);
    }

    MainWindow* main_;
    int selected_ = -1;
    int column0_ = 100, column1_ = 100;
    wxBitmap clock_icon_, countdown_icon_;
    wxPen grid_pen_;
};

// ---- The frame ----

WindowPlacement frame_placement(const wxFrame* frame) {
    WindowPlacement placement;
    if (!frame->IsShown())
        placement.state = WindowShowState::Hidden;
    else if (frame->IsIconized())
        placement.state = WindowShowState::Minimized;
    else if (frame->IsMaximized())
        placement.state = WindowShowState::Maximized;
    else {
        const wxRect rect = frame->GetRect();
        placement = {WindowShowState::Normal, rect.x, rect.y, rect.width, rect.height};
    }
    return placement;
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
        if (main_ == nullptr || main_->ticking)
            return;
        main_->ticking = true;
        AppContext* context = main_->context;
        scheduler_tick(context);
        main_->ticking = false;
        set_timer_period(main_, main_timer_period(context, context->platform.local_time()));
    }

    MainWindow* main_;
};

void store_placement(MainWindow* main) {
    main->placement_timer.Stop();
    AppContext* context = main->context;
    record_window_placement(context->file_system, context->settings, SettingsWindow::Main,
                            frame_placement(main->frame));
}

// ---- The tray icon ----

class TrayIcon : public wxTaskBarIcon {
  public:
    explicit TrayIcon(MainWindow* main) : main_(main) {
        Bind(wxEVT_TASKBAR_LEFT_DOWN, &TrayIcon::on_left, this);
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TrayIcon::on_left, this);
        Bind(wxEVT_TASKBAR_RIGHT_DOWN, &TrayIcon::on_right, this);
        Bind(wxEVT_MENU, &TrayIcon::on_menu, this);
    }
    void detach() { main_ = nullptr; }

  private:
    void on_left(wxTaskBarIconEvent&);
    // The chosen item is acted on after the menu has closed, whichever way round wx delivers
    // the choice, so that Exit never ends a nested menu loop instead of the main one.
    void on_right(wxTaskBarIconEvent&) {
        if (main_ == nullptr || in_menu_)
            return;
        wxMenu menu;
        for (const MenuEntry& entry : tray_menu_entries(main_->context))
            menu.Append(wx_id_of(entry.command), wide(entry.text));
        chosen_ = MainCommand::None;
        in_menu_ = true;
        PopupMenu(&menu);
        in_menu_ = false;
        const MainCommand chosen = chosen_;
        chosen_ = MainCommand::None;
        if (chosen != MainCommand::None && main_ != nullptr)
            run_command(main_, chosen);
    }
    void on_menu(wxCommandEvent& event) {
        const MainCommand command = command_of(event.GetId());
        if (in_menu_)
            chosen_ = command;
        else if (main_ != nullptr)
            run_command(main_, command);
    }

    MainWindow* main_;
    bool in_menu_ = false;
    MainCommand chosen_ = MainCommand::None;
};

void show_main_window(MainWindow* main) {
    layout_main_window(main);
    refill_alarm_list(main, false);
    if (main->frame->IsIconized())
        main->frame->Iconize(false);
    main->frame->Show();
    main->frame->Raise();
}

void TrayIcon::on_left(wxTaskBarIconEvent&) {
    if (main_ != nullptr)
        show_main_window(main_);
}

// ---- Applying the logic ----

void layout_main_window(MainWindow* main) {
    if (main->panel == nullptr)
        return;
    const wxSize client = main->frame->GetClientSize();
    // Buttons fit their captions with a margin; "Edit", "Clone" and "Remove" share one size,
    // wide enough for the longest caption.
    auto fitted = [](const wxButton* button) { return button->GetBestSize() + wxSize(BUTTON_MARGIN, 0); };
    const wxSize create = fitted(main->create_button);
    wxSize edit = fitted(main->edit_button);
    for (wxButton* button : {main->clone_button, main->remove_button})
        edit.IncTo(fitted(button));
    edit.SetHeight(create.GetHeight());
    const MainLayout layout = main_window_layout(client.GetWidth(), client.GetHeight(), create.GetWidth(),
                                                 create.GetHeight(), edit.GetWidth(), edit.GetHeight());
    main->panel->SetSize(client);
    const int header_height = main->header->GetBestSize().GetHeight();
    main->header->SetSize(layout.list.x, layout.list.y, layout.list.width, header_height);
    main->list->SetSize(layout.list.x, layout.list.y + header_height, layout.list.width,
                        std::max(0, layout.list.height - header_height));
    auto place = [](wxButton* button, const LayoutRect& r) { button->SetSize(r.x, r.y, r.width, r.height); };
    place(main->create_button, layout.create);
    place(main->edit_button, layout.edit);
    place(main->clone_button, layout.clone);
    place(main->remove_button, layout.remove);
    main->header->set_widths(layout.column0, layout.column1);
    main->list->set_columns(layout.column0, layout.column1);
}

// Restarting a timer is a window-system call, so it happens only when the period changes.
void set_timer_period(MainWindow* main, int period) {
    if (main->timer_period == 0 || main->timer_period == period)
        return;
    main->timer_period = period;
    main->scheduler_timer.Start(period);
}

void update_alarm_buttons(MainWindow* main) {
    const AlarmButtonStates states = alarm_button_states(main->context, main->list->selected());
    main->create_button->Enable(states.create);
    main->edit_button->Enable(states.edit);
    main->remove_button->Enable(states.remove);
    main->clone_button->Enable(states.clone);
}

void refill_alarm_list_at(MainWindow* main, int row, bool scroll) {
    main->refilling = true;
    main->list->SetRowCount(static_cast<size_t>(alarm_row_count(main->context)));
    main->list->select(row);
    if (scroll)
        main->list->ensure_visible(row);
    main->list->Refresh();
    main->refilling = false;
    update_alarm_buttons(main);
}

void refill_alarm_list(MainWindow* main, bool select_last) {
    refill_alarm_list_at(main, refill_selection(main->context, main->list->selected(), select_last),
                         select_last);
}

void hide_to_tray(MainWindow* main) {
    layout_main_window(main);
    refill_alarm_list(main, false);
    main->frame->Hide();
}

void exit_from_menu(MainWindow* main) {
    stop_scheduler_timer(main);
    if (main->placement_timer.IsRunning())
        store_placement(main);
    exit_program(main->context);
}

void switch_history(MainWindow* main) {
    HistoryWindow* history = main->context->history_window;
    if (history != nullptr) {
        const bool visible = history_window_visible(history);
        set_history_visible(history, !visible, !visible);
    }
    update_history_item(main);
}

void run_command(MainWindow* main, MainCommand command) {
    wxWindow* owner = main->frame;
    MainPrompts prompts;
    prompts.show_info = [owner](const MainMessage& m) { show_info(owner, wide(m.text), wide(m.caption)); };
    prompts.ask_yes_no = [owner](const MainMessage& m) {
        return ask_yes_no(owner, wide(m.text), wide(m.caption));
    };
    const MainCommandResult result = run_main_command(main->context, command, main->list->selected(), prompts,
                                                      frame_placement(main->frame));
    switch (result.action) {
    case MainAction::None:
        break;
    case MainAction::Refill:
        refill_alarm_list_at(main, result.select_row, result.scroll_to_selection);
        // An alarm edited into the current minute fires now, not at the next idle tick.
        set_timer_period(main, MAIN_TIMER_FAST_MS);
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
            const int id = wx_id_of(entry.command);
            if (entry.kind == MenuItemKind::Check)
                menu->AppendCheckItem(id, wide(entry.text));
            else
                menu->Append(id, wide(entry.text));
            const MainCommand command = entry.command;
            main->frame->Bind(
                wxEVT_MENU, [main, command](wxCommandEvent&) { run_command(main, command); }, id);
        }
        bar->Append(menu, wide(definition.title));
    }
    return bar;
}

wxButton* add_button(MainWindow* main, MainCommand command, const char* label) {
    auto* button = new wxButton(main->panel, static_cast<int>(command), label, wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    button->Bind(wxEVT_BUTTON, [main, command](wxCommandEvent&) { run_command(main, command); });
    return button;
}

void add_tray_icon(MainWindow* main) {
    if (main->tray == nullptr)
        main->tray = new TrayIcon(main);
    // A desktop without a tray host refuses the icon; the window works without it.
    main->tray->SetIcon(wxBitmapBundle::FromIconBundle(main->context->ui->application_icon));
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
    frame->SetSize(settings_window_x(settings, SettingsWindow::Main),
                   settings_window_y(settings, SettingsWindow::Main),
                   settings_window_width(settings, SettingsWindow::Main),
                   settings_window_height(settings, SettingsWindow::Main));
    frame->SetIcons(context->ui->application_icon);

    main->panel = new wxPanel(frame, wxID_ANY);
    main->header = new AlarmListHeader(main->panel);
    main->list = new AlarmListView(main->panel, main);
    main->create_button = add_button(main, MainCommand::CreateButton, "Create Alarm");
    main->edit_button = add_button(main, MainCommand::EditButton, "Edit");
    main->remove_button = add_button(main, MainCommand::RemoveButton, "Remove");
    main->clone_button = add_button(main, MainCommand::CloneButton, "Clone");
    // Tab order: list, Create Alarm, Edit, Clone, Remove, as they stand on screen.
    main->clone_button->MoveAfterInTabOrder(main->edit_button);
    // A dragged column divider moves the painted columns with it, until the next layout.
    auto column_resized = [main](wxHeaderCtrlEvent& event) {
        const int column = event.GetColumn();
        const int column0 = column == 0 ? event.GetWidth() : main->header->width(0);
        const int column1 = column == 1 ? event.GetWidth() : main->header->width(1);
        main->header->set_widths(column0, column1);
        main->list->set_columns(column0, column1);
    };
    main->header->Bind(wxEVT_HEADER_RESIZING, column_resized);
    main->header->Bind(wxEVT_HEADER_END_RESIZE, column_resized);
    frame->SetMenuBar(build_menu_bar(main));
    main->list->SetFocus();

    add_tray_icon(main);
    context->hooks.alarm_list_changed = [main] { refresh_alarm_rows(main); };

    layout_main_window(main);
    update_history_item(main);
    update_updates_item(main);
    refill_alarm_list(main, false);

    main->scheduler_timer.SetOwner(frame, SCHEDULER_TIMER_ID);
    main->placement_timer.SetOwner(frame, PLACEMENT_TIMER_ID);
    main->timer_period = SCHEDULER_PERIOD_MS;
    main->scheduler_timer.Start(SCHEDULER_PERIOD_MS);
    return main;
}

void destroy_main_window(MainWindow*& main) {
    if (main == nullptr)
        return;
    stop_scheduler_timer(main);
    main->placement_timer.Stop();
    if (main->context->hooks.alarm_list_changed)
        main->context->hooks.alarm_list_changed = nullptr;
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

wxWindow* main_window_handle(MainWindow* main) {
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
    wxMenuItem* item = main->frame->GetMenuBar()->FindItem(wx_id_of(MainCommand::AlarmHistory));
    if (item == nullptr)
        return;
    const HistoryWindow* history = main->context->history_window;
    item->Check(history != nullptr && history_window_visible(history));
}

void update_updates_item(MainWindow* main) {
    if (main == nullptr)
        return;
    wxMenuItem* item = main->frame->GetMenuBar()->FindItem(wx_id_of(MainCommand::SwitchUpdateCheck));
    if (item != nullptr)
        item->Check(settings_check_updates(main->context->settings));
}

void refresh_alarm_rows(MainWindow* main) {
    if (main == nullptr)
        return;
    const size_t count = static_cast<size_t>(alarm_row_count(main->context));
    if (main->list->GetRowCount() != count)
        refill_alarm_list(main, false);
    main->list->Refresh();
}

void stop_scheduler_timer(MainWindow* main) {
    if (main == nullptr)
        return;
    main->timer_period = 0;
    main->scheduler_timer.Stop();
}

void remove_tray_icon(MainWindow* main) {
    if (main != nullptr && main->tray != nullptr && main->tray->IsIconInstalled())
        main->tray->RemoveIcon();
}
