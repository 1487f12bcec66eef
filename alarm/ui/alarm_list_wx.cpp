/*
 * Draws the alarm list as a header control over an owner-drawn, row-scrolled window, and turns
 * mouse, keyboard and header events into selection, sorting, resizing and menu commands.
 * AlarmListView keeps order_, the alarm indices in display order from sorted_alarm_rows, and
 * selected_, an alarm index; view_row_of and alarm_at convert between the two. Sort and widths
 * come from settings at construction. Header clicks and drags change them, store them back and
 * call settings_changed, and refill rebuilds order_. Painting draws only the visible rows from
 * alarm_row data, then grid lines at widths_. After detach, the handlers that use the context
 * return early.
 */
#include "ui/alarm_list_wx.h"

#include "context/app_context.h"
#include "ui/ui_resources_wx.h"
#include "ui/window_ids.h"

#include "accessible_wx.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/translation.h>

#include <algorithm>
#include <ctime>

namespace {

// Room beside a header's title for the sort arrow.
constexpr int HEADER_ARROW_ROOM = 28;

// The row icon at 16 pixels and, for a scaled desktop, the 32-pixel drawing of it.
wxBitmapBundle load_row_icon(int id) {
    // Looks for the 16- and 32-pixel PNGs of the id. A missing or unloadable file is skipped, so
    // the bundle may hold one size or none; row_icon_for and draw_row check IsOk before using it.
    wxVector<wxBitmap> sizes;
    for (int size : {ALARM_ICON_SIZE, 2 * ALARM_ICON_SIZE}) {
        const wxString path = wxString::Format("data/icons/%d-%d.png", id, size);
        wxBitmap bitmap;
        if (wxFileName::FileExists(path) && bitmap.LoadFile(path, wxBITMAP_TYPE_PNG))
            sizes.push_back(bitmap);
    }
    return wxBitmapBundle::FromBitmaps(sizes);
}

// The bitmap for the window's scale, marked with that scale so it covers 16 logical pixels.
wxBitmap row_icon_for(const wxBitmapBundle& bundle, const wxWindow* window) {
    if (!bundle.IsOk())
        return {};
    // The scale is at least 1 and the pixel size rounds to nearest: at 1.5, 16 * 1.5 + 0.5 = 24.5
    // truncates to 24. That 24-pixel bitmap then gets scale factor 24 / 16 = 1.5, so it covers 16
    // logical pixels.
    const double scale = std::max(1.0, window->GetContentScaleFactor());
    const int pixels = static_cast<int>(ALARM_ICON_SIZE * scale + 0.5);
    wxBitmap bitmap = bundle.GetBitmap(wxSize(pixels, pixels));
    if (bitmap.IsOk() && bitmap.GetWidth() > ALARM_ICON_SIZE)
        bitmap.SetScaleFactor(static_cast<double>(bitmap.GetWidth()) / ALARM_ICON_SIZE);
    return bitmap;
}

int cell_inset(ListColumn column) {
    // Used both by content_widths when measuring and by draw_row when drawing, so a measured
    // sample fits the cell it is drawn in.
    return column == ListColumn::Name ? ALARM_NAME_INSET : ALARM_CELL_INSET;
}

} // namespace

AlarmListHeader::AlarmListHeader(wxWindow* parent)
    : wxHeaderCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0) {
    // The control asks GetColumn for each of these columns, so columns_ is what the header shows.
    SetColumnCount(LIST_COLUMN_COUNT);
}

void AlarmListHeader::set_widths(const ListColumnWidths& widths) {
    for (unsigned int i = 0; i < static_cast<unsigned int>(LIST_COLUMN_COUNT); ++i) {
        columns_[i].SetWidth(widths[i]);
        // UpdateColumn makes the control re-read the changed entry through GetColumn; without it
        // the header keeps its old width.
        UpdateColumn(i);
    }
}

void AlarmListHeader::show_sort(const ListSort& sort) {
    for (unsigned int i = 0; i < static_cast<unsigned int>(LIST_COLUMN_COUNT); ++i) {
        const bool key = static_cast<int>(i) == static_cast<int>(sort.column);
        // Every column's arrow is cleared first. Only the sort column then gets SetSortOrder,
        // whose argument is true for ascending, hence the negation.
        columns_[i].UnsetAsSortKey();
        if (key)
            columns_[i].SetSortOrder(!sort.descending);
        UpdateColumn(i);
    }
}

int AlarmListHeader::width(unsigned int column) const {
    // Out-of-range indices read column 0 instead of reading past columns_; GetColumn does the same
    // for the control's queries.
    return columns_[column < static_cast<unsigned int>(LIST_COLUMN_COUNT) ? column : 0].GetWidth();
}

const wxHeaderColumn& AlarmListHeader::GetColumn(unsigned int index) const {
    return columns_[index < static_cast<unsigned int>(LIST_COLUMN_COUNT) ? index : 0];
}

AlarmListView::AlarmListView(wxWindow* parent, AlarmListHeader* header, AppContext* context,
                             AlarmListActions actions)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE),
      header_(header), context_(context), actions_(std::move(actions)) {
    // The paint background style lets on_paint use wxAutoBufferedPaintDC and clear the whole area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    clock_icon_ = load_row_icon(119);
    countdown_icon_ = load_row_icon(120);
    grid_pen_ = wxPen(colour_of_role(ColourRole::ListGridLine), 1, wxPENSTYLE_SOLID);
    grid_pen_.SetCap(wxCAP_PROJECTING);

    // The row height: the list font's "W" plus padding.
    wxClientDC dc(this);
    dc.SetFont(context->ui->list_font);
    // Computed once from the list font. ensure_visible, on_key and on_context_menu divide by or
    // multiply with this height.
    row_height_ = alarm_row_height(dc.GetTextExtent("W").GetHeight());

    // The stored sort and widths are read before the first refill or fit_columns. widths_chosen_
    // true makes fit_columns keep the stored widths instead of computing defaults.
    sort_ = stored_list_sort(context->settings);
    widths_chosen_ = stored_column_widths(context->settings, widths_);
    header_->show_sort(sort_);

    Bind(wxEVT_PAINT, &AlarmListView::on_paint, this);
    Bind(wxEVT_LEFT_DOWN, &AlarmListView::on_left_down, this);
    Bind(wxEVT_LEFT_DCLICK, &AlarmListView::on_double_click, this);
    Bind(wxEVT_RIGHT_DOWN, &AlarmListView::on_right_down, this);
    Bind(wxEVT_CONTEXT_MENU, &AlarmListView::on_context_menu, this);
    Bind(wxEVT_KEY_DOWN, &AlarmListView::on_key, this);
    Bind(wxEVT_SET_FOCUS, &AlarmListView::on_focus, this);
    Bind(wxEVT_KILL_FOCUS, &AlarmListView::on_focus, this);
    Bind(wxEVT_MOTION, &AlarmListView::on_motion, this);
    // Skip lets wxVScrolledWindow still handle the resize; Refresh repaints because the grid lines
    // run the full client height.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
    // A screen reader reads the selected row: "Wake up, 07:30, Weekdays, Active".
    make_accessible_list(
        this, _("Alarms"),
        {[this] { return static_cast<int>(order_.size()); }, [this] { return view_row_of(selected_); },
         [this](int view_row) {
             // The screen reader's view row becomes an alarm index; a detached list or an unknown
             // row reads as empty text.
             AlarmRow row;
             if (context_ == nullptr || !alarm_row(context_, alarm_at(view_row), ring_clock(), row))
                 return wxString();
             return wxString(alarm_row_spoken_text(row));
         }});
    // The header is a separate window, so its click and resize events are bound on it and routed
    // to this view.
    header_->Bind(wxEVT_HEADER_CLICK, &AlarmListView::on_header_click, this);
    header_->Bind(wxEVT_HEADER_RESIZING, &AlarmListView::on_header_resize, this);
    header_->Bind(wxEVT_HEADER_END_RESIZE, &AlarmListView::on_header_resize, this);
}

void AlarmListView::detach() {
    // After this, the handlers that reach the context return on its null check. ring_clock
    // dereferences context_, so every path to it checks first.
    context_ = nullptr;
    actions_ = {};
}

RingClock AlarmListView::ring_clock() const {
    // Built fresh on each call from the current wall time, so a repaint or re-sort sees the
    // present moment.
    return {static_cast<int64_t>(std::time(nullptr)), local_time_at,
            context_->platform.seconds_at_local_time};
}

int AlarmListView::view_row_of(int alarm_index) const {
    // Linear search in display order; -1 when the alarm is not shown, including for a selected_ of
    // -1.
    const auto found = std::find(order_.begin(), order_.end(), alarm_index);
    return found == order_.end() ? -1 : static_cast<int>(found - order_.begin());
}

int AlarmListView::alarm_at(int view_row) const {
    return view_row >= 0 && view_row < static_cast<int>(order_.size()) ? order_[static_cast<size_t>(view_row)]
                                                                       : -1;
}

void AlarmListView::refill() {
    if (context_ == nullptr)
        return;
    // selected_ is an alarm index, not a view row, so a re-sort keeps the same alarm selected; it
    // is cleared only when beyond the new alarm count.
    order_.clear();
    for (const int32_t index : sorted_alarm_rows(context_, sort_, ring_clock()))
        order_.push_back(index);
    SetRowCount(order_.size());
    if (selected_ >= static_cast<int>(order_.size()))
        selected_ = -1;
    update_current_row(this);
    Refresh();
}

ListColumnWidths AlarmListView::content_widths() {
    ListColumnWidths widths{};
    wxClientDC dc(this);
    dc.SetFont(context_->ui->list_font);
    wxClientDC header_dc(header_);
    header_dc.SetFont(header_->GetFont());
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) {
        const auto column = static_cast<ListColumn>(i);
        // Each column starts from its header title in the header font plus HEADER_ARROW_ROOM. Each
        // sample in the list font adds the column's left inset and ALARM_CELL_INSET on the right,
        // and the widest wins.
        int widest = header_dc.GetTextExtent(list_column_title(column)).GetWidth() + HEADER_ARROW_ROOM;
        for (const std::wstring& sample : list_column_samples(column, context_->locale_clock))
            widest = std::max(widest, dc.GetTextExtent(wxString(sample)).GetWidth() + cell_inset(column) +
                                          ALARM_CELL_INSET);
        widths[static_cast<size_t>(i)] = widest;
    }
    return widths;
}

void AlarmListView::fit_columns(int client_width) {
    if (context_ == nullptr)
        return;
    // Defaults are computed only until widths are stored or dragged; after that the chosen widths
    // are just pushed to the header.
    if (!widths_chosen_)
        widths_ = default_column_widths(client_width, content_widths());
    header_->set_widths(widths_);
    Refresh();
}

void AlarmListView::select(int alarm_index, bool notify) {
    // Selecting the alarm already selected does nothing, so there is no repaint, no announcement
    // and no selection_changed call.
    if (alarm_index == selected_)
        return;
    selected_ = alarm_index;
    Refresh();
    announce_current_row(this);
    if (notify && actions_.selection_changed)
        actions_.selection_changed();
}

void AlarmListView::select_view_row(int view_row) {
    select(alarm_at(view_row));
}

void AlarmListView::ensure_visible(int alarm_index) {
    const int row = view_row_of(alarm_index);
    if (row < 0)
        return;
    // Counts whole rows only: a 200-pixel client with 24-pixel rows shows 8. With row 10 first,
    // row 20 scrolls to row 13 so it becomes the last shown; a row above 10 scrolls to the top.
    const int rows_in_view = std::max(1, GetClientSize().GetHeight() / std::max(1, row_height_));
    const int first = static_cast<int>(GetVisibleRowsBegin());
    if (row < first)
        ScrollToRow(row);
    else if (row >= first + rows_in_view)
        ScrollToRow(row - rows_in_view + 1);
}

int AlarmListView::hit_row(const wxMouseEvent& event) const {
    // VirtualHitTest maps y through the scroll position, so the result is a view row, not an alarm
    // index.
    const int row = VirtualHitTest(event.GetY());
    return row == wxNOT_FOUND ? -1 : row;
}

void AlarmListView::on_left_down(wxMouseEvent& event) {
    SetFocus();
    // A click below the last row gives -1, which alarm_at keeps as -1, and that clears the
    // selection.
    select_view_row(hit_row(event));
}

// The row under the pointer shows its full name and what is wrong with its files in a tooltip.
void AlarmListView::on_motion(wxMouseEvent& event) {
    event.Skip();
    AlarmRow row;
    const wxString text =
        context_ != nullptr && alarm_row(context_, alarm_at(hit_row(event)), ring_clock(), row)
            ? wxString(row.tooltip)
            : wxString();
    // The tooltip is set only when its text changes, not on every pointer move.
    if (text == tooltip_)
        return;
    tooltip_ = text;
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(text);
}

void AlarmListView::on_double_click(wxMouseEvent& event) {
    // The row under the pointer is selected first, so the edit command acts on the clicked alarm.
    select_view_row(hit_row(event));
    if (actions_.run_command)
        actions_.run_command(MainCommand::EditButton);
}

void AlarmListView::on_right_down(wxMouseEvent& event) {
    SetFocus();
    const int row = hit_row(event);
    select_view_row(row);
    if (row < 0)
        return; // a right click on empty space shows nothing
    show_menu(event.GetPosition(), true);
}

// Shift+F10 and the Menu key: the menu opens at the selected row.
void AlarmListView::on_context_menu(wxContextMenuEvent& event) {
    // A mouse-opened menu carries a screen position; a keyboard-opened one carries
    // wxDefaultPosition.
    if (event.GetPosition() != wxDefaultPosition) {
        const wxPoint at = ScreenToClient(event.GetPosition());
        const int row = VirtualHitTest(at.y);
        if (row == wxNOT_FOUND)
            return;
        select_view_row(row);
        show_menu(at, true);
        return;
    }
    const int row = view_row_of(selected_);
    wxPoint at(ALARM_NAME_INSET, 0);
    if (row >= 0) {
        ensure_visible(selected_);
        // ensure_visible may scroll, so the first visible row is read after it. at.y is the
        // selected row's bottom: row 12 with row 10 first and 24-pixel rows gives (12 - 10 + 1) *
        // 24 = 72.
        at.y = (row - static_cast<int>(GetVisibleRowsBegin()) + 1) * row_height_;
    }
    // With no selection the menu opens at the top with row_chosen false.
    show_menu(at, row >= 0);
}

void AlarmListView::show_menu(const wxPoint& where, bool row_chosen) {
    if (!actions_.run_command)
        return;
    wxMenu menu;
    for (const MenuEntry& entry : list_menu_entries(row_chosen)) {
        if (entry.kind == MenuItemKind::Separator) {
            menu.AppendSeparator();
            continue;
        }
        wxString text(entry.text);
        // The shortcut goes after a tab, so the menu shows it as a label.
        if (*entry.shortcut != L'\0')
            text += "\t" + wxString(entry.shortcut);
        wxMenuItem* item = menu.Append(menu_id_of_command(static_cast<int32_t>(entry.command)), text);
        item->Enable(entry.enabled);
    }
    // Shortcuts in a pop-up menu only label it: the keys themselves are the list's and the frame's.
    const int chosen = GetPopupMenuSelectionFromUser(menu, where);
    // wxID_NONE means the menu was dismissed; any other id is mapped back to its command.
    if (chosen != wxID_NONE && actions_.run_command)
        actions_.run_command(static_cast<MainCommand>(command_of_menu_id(chosen)));
}

void AlarmListView::on_key(wxKeyEvent& event) {
    const int count = static_cast<int>(order_.size());
    // A page is one row less than the whole rows in view, at least 1: 200 / 24 = 8 rows gives 7.
    const int page = std::max(1, GetClientSize().GetHeight() / std::max(1, row_height_) - 1);
    int row = view_row_of(selected_);
    const bool plain = event.GetModifiers() == wxMOD_NONE;
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (plain && selected_ >= 0 && actions_.run_command)
            actions_.run_command(MainCommand::EditButton);
        return;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        if (plain && selected_ >= 0 && actions_.run_command)
            actions_.run_command(MainCommand::RemoveButton);
        return;
    case WXK_UP:
        // With nothing selected, row is -1: Up goes to the last row, Down to row 0, PageDown to
        // row page, and PageUp below 0, which the clamp lifts to 0.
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
        event.Skip(); // Tab, Shift+F10 and the Menu key go on to the toolkit
        return;
    }
    // The empty list must return here: std::clamp with a high bound of -1, below the low bound 0,
    // is undefined.
    if (count == 0)
        return;
    row = std::clamp(row, 0, count - 1);
    select_view_row(row);
    ensure_visible(selected_);
}

// The list taking the focus shows where it is: the selected row, or else the first.
void AlarmListView::on_focus(wxFocusEvent& event) {
    // Skip lets the toolkit finish its own focus handling. Refresh runs on both gain and loss
    // because draw_row draws the focus rectangle only while HasFocus.
    event.Skip();
    if (context_ == nullptr)
        return;
    if (event.GetEventType() == wxEVT_SET_FOCUS) {
        // Gaining focus with nothing selected selects the first visible row; otherwise the current
        // row is announced again.
        if (selected_ < 0 && !order_.empty())
            select_view_row(static_cast<int>(GetVisibleRowsBegin()));
        else
            announce_current_row(this);
    }
    Refresh();
}

void AlarmListView::on_header_click(wxHeaderCtrlEvent& event) {
    const int column = event.GetColumn();
    // A click outside the five columns is ignored.
    if (column < 0 || column >= LIST_COLUMN_COUNT)
        return;
    sort_by(static_cast<ListColumn>(column));
}

void AlarmListView::sort_by(ListColumn column) {
    if (context_ == nullptr)
        return;
    // The new sort is stored, the header arrow updated and order_ rebuilt. Only then is the
    // selected alarm scrolled into view at its new row, before listeners hear of the settings
    // change.
    sort_ = sort_after_header_click(sort_, column);
    store_list_sort(context_->settings, sort_);
    header_->show_sort(sort_);
    refill();
    ensure_visible(selected_);
    if (actions_.settings_changed)
        actions_.settings_changed();
}

// A dragged divider moves the painted columns with it; from then on the widths are the user's.
void AlarmListView::on_header_resize(wxHeaderCtrlEvent& event) {
    const int column = event.GetColumn();
    if (context_ == nullptr || column < 0 || column >= LIST_COLUMN_COUNT)
        return;
    // No column gets narrower than ALARM_LIST_WIDTH_MIN. Every resize step repaints with the new
    // width, but settings are written only when the drag ends.
    widths_[static_cast<size_t>(column)] = std::max(ALARM_LIST_WIDTH_MIN, event.GetWidth());
    widths_chosen_ = true;
    header_->set_widths(widths_);
    Refresh();
    if (event.GetEventType() == wxEVT_HEADER_END_RESIZE) {
        store_column_widths(context_->settings, widths_);
        if (actions_.settings_changed)
            actions_.settings_changed();
    }
}

void AlarmListView::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    // The background is cleared even when detached, so a detached list paints blank.
    dc.Clear();
    if (context_ == nullptr)
        return;
    const wxSize client = GetClientSize();
    dc.SetFont(context_->ui->list_font);
    if (order_.empty()) {
        draw_empty_hint(dc);
        return;
    }
    const RingClock clock = ring_clock();
    const size_t end = GetVisibleRowsEnd();
    // top starts at 0 because wxVScrolledWindow scrolls by whole rows, so the first visible row
    // sits at the top of the client area.
    int top = 0;
    for (size_t row = GetVisibleRowsBegin(); row < end; ++row, top += row_height_)
        draw_row(dc, wxRect(0, top, client.GetWidth(), row_height_), static_cast<int>(row), clock);
    // Grid lines run the full height of the list, over every row.
    dc.SetPen(grid_pen_);
    int x = 0;
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) {
        // Lines sit at the running sum of widths: with {370, 80, 120, 140, 90} they fall at x =
        // 370, 450, 570, 710 and 800.
        x += widths_[static_cast<size_t>(i)];
        dc.DrawLine(x, 0, x, client.GetHeight());
    }
}

// How to begin, where the rows would be.
void AlarmListView::draw_empty_hint(wxDC& dc) {
    const wxSize client = GetClientSize();
    dc.SetFont(context_->ui->detail_font.Larger());
    dc.SetTextForeground(context_->ui->row_text);
    // TRANSLATORS: shown in the empty alarm list; "Create Alarm" is the button below it.
    const wxString lines[] = {_("No alarms yet."),
                              _("Choose Create Alarm below, or press Ctrl+N, to set one.")};
    // The hint starts a third of the way down. Each line is centred with at least 8 pixels'
    // margin, ellipsized to 16 pixels less than the width, and spaced by one and a half text
    // heights.
    int y = client.GetHeight() / 3;
    for (const wxString& line : lines) {
        const wxString shown =
            wxControl::Ellipsize(line, dc, wxELLIPSIZE_END, std::max(0, client.GetWidth() - 16));
        const wxSize size = dc.GetTextExtent(shown);
        dc.DrawText(shown, std::max(8, (client.GetWidth() - size.GetWidth()) / 2), y);
        y += size.GetHeight() + size.GetHeight() / 2;
    }
}

namespace {

// Text at the cell's left, centred vertically, ending in an ellipsis when longer than the cell.
void draw_cell(wxDC& dc, const wxString& text, int left, int right, const wxRect& row) {
    if (right <= left || text.empty())
        return;
    // Clipping to the cell keeps any glyph that overhangs the ellipsized text out of the next
    // column and the next row.
    const wxString shown = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, right - left);
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(shown, &width, &height);
    const int top = alarm_row_text_top(row.GetTop(), row.GetHeight(), height);
    wxDCClipper clip(dc, wxRect(left, top, right - left, row.GetBottom() + 1 - top));
    dc.DrawText(shown, left, top);
}

} // namespace

void AlarmListView::draw_row(wxDC& dc, const wxRect& rect, int view_row, const RingClock& clock) {
    const int index = alarm_at(view_row);
    AlarmRow row;
    // An index the context does not know draws nothing, leaving the cleared background.
    if (!alarm_row(context_, index, clock, row))
        return;
    const UiResources* ui = context_->ui;
    if (index == selected_) {
        // The desktop theme's selection, as every other list on it shows it.
        const wxColour selection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        dc.SetBrush(wxBrush(selection));
        dc.SetPen(wxPen(selection));
        dc.DrawRoundedRectangle(rect, SELECTION_CORNER / 2);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        if (HasFocus())
            wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(rect).Deflate(1));
    } else {
        // Unselected rows alternate brushes by view row, so the stripes stay in screen order after
        // a re-sort.
        dc.SetBrush(view_row % 2 == 0 ? ui->even_row_brush : ui->odd_row_brush);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
        dc.SetTextForeground(ui->row_text);
    }
    const int left = rect.GetLeft();
    const wxBitmap icon = row_icon_for(row.icon == AlarmRowIcon::Clock ? clock_icon_ : countdown_icon_, this);
    // The icon is drawn only when the name column is wider than the icon's right edge.
    if (icon.IsOk() && widths_[0] > ALARM_ICON_X + ALARM_ICON_SIZE)
        dc.DrawBitmap(icon, left + ALARM_ICON_X, alarm_row_icon_top(rect.GetTop(), rect.GetHeight()), true);
    const std::wstring* texts[LIST_COLUMN_COUNT] = {&row.name, &row.time, &row.days, &row.next_ring,
                                                    &row.status};
    int x = left;
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) {
        const int width = widths_[static_cast<size_t>(i)];
        // Each cell runs from its column's inset to 2 pixels before the grid line at the column's
        // right edge.
        draw_cell(dc, wxString(*texts[i]), x + cell_inset(static_cast<ListColumn>(i)), x + width - 2, rect);
        x += width;
    }
}
