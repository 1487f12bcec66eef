// Every finished run, whether it ran or failed to start, leaves one entry here. Entries copy
// the alarm's texts so they stay readable after the alarm is edited or removed.
#include "scheduler/recent_log.h"

#include <cstdio>

namespace {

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
    log = nullptr;
}

std::wstring history_time_text(const LocalTime& time) {
    const int hour12 = time.hour == 0 ? 12 : (time.hour > 12 ? time.hour - 12 : time.hour);
    wchar_t text[48];
    swprintf(text, sizeof text / sizeof text[0], L"%02d/%02d/%d %02d:%02d %ls", time.month, time.day,
             time.year, hour12, time.minute, time.hour >= 12 ? L"PM" : L"AM");
    return text;
}

std::wstring hour_and_minute_text(const LocalTime& time) {
    wchar_t text[8];
    swprintf(text, sizeof text / sizeof text[0], L"%02d:%02d", time.hour, time.minute);
    return text;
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
    while (log->entries.size() >= RECENT_LOG_LIMIT) {
        delete log->entries.front();
        log->entries.erase(log->entries.begin());
    }
    log->entries.push_back(entry);
    tell_changed(log);
}

void remove_entry(RecentLog* log, int32_t index) {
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
    tell_changed(log);
}

int32_t recent_log_size(const RecentLog* log) {
    return log == nullptr ? 0 : static_cast<int32_t>(log->entries.size());
}
