// The history of finished alarm runs, oldest first, at most 64 entries. It lives in memory;
// history_file keeps a copy in the data folder through `changed`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "context/locale_clock.h"
#include "model/alarm.h"

struct HistoryEntry {
    int32_t alarm_id = -1;
    std::wstring name;
    std::wstring description;
    std::wstring error_text; // the alarm's error text at the finish
    std::wstring time_text;  // "03/07/2013 09:05 PM", as history.xml keeps it (history_time_shown shows it)
    bool snoozed = false;    // the run was snoozed: the alarm rings again
    bool unanswered = false; // the run rang to its limit without an answer
};

constexpr size_t RECENT_LOG_LIMIT = 64;

struct RecentLog {
    std::vector<HistoryEntry*> entries; // owned
    // Called after an entry was added or removed or the log cleared; unset: nothing is called.
    std::function<void(const RecentLog* log)> changed;
};

RecentLog* create_recent_log();
void destroy_recent_log(RecentLog*& log);
// Copies what the alarm is called and why it failed, stamped with the local time given, and
// whether the run ended by a snooze or rang unanswered to its limit.
void add_entry(RecentLog* log, const Alarm* alarm, const LocalTime& now, bool snoozed = false,
               bool unanswered = false);
void remove_entry(RecentLog* log, int32_t index);
const HistoryEntry* entry_at(const RecentLog* log, int32_t index);
void clear_log(RecentLog* log);
int32_t recent_log_size(const RecentLog* log);
// The finish as an entry keeps it and history.xml stores it, whatever the locale: "MM/DD/YYYY
// hh:mm AM" on the 12-hour clock. Not for display: see history_time_shown.
std::wstring history_time_text(const LocalTime& time);
// The other way round; false for a text not of that form (a hand-edited file).
bool history_time_from_text(const std::wstring& text, LocalTime& time);
// The entry's finish as the locale writes a date and time ("17.12.2026 18:00"); a stored text
// that cannot be read is shown as it is.
std::wstring history_time_shown(const HistoryEntry& entry, const LocaleClock& clock);
