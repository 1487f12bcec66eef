// Every finished run, whether it ran or failed to start, leaves one entry here. Entries copy
// the alarm's texts so they stay readable after the alarm is edited or removed.
#include "scheduler/recent_log.h"

#include "scheduler/scheduler.h"

#include <cstdio>

namespace {

// The hook is optional: a log with no `changed` set is edited without any call.
void tell_changed(const RecentLog* log) {
    if (log->changed)
        log->changed(log);
}

} // namespace

RecentLog* create_recent_log() {
    return new RecentLog;
}

void destroy_recent_log(RecentLog*& log) {
    if (log == nullptr)
        return;
    // Letting go of the log at Exit empties no copy of it.
    log->changed = nullptr;
    clear_log(log);
    delete log;
    // The caller's pointer is set to null, so a second destroy stops at the null check.
    log = nullptr;
}

std::wstring history_time_text(const LocalTime& time) {
    // Maps the 24-hour reading to the 12-hour clock: hour 0 gives 12 AM, 12 gives 12 PM, 13 gives
    // 1 PM.
    const int hour12 = time.hour == 0 ? 12 : (time.hour > 12 ? time.hour - 12 : time.hour);
    wchar_t text[48];
    swprintf(text, sizeof text / sizeof text[0], L"%02d/%02d/%d %02d:%02d %ls", time.month, time.day,
             time.year, hour12, time.minute, time.hour >= 12 ? L"PM" : L"AM");
    return text;
}

bool history_time_from_text(const std::wstring& text, LocalTime& time) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    wchar_t marker[3] = {};
    int consumed = 0;
    // %n stores how many characters were read without counting toward the six conversions, so text
    // left over after the marker fails the size check; the marker set lets through "MM" or "PA",
    // which the next test rejects.
    if (swscanf(text.c_str(), L"%2d/%2d/%4d %2d:%2d %2l[APM]%n", &month, &day, &year, &hour, &minute, marker,
                &consumed) != 6 ||
        static_cast<size_t>(consumed) != text.size())
        return false;
    const std::wstring half = marker;
    if ((half != L"AM" && half != L"PM") || month < 1 || month > 12 || day < 1 || day > 31 || hour < 1 ||
        hour > 12 || minute < 0 || minute > 59)
        return false;
    LocalTime read;
    read.year = year;
    read.month = month;
    read.day = day;
    // Undoes the 12-hour mapping: 12 AM gives 0, 12 PM gives 12, 1 PM gives 13.
    read.hour = hour % 12 + (half == L"PM" ? 12 : 0);
    read.minute = minute;
    // The weekday, for a locale whose date names it.
    time = local_time_of_second(local_minute_number(read) * 60);
    // The round trip through the minute number rolls an impossible date forward, so 02/31 of a
    // non-leap year comes back as 03/03 and fails here; `time` is still overwritten on that
    // failure.
    return time.month == month && time.day == day; // no 31 February
}

std::wstring history_time_shown(const HistoryEntry& entry, const LocaleClock& clock) {
    LocalTime time;
    if (!history_time_from_text(entry.time_text, time))
        return entry.time_text;
    return date_and_time_text(clock, time);
}

void add_entry(RecentLog* log, const Alarm* alarm, const LocalTime& now, bool snoozed, bool unanswered) {
    auto* entry = new HistoryEntry;
    entry->alarm_id = alarm->id;
    entry->name = alarm->name;
    entry->description = alarm->desc;
    entry->error_text = alarm->error_text;
    entry->time_text = history_time_text(now);
    entry->snoozed = snoozed;
    entry->unanswered = unanswered;
    // Deletes from the front, the oldest, until there is room, so the log never exceeds
    // RECENT_LOG_LIMIT after the push.
    while (log->entries.size() >= RECENT_LOG_LIMIT) {
        delete log->entries.front();
        log->entries.erase(log->entries.begin());
    }
    log->entries.push_back(entry);
    tell_changed(log);
}

void remove_entry(RecentLog* log, int32_t index) {
    // An index out of range removes nothing and sends no notice.
    if (index < 0 || index >= recent_log_size(log))
        return;
    delete log->entries[index];
    log->entries.erase(log->entries.begin() + index);
    tell_changed(log);
}

const HistoryEntry* entry_at(const RecentLog* log, int32_t index) {
    if (log == nullptr || index < 0 || index >= recent_log_size(log))
        return nullptr;
    return log->entries[index];
}

void clear_log(RecentLog* log) {
    for (HistoryEntry* entry : log->entries)
        delete entry;
    log->entries.clear();
    // Notifies even when the log was already empty.
    tell_changed(log);
}

int32_t recent_log_size(const RecentLog* log) {
    // A null log counts as empty, which also makes entry_at return null for it.
    return log == nullptr ? 0 : static_cast<int32_t>(log->entries.size());
}
