#include "ui/alarm_list_wx.h"

#include "context/app_context.h"
#include "ui/ui_resources_wx.h"
#include "ui/window_ids.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>

AlarmListHeader::AlarmListHeader(wxWindow* parent)
    : wxHeaderCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0) {
    SetColumnCount(2);
}

void AlarmListHeader::set_widths(int column0, int column1) {
    columns_[0].SetWidth(column0);
    columns_[1].SetWidth(column1);
    UpdateColumn(0);
    UpdateColumn(1);
}

int AlarmListHeader::width(unsigned int column) const {
    return columns_[column < 2 ? column : 1].GetWidth();
}

const wxHeaderColumn& AlarmListHeader::GetColumn(unsigned int index) const {
    return columns_[index < 2 ? index : 1];
}

AlarmListView::AlarmListView(wxWindow* parent, AppContext* context, AlarmListActions actions)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE),
      context_(context), actions_(std::move(actions)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    const UiResources* ui = context->ui;
    clock_icon_ = wxBitmap(ui->clock_icon.GetIcon(wxSize(ALARM_ICON_SIZE, ALARM_ICON_SIZE)));
    countdown_icon_ = wxBitmap(ui->countdown_icon.GetIcon(wxSize(ALARM_ICON_SIZE, ALARM_ICON_SIZE)));
    grid_pen_ = wxPen(colour_of_role(ColourRole::ListGridLine), 1, wxPENSTYLE_SOLID);
    grid_pen_.SetCap(wxCAP_PROJECTING);

    // The row height: the list font's "W" plus padding.
    wxClientDC dc(this);
    dc.SetFont(ui->list_font);
    row_height_ = alarm_row_height(dc.GetTextExtent("W").GetHeight());

    Bind(wxEVT_PAINT, &AlarmListView::on_paint, this);
    Bind(wxEVT_LEFT_DOWN, &AlarmListView::on_left_down, this);
    Bind(wxEVT_LEFT_DCLICK, &AlarmListView::on_double_click, this);
    Bind(wxEVT_RIGHT_DOWN, &AlarmListView::on_right_down, this);
    Bind(wxEVT_KEY_DOWN, &AlarmListView::on_key, this);
    Bind(wxEVT_MOTION, &AlarmListView::on_motion, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
}

void AlarmListView::detach() {
    context_ = nullptr;
    actions_ = {};
}

void AlarmListView::set_columns(int column0, int column1) {
    column0_ = column0;
    column1_ = column1;
    Refresh();
}

void AlarmListView::select(int row, bool notify) {
    if (row == selected_)
        return;
    selected_ = row;
    Refresh();
    if (notify && actions_.selection_changed)
        actions_.selection_changed();
}

void AlarmListView::ensure_visible(int row) {
    if (row < 0 || static_cast<size_t>(row) >= GetRowCount())
        return;
    const int rows_in_view = std::max(1, GetClientSize().GetHeight() / std::max(1, row_height_));
    const int first = static_cast<int>(GetVisibleRowsBegin());
    if (row < first)
        ScrollToRow(row);
    else if (row >= first + rows_in_view)
        ScrollToRow(row - rows_in_view + 1);
}

int AlarmListView::hit_row(const wxMouseEvent& event) const {
    const int row = VirtualHitTest(event.GetY());
    return row == wxNOT_FOUND ? -1 : row;
}

void AlarmListView::on_left_down(wxMouseEvent& event) {
    SetFocus();
    select(hit_row(event));
}

// The row under the pointer names its missing or failed files in a tooltip.
void AlarmListView::on_motion(wxMouseEvent& event) {
    event.Skip();
    AlarmRow row;
    const wxString text =
        context_ != nullptr && alarm_row(context_, hit_row(event), row) ? wxString(row.tooltip) : wxString();
    if (text == tooltip_)
        return;
    tooltip_ = text;
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(text);
}

void AlarmListView::on_double_click(wxMouseEvent&) {
    if (actions_.run_command)
        actions_.run_command(MainCommand::EditButton);
}

void AlarmListView::on_right_down(wxMouseEvent& event) {
    SetFocus();
    const int row = hit_row(event);
    select(row);
    if (row < 0 || !actions_.run_command)
        return; // a right click on empty space shows nothing
    wxMenu menu;
    for (const MenuEntry& entry : list_menu_entries())
        menu.Append(menu_id_of_command(static_cast<int32_t>(entry.command)), wxString(entry.text));
    const int chosen = GetPopupMenuSelectionFromUser(menu, event.GetPosition());
    if (chosen != wxID_NONE && actions_.run_command)
        actions_.run_command(static_cast<MainCommand>(command_of_menu_id(chosen)));
}

void AlarmListView::on_key(wxKeyEvent& event) {
    const int count = static_cast<int>(GetRowCount());
    const int page = std::max(1, GetClientSize().GetHeight() / std::max(1, row_height_) - 1);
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

void AlarmListView::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (context_ == nullptr)
        return;
    const wxSize client = GetClientSize();
    dc.SetFont(context_->ui->list_font);
    const size_t end = GetVisibleRowsEnd();
    int top = 0;
    for (size_t row = GetVisibleRowsBegin(); row < end; ++row, top += row_height_)
        draw_row(dc, wxRect(0, top, client.GetWidth(), row_height_), static_cast<int>(row));
    if (GetRowCount() == 0)
        return;
    // Grid lines run the full height of the list, over every row.
    dc.SetPen(grid_pen_);
    dc.DrawLine(column0_, 0, column0_, client.GetHeight());
    dc.DrawLine(column0_ + column1_, 0, column0_ + column1_, client.GetHeight());
}

namespace {

// Text at the cell's left, centred vertically, clipped to the cell.
void draw_cell(wxDC& dc, const wxString& text, int left, int right, const wxRect& row) {
    if (right <= left)
        return;
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(text, &width, &height);
    const int top = alarm_row_text_top(row.GetTop(), row.GetHeight(), height);
    wxDCClipper clip(dc, wxRect(left, top, right - left, row.GetBottom() + 1 - top));
    dc.DrawText(text, left, top);
}

} // namespace

void AlarmListView::draw_row(wxDC& dc, const wxRect& rect, int index) {
    AlarmRow row;
    if (!alarm_row(context_, index, row))
        return;
    const UiResources* ui = context_->ui;
    if (index == selected_) {
        dc.SetBrush(ui->selection_brush);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRoundedRectangle(rect, SELECTION_CORNER / 2);
        dc.SetTextForeground(ui->selected_row_text);
    } else {
        dc.SetBrush(index % 2 == 0 ? ui->even_row_brush : ui->odd_row_brush);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
        dc.SetTextForeground(ui->row_text);
    }
    const int left = rect.GetLeft();
    const wxBitmap& icon = row.icon == AlarmRowIcon::Clock ? clock_icon_ : countdown_icon_;
    if (icon.IsOk())
        dc.DrawBitmap(icon, left + ALARM_ICON_X, alarm_row_icon_top(rect.GetTop(), rect.GetHeight()), true);
    draw_cell(dc, wxString(row.name), left + ALARM_NAME_INSET, left + column0_, rect);
    draw_cell(dc, wxString(row.status), left + column0_ + ALARM_STATUS_INSET, left + column0_ + column1_,
              rect);
}
