// The scheduler ticks when next_scheduler_wakeup says: every frame while an alarm runs or waits,
// otherwise once a minute and a few seconds before an alarm's minute, when its run is prepared
// (image decoded, sound prerolled) so it starts on time. Each tick queues every clock alarm due
// in the current local minute (unless it runs, waits or ran in the last two minutes), then
// advances the queue: start the front alarm, advance the running one, or finish it when its
// effects are over or the user clicked it away. A finished run is logged in the history; a
// start that failed keeps its message on the alarm, which the list then shows as invalid.
#include "scheduler/scheduler.h"

#include "context/app_context.h"
#include "model/alarm_store.h"
#include "presentation/alarm_window.h"
#include "presentation/bitmap_cache.h"
#include "scheduler/recent_log.h"

#include <algorithm>

namespace {

// The wall clock's minute number back as weekday, hour and minute (1970-01-01 was a Thursday).
void local_clock_of_minute(int64_t minute, int32_t& day_of_week, int32_t& hour, int32_t& minute_of_hour) {
    const int64_t days = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
    const int64_t in_day = minute - days * 1440;
    day_of_week = static_cast<int32_t>(((days + 4) % 7 + 7) % 7);
    hour = static_cast<int32_t>(in_day / 60);
    minute_of_hour = static_cast<int32_t>(in_day % 60);
}

// The first alarm in list order due at the minute: the one that will run first.
Alarm* first_alarm_due_at(const AppContext* context, int64_t minute) {
    int32_t day_of_week = 0, hour = 0, minute_of_hour = 0;
    local_clock_of_minute(minute, day_of_week, hour, minute_of_hour);
    for (Alarm* alarm : context->alarms)
        if (alarm_is_due(alarm, day_of_week, hour, minute_of_hour))
            return alarm;
    return nullptr;
}

void queue_alarms_due_at(AppContext* context, int64_t minute) {
    int32_t day_of_week = 0, hour = 0, minute_of_hour = 0;
    local_clock_of_minute(minute, day_of_week, hour, minute_of_hour);
    for (Alarm* alarm : context->alarms)
        if (alarm_is_due(alarm, day_of_week, hour, minute_of_hour))
            enqueue_alarm(context, alarm);
}

bool contains(const std::deque<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool in_fired_log(const FiredLog* log, int32_t id) {
    return std::any_of(log->entries.begin(), log->entries.end(),
                       [id](const FiredLog::Entry& e) { return e.alarm_id == id; });
}

void finish_running_alarm(AppContext* context, bool start_failed, uint32_t now) {
    Alarm* alarm = context->running_alarm;
    if (!start_failed)
        stop_effects(context->alarm_window, alarm->effects, false);
    evict_image(context->bitmap_cache, alarm->effects->visual->image);
    context->fired_log->entries.push_back({alarm->id, now});
    std::vector<std::pair<std::wstring, std::wstring>> in_use;
    for (const Alarm* a : context->alarms)
        if (!a->effects->visual->image.empty())
            in_use.emplace_back(a->effects->visual->image, a->effects->visual->mask);
    retain_in_use(context->bitmap_cache, in_use);
    add_entry(context->recent_log, alarm, context->platform.local_time());
    context->running_alarm = nullptr;
    if (context->hooks.show_history_after_run)
        context->hooks.show_history_after_run();
    if (start_failed && context->hooks.alarm_list_changed)
        context->hooks.alarm_list_changed();
}

// Prepares the run of the alarm due next minute once its lead time has come, and lets go of a
// preparation whose alarm is no longer due then (removed, edited, switched off). Nothing is
// prepared while another run holds the alarm window.
void prepare_next_run(AppContext* context, const LocalTime& now) {
    PreparedRun* prepared = context->prepared_run;
    if (prepared == nullptr || context->alarm_window == nullptr || alarms_busy(context))
        return;
    const int64_t next_minute = local_minute_number(now) + 1;
    Alarm* next =
        now.second >= 60 - PREPARE_LEAD_SECONDS ? first_alarm_due_at(context, next_minute) : nullptr;
    if (next == nullptr) {
        if (prepared->alarm_id != 0)
            release_prepared_effects(context->alarm_window);
        *prepared = {};
        return;
    }
    // Cheap when the same run is prepared already; an edited sound is prepared afresh.
    prepare_effects(context->alarm_window, next->effects);
    *prepared = {next->id, next_minute};
}

} // namespace

SchedulerWakeup next_scheduler_wakeup(const AppContext* context, const LocalTime& now) {
    if (alarms_busy(context))
        return {true, 0};
    const int32_t to_next_minute = std::max(1, 60 - now.second); // a leap second reads 60
    if (to_next_minute > PREPARE_LEAD_SECONDS &&
        first_alarm_due_at(context, local_minute_number(now) + 1) != nullptr)
        return {false, to_next_minute - PREPARE_LEAD_SECONDS};
    return {false, to_next_minute};
}

void create_scheduler_state(AppContext* context) {
    context->run_queue = new RunQueue;
    context->fired_log = new FiredLog;
    context->minute_watch = new MinuteWatch;
    context->prepared_run = new PreparedRun;
    // The watch starts now, not at the first tick: a minute that passes while start-up is still
    // under way (a loaded login session, a suspend right after start) is caught up like any other.
    if (context->platform.local_time) {
        const int64_t minute = local_minute_number(context->platform.local_time());
        *context->minute_watch = {true, minute, minute - 1};
    }
}

void destroy_scheduler_state(AppContext* context) {
    delete context->run_queue;
    delete context->fired_log;
    delete context->minute_watch;
    if (context->prepared_run != nullptr && context->prepared_run->alarm_id != 0)
        release_prepared_effects(context->alarm_window);
    delete context->prepared_run;
    context->prepared_run = nullptr;
    context->run_queue = nullptr;
    context->fired_log = nullptr;
    context->minute_watch = nullptr;
}

int64_t local_minute_number(const LocalTime& time) {
    // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
    const int64_t year = time.year - (time.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t month = time.month;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    const int64_t days = era * 146097 + day_of_era - 719468;
    return days * 1440 + time.hour * 60 + time.minute;
}

bool alarm_is_due(const Alarm* alarm, int32_t day_of_week, int32_t hour, int32_t minute) {
    const int32_t today = day_of_week == 0 ? DAY_SUNDAY : (1 << day_of_week);
    return alarm->type == AlarmType::Clock && alarm->active && (alarm->days & today) != 0 &&
           alarm->h_start == hour && alarm->m_start == minute;
}

NextAlarmDue next_alarm_due(const AppContext* context, const LocalTime& now) {
    const int64_t current = local_minute_number(now);
    const int64_t today = current - (current % 1440 + 1440) % 1440;
    NextAlarmDue next;
    for (const Alarm* alarm : context->alarms) {
        if (alarm->h_start < 0 || alarm->h_start > 23 || alarm->m_start < 0 || alarm->m_start > 59)
            continue;
        // Today's time may be past: the same weekday a week on is the last chance.
        for (int64_t day = 0; day <= 7; ++day) {
            const int64_t minute = today + day * 1440 + alarm->h_start * 60 + alarm->m_start;
            int32_t day_of_week = 0, hour = 0, minute_of_hour = 0;
            local_clock_of_minute(minute, day_of_week, hour, minute_of_hour);
            if (minute <= current || !alarm_is_due(alarm, day_of_week, hour, minute_of_hour))
                continue;
            if (next.alarm == nullptr || minute < next.minute)
                next = NextAlarmDue{alarm, minute, day_of_week};
            break;
        }
    }
    return next;
}

void resume_minutes_since(AppContext* context, int64_t last_minute_seen) {
    *context->minute_watch = {true, last_minute_seen, last_minute_seen};
}

void scheduler_tick(AppContext* context) {
    const LocalTime now = context->platform.local_time();
    const int64_t minute = local_minute_number(now);
    MinuteWatch* watch = context->minute_watch;
    if (!watch->started) {
        *watch = {true, minute, minute - 1};
    } else if (minute != watch->last_minute) {
        if (minute < watch->last_minute - REPEATED_MINUTES_LIMIT)
            watch->left_behind = minute - 1;
        else
            watch->left_behind = std::max(watch->left_behind, watch->last_minute);
        // The minutes skipped since the last tick, oldest first, as if each had come on its own.
        const int64_t first =
            std::max({watch->last_minute + 1, minute - MISSED_MINUTES_LIMIT, watch->left_behind + 1});
        for (int64_t skipped = first; skipped < minute; ++skipped)
            queue_alarms_due_at(context, skipped);
        watch->last_minute = minute;
    }
    if (minute > watch->left_behind)
        queue_alarms_due_at(context, minute);
    run_queue_step(context);
    prepare_next_run(context, now);
}

void enqueue_alarm(AppContext* context, Alarm* alarm) {
    if (alarm == context->running_alarm || contains(context->run_queue->ids, alarm->id) ||
        in_fired_log(context->fired_log, alarm->id))
        return;
    context->run_queue->ids.push_back(alarm->id);
}

void run_queue_step(AppContext* context) {
    const uint32_t now = context->platform.milliseconds();
    auto& fired = context->fired_log->entries;
    fired.erase(
        std::remove_if(fired.begin(), fired.end(),
                       [now](const FiredLog::Entry& e) { return now - e.finish_time > FIRED_LOG_MEMORY_MS; }),
        fired.end());

    if (context->running_alarm == nullptr) {
        auto& queue = context->run_queue->ids;
        // An id whose alarm has gone cannot run; it is dropped rather than left blocking the queue.
        while (!queue.empty() && find_alarm(context->alarms, queue.front()) == nullptr)
            queue.pop_front();
        if (queue.empty())
            return;
        context->running_alarm = find_alarm(context->alarms, queue.front());
        queue.pop_front();
        std::wstring error_text;
        if (start_effects(context->alarm_window, context->running_alarm->effects, error_text))
            return;
        context->running_alarm->error_text = error_text;
        finish_running_alarm(context, true, now);
        return;
    }

    EffectSet* effects = context->running_alarm->effects;
    if (effects->running && !update_effects(context->alarm_window, effects)) {
        finish_running_alarm(context, false, now);
        return;
    }
    if (context->alarm_window->clicked)
        finish_running_alarm(context, false, now);
}

void forget_fired(AppContext* context, const Alarm* alarm) {
    auto& fired = context->fired_log->entries;
    fired.erase(std::remove_if(fired.begin(), fired.end(),
                               [alarm](const FiredLog::Entry& e) { return e.alarm_id == alarm->id; }),
                fired.end());
}

bool alarms_busy(const AppContext* context) {
    return context->running_alarm != nullptr || !context->run_queue->ids.empty();
}

void end_running_alarm(AppContext* context) {
    if (context->alarm_window != nullptr)
        context->alarm_window->clicked = true;
}
