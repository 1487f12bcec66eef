// The history window: a top-level frame listing the recent-alarm log, two lines a row, with
// "Clear History" and "Remove Selected" below. The list is virtual: it holds only a row
// count, and each row is painted straight from its log entry, so it always shows the log as
// it is. What a row shows, where things go and what the buttons do is decided in
// history_window.cpp; this file applies it.
//
// The frame is created hidden and lives until the context shuts down; closing it only hides
// it. Its placement is stored in settings.xml whenever it is moved, resized or maximised.
#include "ui/history_window_wx.h"

#include "context/app_context.h"
#include "model/settings_file.h"
#include "ui/control_sizing_wx.h"
#include "ui/history_window.h"
#include "ui/ui_resources_wx.h"
#include "ui/window_ids.h"

#include "accessible_wx.h"

#include <wx/button.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/headercol.h>
#include <wx/headerctrl.h>
#include <wx/panel.h>
#include <wx/translation.h>
#include <wx/vlbox.h>

#include <algorithm>

namespace {

class HistoryFrame;
class HistoryList;
class HistoryHeader;

} // namespace

struct HistoryWindow {
    HistoryFrame* window = nullptr; // null once the toolkit has destroyed the frame
    AppContext* context = nullptr;
    int32_t row_height = 0;
    bool refilling = false; // selection events are ignored while the list is rebuilt
    int32_t column_width = 100;
    wxPanel* panel = nullptr;
    HistoryHeader* header = nullptr;
    HistoryList* list = nullptr;
    wxButton* clear_button = nullptr;
    wxButton* remove_button = nullptr;
};

namespace {

// Added to the buttons' tightest width, so their captions do not touch the edges.
constexpr int HISTORY_BUTTON_MARGIN = 16;

wxRect to_wx(const PixelRect& rect) {
    return wxRect(rect.x, rect.y, rect.width, rect.height);
}

void layout_history_window(HistoryWindow* history);
void refill_history_list(HistoryWindow* history, int32_t selection);
void update_history_buttons(HistoryWindow* history);

int32_t selected_row(const HistoryWindow* history);

// The one column "Recent Alarms"; its width follows the window, so it is neither resizable
// nor sortable by the user.
class HistoryHeader : public wxHeaderCtrl {
  public:
    explicit HistoryHeader(wxWindow* parent)
        : wxHeaderCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0),
          column_(_("Recent Alarms"), 100, wxALIGN_LEFT, 0) {
        SetColumnCount(1);
    }
    void set_column_width(int width) {
        if (column_.GetWidth() == width)
            return;
        column_.SetWidth(width);
        UpdateColumn(0);
    }

  protected:
    const wxHeaderColumn& GetColumn(unsigned int) const override { return column_; }

  private:
    wxHeaderColumnSimple column_;
};

class HistoryList : public wxVListBox {
  public:
    HistoryList(wxWindow* parent, HistoryWindow* history)
        : wxVListBox(parent, HISTORY_LIST_ID, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
          history_(history) {
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_MOTION, &HistoryList::on_motion, this);
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
            event.Skip();
            show_full_text_of(-1);
        });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            announce_current_row(this);
        });
        // Enter on a row does what a double click does: the keyboard's way to the run's alarm.
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.GetModifiers() != wxMOD_NONE ||
                GetSelection() == wxNOT_FOUND) {
                event.Skip();
                return;
            }
            wxCommandEvent open(wxEVT_LISTBOX_DCLICK, GetId());
            open.SetEventObject(this);
            open.SetInt(GetSelection());
            GetEventHandler()->ProcessEvent(open);
        });
        // A screen reader reads the selected run: "Wake up (03/07/2013 09:05 PM), Tea is ready".
        make_accessible_list(
            this, _("Alarm History"),
            {[this] { return static_cast<int>(GetItemCount()); },
             [this] { return GetSelection() == wxNOT_FOUND ? -1 : GetSelection(); },
             [this](int row) {
                 const HistoryEntry* entry =
                     history_ != nullptr ? entry_at(history_->context->recent_log, row) : nullptr;
                 return entry != nullptr
                            ? wxString(history_row_spoken_text(*entry, history_->context->locale_clock))
                            : wxString();
             }});
    }
    void forget_history() { history_ = nullptr; }

  protected:
    wxCoord OnMeasureItem(size_t) const override { return history_ ? history_->row_height : 1; }

    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override {
        if (history_ == nullptr)
            return;
        const UiResources* ui = history_->context->ui;
        switch (history_row_look(static_cast<int32_t>(n), IsSelected(n))) {
        case HistoryRowLook::Even:
        case HistoryRowLook::Odd:
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(n % 2 == 0 ? ui->even_row_brush : ui->odd_row_brush);
            dc.DrawRectangle(rect);
            break;
        case HistoryRowLook::Selected:
            // A rounded box (corner ellipse 4 x 4) in the selection brush with a thin dark
            // outline, over the list's own background.
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(ui->selection_brush);
            dc.DrawRoundedRectangle(rect, 2);
            break;
        }
    }

    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
        if (history_ == nullptr)
            return;
        const HistoryEntry* entry = entry_at(history_->context->recent_log, static_cast<int32_t>(n));
        if (entry == nullptr)
            return;
        const UiResources* ui = history_->context->ui;
        const bool selected = IsSelected(n);
        const wxColour row_colour = selected ? ui->selected_row_text : ui->row_text;

        const wxString first_line(history_first_line(*entry, history_->context->locale_clock));
        dc.SetFont(ui->title_font);
        const int first_height = dc.GetTextExtent(first_line).GetHeight();
        const HistoryRowGeometry geometry = history_row_geometry(
            PixelRect{rect.x, rect.y, rect.width, rect.height}, history_->column_width, first_height);

        const wxIcon icon = ui->history_icon.GetIcon(wxSize(HISTORY_ICON_SIZE, HISTORY_ICON_SIZE),
                                                     wxIconBundle::FALLBACK_NEAREST_LARGER);
        if (icon.IsOk())
            dc.DrawIcon(icon, geometry.icon.x, geometry.icon.y);

        dc.SetTextForeground(row_colour);
        // A name too long for the column gives way, so that the time after it still shows.
        const wxString when = first_line.Mid(entry->name.size());
        const int room = geometry.first_line.width - dc.GetTextExtent(when).GetWidth();
        const wxString name(entry->name);
        const bool shorten_name = dc.GetTextExtent(first_line).GetWidth() > geometry.first_line.width &&
                                  room > dc.GetTextExtent(name.Left(8) + L"\u2026").GetWidth();
        draw_clipped(dc,
                     shorten_name ? wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, room) + when : first_line,
                     to_wx(geometry.first_line), rect);

        const HistorySecondLine second = history_second_line(*entry);
        dc.SetFont(ui->detail_font);
        if (second.error)
            dc.SetTextForeground(colour_of_role(ColourRole::HistoryFailureText));
        draw_clipped(dc, wxString(second.text), to_wx(geometry.second_line), rect);
    }

  private:
    // A line longer than its column ends in an ellipsis, never mid-word at the edge, and is cut at
    // its rectangle so that it never spills into the next row.
    static void draw_clipped(wxDC& dc, const wxString& text, const wxRect& area, const wxRect& row) {
        const wxRect clip = area.Intersect(row);
        if (clip.IsEmpty())
            return;
        wxDCClipper clipper(dc, clip);
        dc.DrawText(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, std::max(0, area.width)), area.x, area.y);
    }

    // Whether either line of a row is too long for its column, as draw_clipped would show it.
    bool row_is_cut(size_t n) const {
        const HistoryEntry* entry = entry_at(history_->context->recent_log, static_cast<int32_t>(n));
        if (entry == nullptr)
            return false;
        const UiResources* ui = history_->context->ui;
        wxClientDC dc(const_cast<HistoryList*>(this));
        dc.SetFont(ui->title_font);
        const wxString first_line(history_first_line(*entry, history_->context->locale_clock));
        const wxSize first = dc.GetTextExtent(first_line);
        const HistoryRowGeometry geometry =
            history_row_geometry(PixelRect{0, 0, GetClientSize().GetWidth(), history_->row_height},
                                 history_->column_width, first.GetHeight());
        dc.SetFont(ui->detail_font);
        return first.GetWidth() > geometry.first_line.width ||
               dc.GetTextExtent(wxString(history_second_line(*entry).text)).GetWidth() >
                   geometry.second_line.width;
    }

    // The row under the pointer shows its whole text as a tooltip when the column cuts it.
    void on_motion(wxMouseEvent& event) {
        event.Skip();
        if (history_ == nullptr)
            return;
        const int row = VirtualHitTest(event.GetPosition().y);
        show_full_text_of(row != wxNOT_FOUND && row_is_cut(static_cast<size_t>(row)) ? row : -1);
    }

    void show_full_text_of(int row) {
        if (row == tooltip_row_)
            return;
        tooltip_row_ = row;
        const HistoryEntry* entry =
            row < 0 || history_ == nullptr ? nullptr : entry_at(history_->context->recent_log, row);
        if (entry == nullptr) {
            UnsetToolTip();
            return;
        }
        const std::wstring second = history_second_line(*entry).text;
        SetToolTip(wxString(history_first_line(*entry, history_->context->locale_clock) +
                            (second.empty() ? L"" : L"\n" + second)));
    }

    int tooltip_row_ = -1;

    HistoryWindow* history_;
};

class HistoryFrame : public wxFrame {
  public:
    explicit HistoryFrame(HistoryWindow* history)
        : wxFrame(nullptr, wxID_ANY, _("Alarm History"), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER),
          history_(history) {}

    ~HistoryFrame() override {
        if (history_ != nullptr)
            history_->window = nullptr;
    }

    // The record is going away before the frame: no handler may reach it any more.
    void forget_history() { history_ = nullptr; }

    void bind_events() {
        Bind(wxEVT_CLOSE_WINDOW, &HistoryFrame::on_close, this);
        Bind(wxEVT_MOVE, &HistoryFrame::on_move_or_size, this);
        Bind(wxEVT_SIZE, &HistoryFrame::on_move_or_size, this);
        Bind(wxEVT_MAXIMIZE, &HistoryFrame::on_maximize, this);
        Bind(wxEVT_BUTTON, &HistoryFrame::on_clear, this, CLEAR_HISTORY_ID);
        Bind(wxEVT_BUTTON, &HistoryFrame::on_remove, this, REMOVE_SELECTED_ID);
        Bind(wxEVT_LISTBOX, &HistoryFrame::on_selection, this, HISTORY_LIST_ID);
        Bind(wxEVT_LISTBOX_DCLICK, &HistoryFrame::on_double_click, this, HISTORY_LIST_ID);
        history_->panel->Bind(wxEVT_SIZE, &HistoryFrame::on_panel_size, this);
    }

  private:
    void on_close(wxCloseEvent& event) {
        if (history_ == nullptr || !event.CanVeto()) {
            event.Skip(); // the toolkit insists: let the frame go
            return;
        }
        event.Veto();
        layout_history_window(history_);
        refill_history_list(history_, selected_row(history_));
        Hide();
        if (history_->context->hooks.history_visibility_changed)
            history_->context->hooks.history_visibility_changed();
    }

    void on_move_or_size(wxEvent& event) {
        event.Skip(); // the frame still fits its panel to the new size
        store_placement();
    }

    void on_panel_size(wxSizeEvent& event) {
        event.Skip();
        if (history_ != nullptr)
            layout_history_window(history_);
    }

    void on_maximize(wxMaximizeEvent& event) {
        event.Skip();
        store_placement();
    }

    void store_placement() {
        if (history_ == nullptr || history_->context->settings == nullptr)
            return;
        const wxRect rect = GetRect();
        const WindowPlacement placement = window_placement_of(IsShown(), IsIconized(), IsMaximized(),
                                                              {rect.x, rect.y, rect.width, rect.height});
        record_window_placement(history_->context->file_system, history_->context->settings,
                                SettingsWindow::History, placement);
    }

    void on_clear(wxCommandEvent&) {
        if (history_ == nullptr)
            return;
        refill_history_list(history_, history_clear(history_->context->recent_log));
    }

    void on_remove(wxCommandEvent&) {
        if (history_ == nullptr)
            return;
        const int32_t selection = selected_row(history_);
        if (selection < 0)
            return;
        refill_history_list(history_, history_remove_selected(history_->context->recent_log, selection));
    }

    void on_selection(wxCommandEvent&) {
        if (history_ != nullptr && !history_->refilling) {
            update_history_buttons(history_);
            announce_current_row(history_->list);
        }
    }

    void on_double_click(wxCommandEvent& event) {
        if (history_ == nullptr)
            return;
        const Alarm* alarm = history_reveal_target(history_->context, event.GetInt());
        if (alarm != nullptr && history_->context->hooks.reveal_alarm)
            history_->context->hooks.reveal_alarm(alarm);
    }

    HistoryWindow* history_;
};

wxSize history_button_size(const HistoryWindow* history) {
    return common_button_size({history->clear_button, history->remove_button}, HISTORY_BUTTON_MARGIN);
}

int32_t selected_row(const HistoryWindow* history) {
    const int selection = history->list->GetSelection();
    return selection == wxNOT_FOUND ? -1 : selection;
}

void layout_history_window(HistoryWindow* history) {
    const wxSize client = history->panel->GetClientSize();
    // "Remove Selected" takes the size of "Clear History": one size that fits both captions,
    // measured afresh, since the font may have changed with the desktop's scale.
    const wxSize button = history_button_size(history);
    const HistoryLayout layout =
        layout_history(client.GetWidth(), client.GetHeight(), button.GetWidth(), button.GetHeight());
    // The list's rectangle holds the column header and, below it, the rows.
    const int header_height =
        std::min(history->header->GetBestSize().GetHeight(), std::max(0, layout.list.height));
    history->header->SetSize(layout.list.x, layout.list.y, layout.list.width, header_height);
    history->list->SetSize(layout.list.x, layout.list.y + header_height, layout.list.width,
                           std::max(0, layout.list.height - header_height));
    history->clear_button->SetSize(to_wx(layout.clear_button));
    history->remove_button->SetSize(to_wx(layout.remove_button));
    history->column_width = layout.column_width;
    history->header->set_column_width(layout.column_width);
    history->list->Refresh();
}

void update_history_buttons(HistoryWindow* history) {
    const HistoryButtons buttons = history_buttons(history->context->recent_log, selected_row(history));
    history->clear_button->Enable(buttons.clear);
    history->remove_button->Enable(buttons.remove);
}

// Rebuilds the rows from the log; selection is the row wanted selected afterwards (kept only
// while it exists).
void refill_history_list(HistoryWindow* history, int32_t selection) {
    const RecentLog* log = history->context->recent_log;
    history->refilling = true;
    history->list->SetItemCount(static_cast<size_t>(recent_log_size(log)));
    history->list->SetSelection(history_selection_after_refill(log, selection));
    history->list->Refresh();
    history->refilling = false;
    update_current_row(history->list);
    update_history_buttons(history);
}

// Height of "W" in the title font + 10 + in the detail font + 10, as the list draws them.
int32_t measure_row_height(HistoryWindow* history) {
    wxClientDC dc(history->list);
    dc.SetFont(history->context->ui->title_font);
    const int title = dc.GetTextExtent("W").GetHeight();
    dc.SetFont(history->context->ui->detail_font);
    const int detail = dc.GetTextExtent("W").GetHeight();
    return history_row_height(title, detail);
}

} // namespace

HistoryWindow* create_history_window(AppContext* context) {
    if (context == nullptr || context->ui == nullptr)
        return nullptr;
    auto* history = new HistoryWindow;
    history->context = context;
    auto* frame = new HistoryFrame(history);
    history->window = frame;

    const ScreenSize minimum = history_minimum_window_size();
    frame->SetMinSize(wxSize(minimum.width, minimum.height));
    const SettingsFile* settings = context->settings;
    frame->SetSize(settings_window_x(settings, SettingsWindow::History),
                   settings_window_y(settings, SettingsWindow::History),
                   settings_window_width(settings, SettingsWindow::History),
                   settings_window_height(settings, SettingsWindow::History), wxSIZE_ALLOW_MINUS_ONE);
    frame->SetIcons(context->ui->application_icon);

    history->panel = new wxPanel(frame);
    history->header = new HistoryHeader(history->panel);
    history->list = new HistoryList(history->panel, history);
    history->clear_button = new wxButton(history->panel, CLEAR_HISTORY_ID, _("Clear History"));
    history->remove_button = new wxButton(history->panel, REMOVE_SELECTED_ID, _("Remove Selected"));
    // The window never gets narrower than the two buttons side by side.
    const wxSize button = history_button_size(history);
    const wxSize frame_extra = frame->GetSize() - frame->GetClientSize();
    frame->SetMinSize(
        wxSize(std::max(minimum.width, 2 * button.GetWidth() + 12 + frame_extra.GetWidth()), minimum.height));

    history->row_height = measure_row_height(history);
    frame->bind_events();
    history->list->SetFocus();

    layout_history_window(history);
    refill_history_list(history, -1);
    return history;
}

void destroy_history_window(HistoryWindow*& history) {
    if (history == nullptr)
        return;
    if (history->window != nullptr) {
        history->window->forget_history();
        history->list->forget_history();
        history->window->Destroy();
    }
    delete history;
    history = nullptr;
}

void set_history_visible(HistoryWindow* history, bool visible, bool activate) {
    if (history == nullptr || history->window == nullptr)
        return;
    layout_history_window(history);
    refill_history_list(history, selected_row(history));
    history->window->Show(visible);
    if (history->context->hooks.history_visibility_changed)
        history->context->hooks.history_visibility_changed();
    if (visible && activate) {
        history->window->Raise();
        history->list->SetFocus();
    }
}

bool history_window_visible(const HistoryWindow* history) {
    return history != nullptr && history->window != nullptr && history->window->IsShown();
}

wxWindow* history_window_handle(HistoryWindow* history) {
    return history == nullptr ? nullptr : history->window;
}
