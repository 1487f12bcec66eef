// The alarm list's columns and their order: what the time and days columns say, how the rows
// are sorted, and how wide each column starts. The window layer (alarm_list_wx.cpp) measures
// texts and paints; everything it decides comes from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "context/locale_clock.h"
#include "model/alarm.h"
#include "model/settings_file.h"
#include "scheduler/next_ring.h"

struct AppContext;

enum class ListColumn : int32_t { Name = 0, Time, Days, NextRing, Status };
constexpr int32_t LIST_COLUMN_COUNT = 5;
using ListColumnWidths = std::array<int32_t, LIST_COLUMN_COUNT>;

// The header's titles: "Alarm", "Time", "Days", "Next Ring", "Status".
std::wstring list_column_title(ListColumn column);
// The column's name in settings.xml: "name", "time", "days", "next_ring", "status".
const wchar_t* list_column_key(ListColumn column);
// False for a text that names no column.
bool list_column_of_key(const std::wstring& key, ListColumn& column);

struct ListSort {
    ListColumn column = ListColumn::NextRing;
    bool descending = false;
};
// A click on a header: the column sorted by reverses; another column sorts ascending.
ListSort sort_after_header_click(ListSort current, ListColumn clicked);

// "07:30 AM" ("07:30" on a 24-hour clock); empty for a countdown alarm, which has no time of day.
std::wstring alarm_time_text(const Alarm* alarm, const LocaleClock& locale);
// "Once" for a once alarm; else "Every day", "Weekdays", "Weekends", "Never" for no day, or the
// days in the locale's names from its first weekday on ("Mon, Wed, Fri"). Empty for a countdown
// alarm.
std::wstring alarm_days_text(const Alarm* alarm, const LocaleClock& locale);

// The alarm indices in the order the list shows them. Equal keys keep the alarms' own order.
// By name: without regard to letter case. By time: the time of day, countdown alarms last. By
// days: once alarms first, then the alarms with the most days, Monday before Tuesday and so on.
// By next ring: the soonest first, alarms that never ring last in either direction. By status:
// the status text.
std::vector<int32_t> sorted_alarm_rows(const AppContext* context, const ListSort& sort,
                                       const RingClock& clock);

// Texts a column shows at its widest, for measuring its first width.
std::vector<std::wstring> list_column_samples(ListColumn column, const LocaleClock& locale);

// Widths for a client width, from each column's content width (its widest sample or title with
// its insets): the data columns get theirs and the name column the rest, at least its own; when
// even that does not fit, every column shrinks in proportion.
ListColumnWidths default_column_widths(int32_t client_width, const ListColumnWidths& content_widths);

// The list's sort and column widths as settings.xml keeps them; a missing or unreadable value
// gives the default (next ring, ascending; widths from the window).
ListSort stored_list_sort(const SettingsFile* settings);
// True with the widths when all five are stored and usable.
bool stored_column_widths(const SettingsFile* settings, ListColumnWidths& widths);
void store_list_sort(SettingsFile* settings, const ListSort& sort);
void store_column_widths(SettingsFile* settings, const ListColumnWidths& widths);
