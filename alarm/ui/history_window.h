// Decisions of the history window, apart from the toolkit: what a row shows and in which
// colours, where things go, which buttons work, and what the buttons and a double click do
// to the recent-alarm log.
#pragma once

#include <cstdint>
#include <string>

#include "scheduler/recent_log.h"
#include "ui/dialog_placement.h"

struct AppContext;
struct Alarm;

// The window's outer size can never be smaller than this: the minimum tracking size
// (300 x 200) combined with the drag limit (200 wide, 300 high).
ScreenSize history_minimum_window_size();

struct HistoryLayout {
    PixelRect list;           // the list with its header
    PixelRect clear_button;   // "Clear History"
    PixelRect remove_button;  // "Remove Selected", the size of "Clear History"
    int32_t column_width = 0; // "Recent Alarms"
};

// client_* is the window's client area, button_* the "Clear History" button's size.
HistoryLayout layout_history(int32_t client_width, int32_t client_height, int32_t button_width,
                             int32_t button_height);
// truncate(client_width * 0.96f): 400 gives 383.
int32_t history_column_width(int32_t client_width);
// From the height of "W" in the title and in the detail font.
int32_t history_row_height(int32_t title_text_height, int32_t detail_text_height);

enum class HistoryRowLook { Even, Odd, Selected };
HistoryRowLook history_row_look(int32_t item, bool selected);

// "Wake up (03/07/2013 09:05 PM)"; "Wake up (03/07/2013 09:05 PM, snoozed)" for a run that was
// snoozed, "Wake up (03/07/2013 09:05 PM, unanswered)" for one that rang until its limit.
std::wstring history_first_line(const HistoryEntry& entry, const LocaleClock& locale);
// The error text (drawn in red) when there is one, else the description (row colour).
struct HistorySecondLine {
    std::wstring text;
    bool error = false;
};
HistorySecondLine history_second_line(const HistoryEntry& entry);
// What a screen reader says for a row: both lines, "Wake up (03/07/2013 09:05 PM), Tea is ready".
std::wstring history_row_spoken_text(const HistoryEntry& entry, const LocaleClock& locale);

constexpr int32_t HISTORY_ICON_SIZE = 16;

// Where a row's parts are drawn, from the row's rectangle, the column width and the height
// of the first line as drawn in the title font.
struct HistoryRowGeometry {
    PixelPoint icon;       // HISTORY_ICON_SIZE square
    PixelRect first_line;  // name and time, clipped to the column
    PixelRect second_line; // description or error text
};
HistoryRowGeometry history_row_geometry(const PixelRect& row, int32_t column_width,
                                        int32_t first_line_height);

struct HistoryButtons {
    bool clear = false;  // the log has entries
    bool remove = false; // a row is selected
};
HistoryButtons history_buttons(const RecentLog* log, int32_t selected);

// A rebuilt list keeps the remembered selection while that row still exists.
int32_t history_selection_after_refill(const RecentLog* log, int32_t remembered);
// "Remove Selected": removes the entry and gives the selection afterwards (the entry that
// moved into its place, or none). Without a valid selection nothing changes.
int32_t history_remove_selected(RecentLog* log, int32_t selected);
// "Clear History": empties the log; nothing stays selected.
int32_t history_clear(RecentLog* log);
// A double click on row index: the alarm to reveal in the main window, or none when the
// row does not exist or its alarm was removed since.
Alarm* history_reveal_target(AppContext* context, int32_t index);
