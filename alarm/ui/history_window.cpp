// The history window's logic. Rows are drawn straight from the recent-alarm log each time
// they are painted, so the list holds no text of its own; these functions say what a row
// shows and where, and what the two buttons and a double click do.
#include "ui/history_window.h"

#include "context/app_context.h"
#include "model/alarm_store.h"

#include "engine/ui_text.h"

ScreenSize history_minimum_window_size() {
    constexpr ScreenSize tracking{300, 200};
    constexpr ScreenSize drag_limit{200, 300};
    return ScreenSize{tracking.width > drag_limit.width ? tracking.width : drag_limit.width,
                      tracking.height > drag_limit.height ? tracking.height : drag_limit.height};
}

int32_t history_column_width(int32_t client_width) {
    // The constant is single precision (0.9599999785...) but the product is taken wider, as
    // extended-precision float arithmetic does: 400 gives 383.99999 and so 383. A product
    // rounded back to float would be 384.0 and give 384.
    return static_cast<int32_t>(static_cast<double>(client_width) * static_cast<double>(0.96f));
}

HistoryLayout layout_history(int32_t client_width, int32_t client_height, int32_t button_width,
                             int32_t button_height) {
    HistoryLayout layout;
    layout.list = PixelRect{0, 0, client_width, client_height - button_height - 8};
    const int32_t button_top = client_height - button_height - 4;
    layout.clear_button = PixelRect{4, button_top, button_width, button_height};
    layout.remove_button = PixelRect{button_width + 8, button_top, button_width, button_height};
    layout.column_width = history_column_width(client_width);
    return layout;
}

int32_t history_row_height(int32_t title_text_height, int32_t detail_text_height) {
    return title_text_height + 10 + detail_text_height + 10;
}

HistoryRowLook history_row_look(int32_t item, bool selected) {
    if (selected)
        return HistoryRowLook::Selected;
    return item % 2 == 0 ? HistoryRowLook::Even : HistoryRowLook::Odd;
}

std::wstring history_first_line(const HistoryEntry& entry, const LocaleClock& locale) {
    // A run in the history: the alarm's name and when it rang, whether it was snoozed and whether
    // it rang unanswered until its limit.
    const std::wstring time = history_time_shown(entry, locale);
    if (entry.snoozed && entry.unanswered)
        // TRANSLATORS: a run in the history: the alarm's name and when it rang.
        return fill_placeholders(tr_ctx(L"history", L"%s (%s, snoozed, unanswered)"), {entry.name, time});
    if (entry.snoozed)
        return fill_placeholders(tr_ctx(L"history", L"%s (%s, snoozed)"), {entry.name, time});
    if (entry.unanswered)
        // TRANSLATORS: it rang until its limit without an answer.
        return fill_placeholders(tr_ctx(L"history", L"%s (%s, unanswered)"), {entry.name, time});
    return fill_placeholders(tr_ctx(L"history", L"%s (%s)"), {entry.name, time});
}

HistorySecondLine history_second_line(const HistoryEntry& entry) {
    // The error text is kept in English, in memory and in the history file.
    if (!entry.error_text.empty())
        return HistorySecondLine{tr(entry.error_text.c_str()), true};
    return HistorySecondLine{entry.description, false};
}

std::wstring history_row_spoken_text(const HistoryEntry& entry, const LocaleClock& locale) {
    const std::wstring second = history_second_line(entry).text;
    if (second.empty())
        return history_first_line(entry, locale);
    // TRANSLATORS: what a screen reader says for a row of the alarm history: its first line (name
    // and time) and its second (the description, or what went wrong).
    return fill_placeholders(tr_ctx(L"row read aloud", L"%s, %s"),
                             {history_first_line(entry, locale), second});
}

HistoryRowGeometry history_row_geometry(const PixelRect& row, int32_t column_width,
                                        int32_t first_line_height) {
    HistoryRowGeometry geometry;
    geometry.icon = PixelPoint{8, row.y + 8};
    const int32_t bottom = row.y + row.height;
    geometry.first_line = PixelRect{row.x + 32, row.y + 8, column_width - 32, bottom - (row.y + 8)};
    // The second line's rectangle is the first one moved down past the first line, and one
    // pixel right.
    const int32_t shift = first_line_height + 4;
    geometry.second_line = PixelRect{geometry.first_line.x + 1, geometry.first_line.y + shift,
                                     geometry.first_line.width, geometry.first_line.height};
    return geometry;
}

HistoryButtons history_buttons(const RecentLog* log, int32_t selected) {
    const int32_t size = recent_log_size(log);
    return HistoryButtons{size > 0, selected >= 0 && selected < size};
}

int32_t history_selection_after_refill(const RecentLog* log, int32_t remembered) {
    return remembered >= 0 && remembered < recent_log_size(log) ? remembered : -1;
}

int32_t history_remove_selected(RecentLog* log, int32_t selected) {
    if (entry_at(log, selected) == nullptr)
        return -1;
    remove_entry(log, selected);
    return history_selection_after_refill(log, selected);
}

int32_t history_clear(RecentLog* log) {
    if (log != nullptr)
        clear_log(log);
    return -1;
}

Alarm* history_reveal_target(AppContext* context, int32_t index) {
    const HistoryEntry* entry = entry_at(context->recent_log, index);
    if (entry == nullptr)
        return nullptr;
    return find_alarm(context->alarms, entry->alarm_id);
}
