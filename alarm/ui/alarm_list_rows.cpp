// Sorting works on keys computed once per alarm, so a list of hundreds re-sorts each minute
// without asking the clock conversions more than a few times per alarm.
#include "ui/alarm_list_rows.h"

#include "context/app_context.h"
#include "scheduler/recent_log.h"
#include "scheduler/scheduler.h"
#include "ui/main_window.h"

#include "engine/ui_text.h"

#include <algorithm>
#include <cwctype>
#include <numeric>

namespace {

// The columns' names in settings.xml, in the columns' order.
constexpr const wchar_t* COLUMN_KEYS[LIST_COLUMN_COUNT] = {L"name", L"time", L"days", L"next_ring",
                                                           L"status"};

// Monday to Sunday.
constexpr int32_t WEEK_BITS[7] = {0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
// Both masks are unions of WEEK_BITS entries: 0x3E is the first five (0x02 through 0x20) and 0xC0
// the last two (0x40 and 0x80), so alarm_days_text can name them by exact comparison.
constexpr int32_t WEEKDAY_BITS = 0x3E; // Monday to Friday
constexpr int32_t WEEKEND_BITS = 0xC0;

// Maps a day numbered 0 for Sunday and 1 to 6 for Monday to Saturday onto its WEEK_BITS bit:
// Monday gives 1 << 1 = 0x02 and Saturday 1 << 6 = 0x40. Sunday comes from DAY_SUNDAY because 1 <<
// 0 would be 0x01, which no WEEK_BITS entry uses.
int32_t weekday_bit_of(int32_t day_of_week) {
    return day_of_week == 0 ? DAY_SUNDAY : 1 << day_of_week;
}

// Lowercases one wide character at a time with towlower under the current C locale, giving the
// case-blind keys for the name and status columns.
std::wstring folded(const std::wstring& text) {
    std::wstring result = text;
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

// Larger for more days, and among as many days for the earlier ones in the week.
int32_t days_rank(const Alarm* alarm) {
    // Countdown alarms get -2, below every clock rank (the least is 0, for no day). Once alarms
    // get 1 << 20, above the greatest weekly rank of 7 * 128 + 127 = 1023.
    if (alarm->type != AlarmType::Clock)
        return -2;
    if (alarm->once)
        return 1 << 20;
    // pattern takes Monday as its highest bit and stays below 128, so count decides first. Mon,
    // Wed, Fri: count 3, pattern 1010100 in binary = 84, rank 3 * 128 + 84 = 468; weekdays give 5
    // * 128 + 124 = 764.
    int32_t count = 0, pattern = 0;
    for (int32_t i = 0; i < 7; ++i) {
        const bool set = (alarm->days & WEEK_BITS[i]) != 0;
        count += set ? 1 : 0;
        pattern = pattern * 2 + (set ? 1 : 0);
    }
    return count * 128 + pattern;
}

// One alarm's sort key. sorted_alarm_rows fills only text or only number for a given column and
// leaves the other at its default, so all rows compare equal on the unused field and the
// comparator falls through to the filled one.
struct RowKey {
    int32_t index = 0;
    std::wstring text; // name or status
    int64_t number = 0;
    bool present = true; // false: no time, no next ring; sorts last either way
};

} // namespace

std::wstring list_column_title(ListColumn column) {
    switch (column) {
    case ListColumn::Name:
        // TRANSLATORS: the alarm list's column titles.
        return tr(L"Alarm");
    case ListColumn::Time:
        return tr(L"Time");
    case ListColumn::Days:
        return tr(L"Days");
    case ListColumn::NextRing:
        return tr(L"Next Ring");
    case ListColumn::Status:
        return tr(L"Status");
    }
    // Reached only by a value outside the enumerators, such as one cast from an out-of-range
    // integer.
    return tr(L"Alarm");
}

const wchar_t* list_column_key(ListColumn column) {
    const auto index = static_cast<size_t>(column);
    // An out-of-range column falls back to the first key, "name", instead of reading past the
    // table.
    return COLUMN_KEYS[index < static_cast<size_t>(LIST_COLUMN_COUNT) ? index : 0];
}

bool list_column_of_key(const std::wstring& key, ListColumn& column) {
    for (int32_t i = 0; i < LIST_COLUMN_COUNT; ++i)
        if (key == COLUMN_KEYS[i]) {
            // column is written only on a match; otherwise the caller's value stays, which
            // stored_list_sort relies on to keep its default column.
            column = static_cast<ListColumn>(i);
            return true;
        }
    return false;
}

ListSort sort_after_header_click(ListSort current, ListColumn clicked) {
    // Example: {Time, ascending} clicked on Time becomes {Time, descending}; clicked on Name it
    // becomes {Name, ascending}.
    if (current.column == clicked)
        return {clicked, !current.descending};
    return {clicked, false};
}

std::wstring alarm_time_text(const Alarm* alarm, const LocaleClock& locale) {
    if (alarm->type != AlarmType::Clock)
        return {};
    return time_of_day_text(locale, alarm->h_start, alarm->m_start);
}

std::wstring alarm_days_text(const Alarm* alarm, const LocaleClock& locale) {
    if (alarm->type != AlarmType::Clock)
        return {};
    if (alarm->once)
        return tr(L"Once");
    // Bits outside the seven days are masked off, so only the day bits decide which label applies.
    const int32_t days = alarm->days & DAYS_ALL_WEEK;
    if (days == DAYS_ALL_WEEK)
        return tr(L"Every day");
    if (days == WEEKDAY_BITS)
        return tr(L"Weekdays");
    if (days == WEEKEND_BITS)
        return tr(L"Weekends");
    if (days == 0)
        return tr(L"Never");
    std::wstring text;
    // Walks the week from the locale's first day and converts each day number to its bit, so the
    // listed days follow the locale's week order rather than the bit order.
    for (int32_t position = 0; position < 7; ++position) {
        const int32_t day_of_week = weekday_at_week_position(locale, position);
        if ((days & weekday_bit_of(day_of_week)) != 0)
            text += (text.empty() ? L"" : L", ") + short_weekday_name(locale, day_of_week);
    }
    return text;
}

std::vector<int32_t> sorted_alarm_rows(const AppContext* context, const ListSort& sort,
                                       const RingClock& clock) {
    std::vector<RowKey> keys;
    keys.reserve(context->alarms.size());
    for (size_t i = 0; i < context->alarms.size(); ++i) {
        const Alarm* alarm = context->alarms[i];
        RowKey key;
        // key.index keeps the alarm's position in context->alarms, which is what the returned
        // vector holds.
        key.index = static_cast<int32_t>(i);
        switch (sort.column) {
        case ListColumn::Name:
            key.text = folded(alarm->name);
            break;
        case ListColumn::Time:
            // Countdown alarms are marked absent and so sort last in both directions; their number
            // is filled but never compared. 07:30 gives 7 * 60 + 30 = 450.
            key.present = alarm->type == AlarmType::Clock;
            key.number = alarm->h_start * 60 + alarm->m_start;
            break;
        case ListColumn::Days:
            // Most days first when ascending.
            key.number = -days_rank(alarm);
            break;
        case ListColumn::NextRing: {
            // The alarm's snooze moment from the context goes to next_ring_of. An alarm whose
            // result does not ring is absent; otherwise ring.at is the number.
            const NextRing ring = next_ring_of(alarm, snooze_moment_of(context, alarm->id), clock);
            key.present = ring.rings;
            key.number = ring.at;
            break;
        }
        case ListColumn::Status:
            key.text = folded(alarm_row_status(context, alarm));
            break;
        }
        keys.push_back(std::move(key));
    }
    // Absent keys follow present ones whatever the direction, and two absent keys compare equal,
    // so stable_sort keeps them in context order. Descending swaps the operands instead of
    // negating the result, so equal keys still compare false both ways and keep the alarms' own
    // order too.
    std::stable_sort(keys.begin(), keys.end(), [&sort](const RowKey& a, const RowKey& b) {
        if (a.present != b.present)
            return a.present;
        if (!a.present)
            return false;
        const RowKey& first = sort.descending ? b : a;
        const RowKey& second = sort.descending ? a : b;
        // Text is compared before number. For the name and status columns every number is 0, and
        // for the others every text is empty, so only the filled field decides.
        if (first.text != second.text)
            return first.text < second.text;
        return first.number < second.number;
    });
    std::vector<int32_t> rows;
    rows.reserve(keys.size());
    for (const RowKey& key : keys)
        rows.push_back(key.index);
    return rows;
}

std::vector<std::wstring> list_column_samples(ListColumn column, const LocaleClock& locale) {
    switch (column) {
    case ListColumn::Name:
        // Only the default title is measured; longer names are ellipsized when drawn.
        return {tr(L"Untitled Alarm")};
    case ListColumn::Time: {
        const auto samples = time_of_day_samples(locale);
        return {samples.begin(), samples.end()};
    }
    case ListColumn::Days: {
        std::vector<std::wstring> samples;
        Alarm alarm; // a clock alarm on no day yet
        // By WEEK_BITS the last set is Monday, Wednesday and Friday, a spelled-out list to measure
        // beside the three labels.
        for (const int32_t days : {DAYS_ALL_WEEK, WEEKDAY_BITS, WEEKEND_BITS, 0x02 | 0x08 | 0x20}) {
            alarm.days = days;
            samples.push_back(alarm_days_text(&alarm, locale));
        }
        return samples;
    }
    case ListColumn::NextRing: {
        // Tomorrow, each weekday, and each weekday a week on, at the locale's widest times.
        std::vector<std::wstring> samples;
        // Rings are placed relative to second 0. For example, days_ahead 1 at minute 23 * 60 + 58
        // gives (1440 + 1438) * 60 = 172680 seconds. Thirteen days times three minutes make 39
        // samples.
        const LocalTime today = local_time_of_second(0);
        for (int64_t days_ahead = 1; days_ahead <= 13; ++days_ahead)
            for (const int32_t minute : {0, 12 * 60, 23 * 60 + 58}) {
                NextRing ring;
                ring.rings = true;
                ring.reading = local_time_of_second((days_ahead * 1440 + minute) * 60);
                samples.push_back(next_ring_text(ring, today, locale));
            }
        return samples;
    }
    case ListColumn::Status:
        return {tr(L"Active"),  tr(L"Disabled"), tr(L"Invalid"),
                tr(L"Missing"), tr(L"Built-in"), tr(L"Snoozed")};
    }
    return {};
}

ListColumnWidths default_column_widths(int32_t client_width, const ListColumnWidths& content) {
    // Example with content {150, 80, 120, 140, 90}: data is 430 and total 580. For a client width
    // of 800 the name column gets max(150, 800 - 430) = 370. For 400, each width is scaled by 400
    // / 580 and truncated to {103, 55, 82, 96, 62}, which sum to 398, so truncation can leave a
    // few pixels unused.
    ListColumnWidths widths = content;
    const int32_t data = std::accumulate(content.begin() + 1, content.end(), 0);
    const int32_t total = data + content[0];
    // A total of zero or less also takes this branch, which keeps the division below from dividing
    // by zero.
    if (total <= client_width || total <= 0) {
        widths[0] = std::max(content[0], client_width - data);
        return widths;
    }
    for (int32_t& width : widths)
        width = static_cast<int32_t>(static_cast<int64_t>(width) * std::max(0, client_width) / total);
    return widths;
}

ListSort stored_list_sort(const SettingsFile* settings) {
    const AlarmListSettings stored = settings_alarm_list(settings);
    ListSort sort;
    // descending is taken only with a recognised column key, so an unreadable column leaves both
    // fields at the default: next ring, ascending.
    if (list_column_of_key(stored.sort_column, sort.column))
        sort.descending = stored.sort_descending;
    return sort;
}

bool stored_column_widths(const SettingsFile* settings, ListColumnWidths& widths) {
    const AlarmListSettings stored = settings_alarm_list(settings);
    // A wrong count or any zero width rejects the whole stored list and leaves widths untouched,
    // so the window computes its defaults.
    if (stored.column_widths.size() != widths.size())
        return false;
    if (std::find(stored.column_widths.begin(), stored.column_widths.end(), 0) != stored.column_widths.end())
        return false;
    std::copy(stored.column_widths.begin(), stored.column_widths.end(), widths.begin());
    return true;
}

void store_list_sort(SettingsFile* settings, const ListSort& sort) {
    // The whole list record is read, changed and written back, so the stored column widths survive
    // a sort change; store_column_widths does the same for the sort.
    AlarmListSettings stored = settings_alarm_list(settings);
    stored.sort_column = list_column_key(sort.column);
    stored.sort_descending = sort.descending;
    set_settings_alarm_list(settings, stored);
}

void store_column_widths(SettingsFile* settings, const ListColumnWidths& widths) {
    AlarmListSettings stored = settings_alarm_list(settings);
    stored.column_widths.assign(widths.begin(), widths.end());
    // When no sort was ever stored, the default column's key is written along with the widths, so
    // the record always names a column.
    if (stored.sort_column.empty())
        stored.sort_column = list_column_key(ListSort{}.column);
    set_settings_alarm_list(settings, stored);
}
