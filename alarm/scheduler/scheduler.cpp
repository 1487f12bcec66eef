// The scheduler ticks when next_scheduler_wakeup says: every frame while an alarm runs or waits,
// otherwise once a minute and a few seconds before an alarm's minute, when its run is prepared
// (image decoded, sound prerolled) so it starts on time. Each tick queues every clock alarm due
// in the current local minute (unless it runs, waits or ran in the last two minutes), then
// advances the queue: start the front alarm, advance the running one, or finish it when its
// effects are over or the user clicked it away. A finished run is logged in the history; a
// start that failed keeps its message on the alarm, which the list then shows as invalid. A
// snoozed run finishes the same way and leaves a pending snooze, which queues the alarm again
// when its second comes.
#include "scheduler/scheduler.h"

#include "context/app_context.h"
#include "context/app_storage.h"
#include "model/alarm_store.h"
#include "model/builtin_media.h"
#include "presentation/alarm_window.h"
#include "presentation/bitmap_cache.h"
#include "scheduler/recent_log.h"

#include "engine/ui_text.h"
#include "vemo_system/misc.h"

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

bool contains(const std::deque<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The alarm's run for that minute ended before this start of the program.
bool rang_before_start(const AppContext* context, const Alarm* alarm, int64_t minute) {
    const auto& rung = context->run_queue->rung_before_start;
    const auto found = rung.find(alarm->id);
    return found != rung.end() && found->second == minute;
}

void queue_alarms_due_at(AppContext* context, int64_t minute) {
    int32_t day_of_week = 0, hour = 0, minute_of_hour = 0;
    local_clock_of_minute(minute, day_of_week, hour, minute_of_hour);
    for (Alarm* alarm : context->alarms) {
        if (!alarm_is_due(alarm, day_of_week, hour, minute_of_hour) ||
            rang_before_start(context, alarm, minute))
            continue;
        enqueue_alarm(context, alarm);
        if (contains(context->run_queue->ids, alarm->id))
            context->run_queue->due_minutes.try_emplace(alarm->id, minute);
    }
}

// The ended run's due minute becomes the alarm's last rung one, and a once alarm is done.
// alarms.xml is written now, not at Exit, since a crash or a kill may come before that: with the
// minute, the snooze this run left or the one it fulfilled, and the once alarm switched off.
void record_ended_run(AppContext* context, Alarm* alarm, bool snoozed) {
    auto& due = context->run_queue->due_minutes;
    if (const auto minute = due.find(alarm->id); minute != due.end()) {
        context->rung_minutes[alarm->id] = local_time_of_second(minute->second * 60);
        due.erase(minute);
    }
    if (alarm->once && !snoozed)
        alarm->active = false;
    save_alarm_list(context);
}

bool in_fired_log(const FiredLog* log, int32_t id) {
    return std::any_of(log->entries.begin(), log->entries.end(),
                       [id](const FiredLog::Entry& e) { return e.alarm_id == id; });
}

void finish_running_alarm(AppContext* context, bool start_failed, uint32_t now, bool unanswered = false) {
    Alarm* alarm = context->running_alarm;
    const bool snoozed = !start_failed && context->running_alarm_snoozed;
    const LocalTime finished_at = context->platform.local_time();
    if (!start_failed)
        stop_effects(context->alarm_window, alarm->effects, false);
    evict_image(context->bitmap_cache, alarm->effects->visual->image);
    context->fired_log->entries.push_back({alarm->id, now});
    std::vector<std::pair<std::wstring, std::wstring>> in_use;
    for (const Alarm* a : context->alarms)
        if (!a->effects->visual->image.empty())
            in_use.emplace_back(a->effects->visual->image, a->effects->visual->mask);
    retain_in_use(context->bitmap_cache, in_use);
    add_entry(context->recent_log, alarm, finished_at, snoozed, unanswered);
    if (snoozed)
        context->pending_snoozes[alarm->id] = local_time_of_second(
            local_second_number(finished_at) + int64_t{settings_snooze_minutes(context->settings)} * 60);
    const bool was_active = alarm->active;
    record_ended_run(context, alarm, snoozed);
    context->running_alarm = nullptr;
    context->running_alarm_snoozed = false;
    if (!start_failed && context->hooks.run_ended)
        context->hooks.run_ended();
    if (unanswered) {
        const std::wstring missed =
            missed_run_text(alarm->name, context->running_alarm_started_at, context->locale_clock);
        auto& missed_runs = context->missed_runs;
        missed_runs.push_back(missed);
        if (missed_runs.size() > MISSED_RUNS_KEPT)
            missed_runs.erase(missed_runs.begin());
        engine::SystemLog::write(alarm->name + L" rang unanswered until the ring limit.", true);
        if (context->hooks.run_missed)
            context->hooks.run_missed(missed);
    }
    if (context->hooks.show_history_after_run)
        context->hooks.show_history_after_run();
    if ((start_failed || snoozed || was_active != alarm->active) && context->hooks.alarm_list_changed)
        context->hooks.alarm_list_changed();
}

// A run that rang with the built-in picture or sound keeps what failed as the alarm's error
// text (the list and the history entry show it); a later run on its own files clears it again.
void note_builtin_run(AppContext* context, Alarm* alarm, const std::wstring& error_text) {
    const bool builtin = !error_text.empty();
    if (!builtin && !alarm->rang_with_builtin)
        return;
    alarm->error_text = error_text;
    alarm->rang_with_builtin = builtin;
    check_alarm_files(alarm);
    if (context->hooks.alarm_list_changed)
        context->hooks.alarm_list_changed();
}

void tell_list_snoozes_changed(AppContext* context) {
    if (context->hooks.alarm_list_changed)
        context->hooks.alarm_list_changed();
}

// A snooze whose alarm is gone or switched off has nothing left to ring.
bool snoozed_alarm_can_ring(const AppContext* context, int32_t alarm_id) {
    const Alarm* alarm = find_alarm(context->alarms, alarm_id);
    return alarm != nullptr && alarm->active;
}

constexpr int64_t SNOOZE_LATE_LIMIT_SECONDS = MISSED_MINUTES_LIMIT * 60;
constexpr int64_t SNOOZE_AHEAD_LIMIT_SECONDS = int64_t{SNOOZE_MINUTES_MAX} * 60;

// Queues, in the order they fell due, the snoozed alarms whose second has come; drops the
// snoozes that came too long ago (the machine slept through them) or can no longer ring.
void queue_snoozes_due(AppContext* context, int64_t now_second) {
    std::vector<std::pair<int64_t, int32_t>> due; // moment, alarm id
    bool changed = false;
    auto& snoozes = context->pending_snoozes;
    for (auto snooze = snoozes.begin(); snooze != snoozes.end();) {
        const int64_t moment = local_second_number(snooze->second);
        const bool can_ring = snoozed_alarm_can_ring(context, snooze->first);
        const bool clock_set_back = moment - now_second > SNOOZE_AHEAD_LIMIT_SECONDS;
        if (can_ring && moment > now_second && !clock_set_back) {
            ++snooze;
            continue;
        }
        if (can_ring && now_second - moment <= SNOOZE_LATE_LIMIT_SECONDS)
            due.emplace_back(clock_set_back ? now_second : moment, snooze->first);
        else if (can_ring)
            engine::SystemLog::write(L"Dropped the snooze of " +
                                         find_alarm(context->alarms, snooze->first)->name +
                                         L", which fell due more than an hour ago.",
                                     true);
        snooze = snoozes.erase(snooze);
        changed = true;
    }
    std::sort(due.begin(), due.end());
    for (const auto& [moment, alarm_id] : due) {
        // Running or waiting already: that run is the one the snooze asked for.
        const Alarm* alarm = find_alarm(context->alarms, alarm_id);
        if (alarm != context->running_alarm && !contains(context->run_queue->ids, alarm_id))
            context->run_queue->ids.push_back(alarm_id);
    }
    if (changed)
        tell_list_snoozes_changed(context);
}

// Of the snoozes read with alarms.xml, keeps those that can still ring: their alarm is there
// and active, their moment at most the missed-minutes limit past (as a suspend would be caught
// up) and at most the longest snooze ahead (further on, the file or the clock is wrong).
void settle_snoozes_from_last_run(AppContext* context, int64_t now_second) {
    auto& snoozes = context->pending_snoozes;
    for (auto snooze = snoozes.begin(); snooze != snoozes.end();) {
        const int64_t moment = local_second_number(snooze->second);
        const Alarm* alarm = find_alarm(context->alarms, snooze->first);
        const wchar_t* dropped_because = nullptr;
        if (now_second - moment > SNOOZE_LATE_LIMIT_SECONDS)
            dropped_because = L"fell due more than an hour before this start";
        else if (moment - now_second > SNOOZE_AHEAD_LIMIT_SECONDS)
            dropped_because = L"lies further ahead than the longest snooze";
        if (alarm != nullptr && alarm->active && dropped_because == nullptr) {
            snooze->second = local_time_of_second(moment); // with its weekday
            ++snooze;
            continue;
        }
        if (alarm != nullptr && dropped_because != nullptr)
            engine::SystemLog::write(
                L"Dropped the snooze of " + alarm->name + L", which " + dropped_because + L".", true);
        snooze = snoozes.erase(snooze);
    }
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

// Seconds until the earliest pending snooze rings (at least 1), or a large number when none is.
int32_t to_next_snooze(const AppContext* context, const LocalTime& now) {
    const int64_t now_second = local_second_number(now);
    int64_t soonest = SNOOZE_AHEAD_LIMIT_SECONDS + 60;
    for (const auto& [alarm_id, moment] : context->pending_snoozes)
        soonest = std::min(soonest, std::max<int64_t>(1, local_second_number(moment) - now_second));
    return static_cast<int32_t>(soonest);
}

} // namespace

SchedulerWakeup next_scheduler_wakeup(const AppContext* context, const LocalTime& now) {
    if (alarms_busy(context))
        return {true, 0};
    const int32_t to_next_minute = std::max(1, 60 - now.second); // a leap second reads 60
    if (to_next_minute > PREPARE_LEAD_SECONDS &&
        first_alarm_due_at(context, local_minute_number(now) + 1) != nullptr)
        return {false, std::min(to_next_minute - PREPARE_LEAD_SECONDS, to_next_snooze(context, now))};
    return {false, std::min(to_next_minute, to_next_snooze(context, now))};
}

void create_scheduler_state(AppContext* context) {
    context->run_queue = new RunQueue;
    context->fired_log = new FiredLog;
    context->minute_watch = new MinuteWatch;
    context->prepared_run = new PreparedRun;
    for (const auto& [alarm_id, minute] : context->rung_minutes)
        context->run_queue->rung_before_start[alarm_id] = local_minute_number(minute);
    // The watch starts now, not at the first tick: a minute that passes while start-up is still
    // under way (a loaded login session, a suspend right after start) is caught up like any other.
    if (context->platform.local_time) {
        const LocalTime now = context->platform.local_time();
        const int64_t minute = local_minute_number(now);
        *context->minute_watch = {true, minute, minute - 1};
        settle_snoozes_from_last_run(context, local_second_number(now));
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

int64_t local_second_number(const LocalTime& time) {
    return local_minute_number(time) * 60 + time.second;
}

LocalTime local_time_of_second(int64_t second) {
    const int64_t minute = second >= 0 ? second / 60 : (second - 59) / 60;
    const int64_t days = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
    // The civil date of a day count from 1970-01-01 (proleptic Gregorian).
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t day_of_era = shifted - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_from_march = (5 * day_of_year + 2) / 153;
    LocalTime t;
    t.day = static_cast<int32_t>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    t.month = static_cast<int32_t>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    t.year = static_cast<int32_t>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
    int32_t day_of_week = 0, hour = 0, minute_of_hour = 0;
    local_clock_of_minute(minute, day_of_week, hour, minute_of_hour);
    t.day_of_week = day_of_week;
    t.hour = hour;
    t.minute = minute_of_hour;
    t.second = static_cast<int32_t>(second - minute * 60);
    return t;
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
    return alarm->type == AlarmType::Clock && alarm->active && (alarm->once || (alarm->days & today) != 0) &&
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
    queue_snoozes_due(context, local_second_number(now));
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
        while (!queue.empty() && find_alarm(context->alarms, queue.front()) == nullptr) {
            context->run_queue->due_minutes.erase(queue.front());
            queue.pop_front();
        }
        if (queue.empty())
            return;
        context->running_alarm = find_alarm(context->alarms, queue.front());
        context->running_alarm_snoozed = false;
        queue.pop_front();
        // Whatever queued it, this run is the one a pending snooze of the alarm waits for.
        if (context->pending_snoozes.erase(context->running_alarm->id) != 0)
            tell_list_snoozes_changed(context);
        std::wstring error_text;
        context->running_alarm_started_at = context->platform.local_time();
        name_alarm_window(context->alarm_window, context->running_alarm->name);
        if (start_effects(context->alarm_window, context->running_alarm->effects, error_text)) {
            note_builtin_run(context, context->running_alarm, error_text);
            if (context->running_alarm->ring_until_answered)
                hold_effects(context->alarm_window, context->running_alarm->effects);
            if (context->hooks.run_started)
                context->hooks.run_started(context->running_alarm);
            return;
        }
        context->running_alarm->error_text = error_text;
        context->running_alarm->rang_with_builtin = false;
        finish_running_alarm(context, true, now);
        return;
    }

    EffectSet* effects = context->running_alarm->effects;
    // An answer on the tick the limit passes counts as the answer.
    if (context->alarm_window->held && !context->alarm_window->clicked &&
        effects_elapsed(context->alarm_window) >=
            static_cast<uint32_t>(settings_ring_limit_minutes(context->settings)) * 60000u) {
        finish_running_alarm(context, false, now, true);
        return;
    }
    if (effects->running && !update_effects(context->alarm_window, effects)) {
        finish_running_alarm(context, false, now);
        return;
    }
    if (context->alarm_window->clicked)
        finish_running_alarm(context, false, now);
}

void forget_fired(AppContext* context, const Alarm* alarm) {
    context->rung_minutes.erase(alarm->id);
    context->run_queue->rung_before_start.erase(alarm->id);
    auto& fired = context->fired_log->entries;
    fired.erase(std::remove_if(fired.begin(), fired.end(),
                               [alarm](const FiredLog::Entry& e) { return e.alarm_id == alarm->id; }),
                fired.end());
}

std::wstring missed_run_text(const std::wstring& alarm_name, const LocalTime& started_at,
                             const LocaleClock& locale) {
    // TRANSLATORS: an alarm that rang unanswered until its limit: its name and the time it rang.
    return fill_placeholders(tr(L"Missed: %s at %s"), {alarm_name, time_of_day_text(locale, started_at)});
}

bool alarms_busy(const AppContext* context) {
    return context->running_alarm != nullptr || !context->run_queue->ids.empty();
}

void end_running_alarm(AppContext* context) {
    if (context->alarm_window != nullptr)
        context->alarm_window->clicked = true;
}

bool snooze_running_alarm(AppContext* context) {
    if (context->running_alarm == nullptr || context->alarm_window == nullptr)
        return false;
    context->running_alarm_snoozed = true;
    end_running_alarm(context);
    return true;
}

bool cancel_snooze(AppContext* context, int32_t alarm_id) {
    if (context->pending_snoozes.erase(alarm_id) == 0)
        return false;
    tell_list_snoozes_changed(context);
    return true;
}

int32_t cancel_all_snoozes(AppContext* context) {
    const auto cancelled = static_cast<int32_t>(context->pending_snoozes.size());
    // A once alarm whose snooze the user cancels has had its ring: it switches off as after End.
    for (const auto& [alarm_id, moment] : context->pending_snoozes)
        if (Alarm* alarm = find_alarm(context->alarms, alarm_id); alarm != nullptr && alarm->once)
            alarm->active = false;
    context->pending_snoozes.clear();
    if (cancelled > 0)
        tell_list_snoozes_changed(context);
    return cancelled;
}

const SnoozeMoments& pending_snoozes(const AppContext* context) {
    return context->pending_snoozes;
}

bool any_snooze_pending(const AppContext* context) {
    return !context->pending_snoozes.empty();
}

const LocalTime* snooze_moment_of(const AppContext* context, int32_t alarm_id) {
    const auto snooze = context->pending_snoozes.find(alarm_id);
    return snooze != context->pending_snoozes.end() ? &snooze->second : nullptr;
}
