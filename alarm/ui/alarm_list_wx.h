// The main window's alarm list: a header with the "Alarm" and "Status" columns over a
// virtual, owner-drawn list. The list stores no text: it knows how many rows there are and
// which one is selected, and paints every visible row from its alarm, so a row always shows
// the alarm's current state.
#pragma once

#include "ui/main_window.h"

#include <wx/bitmap.h>
#include <wx/headerctrl.h>
#include <wx/pen.h>
#include <wx/vscroll.h>

#include <functional>

struct AppContext;

class AlarmListHeader : public wxHeaderCtrl {
  public:
    explicit AlarmListHeader(wxWindow* parent);
    void set_widths(int column0, int column1);
    int width(unsigned int column) const;

  protected:
    const wxHeaderColumn& GetColumn(unsigned int index) const override;

  private:
    wxHeaderColumnSimple columns_[2] = {{"Alarm", 100, wxALIGN_LEFT, wxCOL_RESIZABLE},
                                        {"Status", 100, wxALIGN_LEFT, wxCOL_RESIZABLE}};
};

// What the list hands back to its window.
struct AlarmListActions {
    std::function<void()> selection_changed;
    // A double click (Edit) or an item of a row's pop-up menu.
    std::function<void(MainCommand)> run_command;
};

class AlarmListView : public wxVScrolledWindow {
  public:
    AlarmListView(wxWindow* parent, AppContext* context, AlarmListActions actions);
    // From now on input and painting do nothing: the window is being torn down.
    void detach();

    int selected() const { return selected_; }
    // notify: tell the window (its buttons follow the selection).
    void select(int row, bool notify = true);
    void ensure_visible(int row);
    void set_columns(int column0, int column1);
    int row_height() const { return row_height_; }

  protected:
    wxCoord OnGetRowHeight(size_t) const override { return row_height_; }

  private:
    int hit_row(const wxMouseEvent& event) const;
    void on_left_down(wxMouseEvent& event);
    void on_double_click(wxMouseEvent&);
    void on_right_down(wxMouseEvent& event);
    void on_key(wxKeyEvent& event);
    void on_paint(wxPaintEvent&);
    void on_motion(wxMouseEvent& event);
    void draw_row(wxDC& dc, const wxRect& rect, int index);

    AppContext* context_;
    AlarmListActions actions_;
    int selected_ = -1;
    wxString tooltip_; // the tooltip set now, to set it only when the row under the pointer differs
    int row_height_ = 20;
    int column0_ = 100, column1_ = 100;
    wxBitmap clock_icon_, countdown_icon_;
    wxPen grid_pen_;
};
