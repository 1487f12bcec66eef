// The main window's alarm list: a header with the "Alarm", "Time", "Days", "Next Ring" and
// "Status" columns over a virtual, owner-drawn list. The list stores no text: it knows the order
// of the alarms (alarm_list_rows.h) and which one is selected, and paints every visible row from
// its alarm, so a row always shows the alarm's current state.
#pragma once

#include "ui/alarm_list_rows.h"
#include "ui/main_window.h"

#include <wx/bmpbndl.h>
#include <wx/headerctrl.h>
#include <wx/pen.h>
#include <wx/vscroll.h>

#include <functional>
#include <vector>

struct AppContext;

class AlarmListHeader : public wxHeaderCtrl {
  public:
    explicit AlarmListHeader(wxWindow* parent);
    void set_widths(const ListColumnWidths& widths);
    void show_sort(const ListSort& sort);
    int width(unsigned int column) const;

  protected:
    const wxHeaderColumn& GetColumn(unsigned int index) const override;

  private:
    wxHeaderColumnSimple columns_[LIST_COLUMN_COUNT] = {
        {list_column_title(ListColumn::Name), 100, wxALIGN_LEFT, wxCOL_RESIZABLE | wxCOL_SORTABLE},
        {list_column_title(ListColumn::Time), 60, wxALIGN_LEFT, wxCOL_RESIZABLE | wxCOL_SORTABLE},
        {list_column_title(ListColumn::Days), 100, wxALIGN_LEFT, wxCOL_RESIZABLE | wxCOL_SORTABLE},
        {list_column_title(ListColumn::NextRing), 100, wxALIGN_LEFT, wxCOL_RESIZABLE | wxCOL_SORTABLE},
        {list_column_title(ListColumn::Status), 100, wxALIGN_LEFT, wxCOL_RESIZABLE | wxCOL_SORTABLE}};
};

// What the list hands back to its window.
struct AlarmListActions {
    std::function<void()> selection_changed;
    // Enter or a double click (Edit), Delete (Remove), or an item of the pop-up menu.
    std::function<void(MainCommand)> run_command;
    // The sort or the column widths changed: settings.xml is to be written.
    std::function<void()> settings_changed;
};

class AlarmListView : public wxVScrolledWindow {
  public:
    AlarmListView(wxWindow* parent, AlarmListHeader* header, AppContext* context, AlarmListActions actions);
    // From now on input and painting do nothing: the window is being torn down.
    void detach();

    // Rows are named by the alarm's place in the context's list, whatever the order shown.
    int selected() const { return selected_; }
    // notify: tell the window (its buttons follow the selection).
    void select(int alarm_index, bool notify = true);
    void ensure_visible(int alarm_index);
    // The rows again, in the order of the sort: after the list changed, and each minute, since
    // the next ring moves on.
    void refill();
    // Sorts by the column as a click on its header does (the column sorted by reverses) and keeps
    // the sort in the settings.
    void sort_by(ListColumn column);
    // The column widths for the list's width: the stored or dragged ones, else fitted.
    void fit_columns(int client_width);
    int row_height() const { return row_height_; }

  protected:
    wxCoord OnGetRowHeight(size_t) const override { return row_height_; }

  private:
    RingClock ring_clock() const;
    int view_row_of(int alarm_index) const;
    int alarm_at(int view_row) const;
    int hit_row(const wxMouseEvent& event) const;
    void select_view_row(int view_row);
    void on_left_down(wxMouseEvent& event);
    void on_double_click(wxMouseEvent& event);
    void on_right_down(wxMouseEvent& event);
    void on_context_menu(wxContextMenuEvent& event);
    void show_menu(const wxPoint& where, bool row_chosen);
    void on_key(wxKeyEvent& event);
    void on_focus(wxFocusEvent& event);
    void on_paint(wxPaintEvent&);
    void on_motion(wxMouseEvent& event);
    void on_header_click(wxHeaderCtrlEvent& event);
    void on_header_resize(wxHeaderCtrlEvent& event);
    void draw_row(wxDC& dc, const wxRect& rect, int view_row, const RingClock& clock);
    void draw_empty_hint(wxDC& dc);
    ListColumnWidths content_widths();

    AlarmListHeader* header_;
    AppContext* context_;
    AlarmListActions actions_;
    ListSort sort_;
    std::vector<int> order_; // alarm index of each row shown
    int selected_ = -1;      // alarm index
    wxString tooltip_;       // the tooltip set now, to set it only when the row under the pointer differs
    int row_height_ = 20;
    ListColumnWidths widths_{};
    bool widths_chosen_ = false; // stored or dragged: kept whatever the window's width
    wxBitmapBundle clock_icon_, countdown_icon_;
    wxPen grid_pen_;
};
