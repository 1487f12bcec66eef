// The history of finished alarm runs, oldest first, at most 64 entries. It lives in memory;
// history_file keeps a copy in the data folder through `changed`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/alarm.h"

struct HistoryEntry {
    int32_t alarm_id = -1;
    std::wstring name;
    std::wstring description;
    std::wstring error_text; // the alarm's error text at the finish
    std::wstring time_text;  // "03/07/2013 09:05 PM"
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
// "MM/DD/YYYY hh:mm AM" on the 12-hour clock.
std::wstring history_time_text(const LocalTime& time);
// "HH:MM" on the 24-hour clock, as the tray and the alarm list give a time of day.
std::wstring hour_and_minute_text(const LocalTime& time);
