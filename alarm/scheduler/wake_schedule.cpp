// Keeping the wake timer set for the next due moment. The decision (wanted_wake_moment) is
// plain arithmetic over the alarm list and the snoozes; the timer itself is the platform's.
#include "scheduler/wake_schedule.h"

#include "context/app_context.h"
#include "model/alarm_store.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"

#include "vemo_system/misc.h"

#include <algorithm>
#include <vector>

namespace {

const wchar_t* const HOW_TO_ALLOW = L"README, \"Waking the computer\", says how to allow it.";

std::unique_ptr<WakeTimer> open_timer(const AppContext* context, WakeTimerStatus& status) {
    if (!context->platform.open_wake_timer) {
        status = {WakeTimerRefusal::Unavailable, L"no wake timer on this platform"};
        return nullptr;
    }
    std::unique_ptr<WakeTimer> timer = context->platform.open_wake_timer(status);
    if (timer == nullptr && status.ok())
        status = {WakeTimerRefusal::Unavailable, L"no wake timer"};
    return timer;
}

// Clears what the timer holds, if anything.
void clear_timer(WakeSchedule* schedule) {
    if (schedule->timer != nullptr && schedule->set.armed)
        schedule->timer->disarm();
    schedule->set = {};
}

void close_timer(WakeSchedule* schedule) {
    clear_timer(schedule);
    schedule->timer.reset(); // closing it cancels the wake-up in the system too
}

} // namespace

WakeMoment wanted_wake_moment(const AppContext* context, const LocalTime& now, int64_t now_seconds) {
    const auto& to_seconds = context->platform.seconds_at_local_time;
    if (!to_seconds)
        return {};
    // The moments due, in seconds since 1970: the next alarm, and each snooze that can ring.
    std::vector<int64_t> due;
    const NextAlarmDue next = next_alarm_due(context, now);
    if (next.alarm != nullptr)
        due.push_back(to_seconds(local_time_of_second(next.minute * 60)));
    for (const auto& [alarm_id, moment] : pending_snoozes(context)) {
        const Alarm* alarm = find_alarm(context->alarms, alarm_id);
        if (alarm != nullptr && alarm->active)
            due.push_back(to_seconds(moment));
    }
    std::sort(due.begin(), due.end());
    // A moment with no step left ahead rings now (the tick queues it): the next one counts.
    for (const int64_t moment : due)
        for (const int32_t step : WAKE_STEP_SECONDS)
            if (moment - step > now_seconds)
                return {true, moment - step, moment};
    return {};
}

void create_wake_schedule(AppContext* context) {
    context->wake_schedule = new WakeSchedule;
    if (!settings_wake_for_alarms(context->settings))
        return;
    WakeTimerStatus status;
    context->wake_schedule->timer = open_timer(context, status);
    if (status.ok())
        return;
    context->wake_schedule->refused_at_start = status;
    const std::wstring why = status.refusal == WakeTimerRefusal::NotPermitted
                                 ? L"the system does not allow Tolvane to wake the computer"
                                 : L"the system has no timer that wakes the computer";
    engine::SystemLog::write(L"Wake Computer for Alarms is on, but " + why + L" (" + status.detail +
                                 L"): alarms will not wake a suspended computer. " + HOW_TO_ALLOW,
                             true);
}

void destroy_wake_schedule(AppContext* context) {
    if (context->wake_schedule == nullptr)
        return;
    close_timer(context->wake_schedule);
    delete context->wake_schedule;
    context->wake_schedule = nullptr;
}

bool wake_for_alarms_in_effect(const AppContext* context) {
    return context->wake_schedule != nullptr && context->wake_schedule->timer != nullptr &&
           settings_wake_for_alarms(context->settings);
}

WakeMoment update_wake_timer(AppContext* context, const LocalTime& now, int64_t now_seconds) {
    WakeSchedule* schedule = context->wake_schedule;
    if (!wake_for_alarms_in_effect(context))
        return {};
    // The system fires the timer once: one the clock has reached holds nothing any more.
    if (schedule->set.armed && schedule->set.at <= now_seconds)
        schedule->set = {};
    const WakeMoment wanted = wanted_wake_moment(context, now, now_seconds);
    if (wanted == schedule->set)
        return schedule->set;
    if (!wanted.armed) {
        clear_timer(schedule);
        return schedule->set;
    }
    const WakeTimerStatus status = schedule->timer->arm_at(wanted.at);
    if (status.ok()) {
        schedule->set = wanted;
        return schedule->set;
    }
    schedule->set = {};
    if (!schedule->told_arm_failure) {
        schedule->told_arm_failure = true;
        engine::SystemLog::write(L"Unable to set the timer that wakes the computer for alarms (" +
                                     status.detail + L"): alarms will not wake a suspended computer.",
                                 true);
    }
    // Not allowed any more: waking is no longer in effect, and the menu item shows it.
    if (status.refusal == WakeTimerRefusal::NotPermitted)
        close_timer(schedule);
    return schedule->set;
}

WakeTimerStatus switch_wake_for_alarms(AppContext* context, bool on) {
    WakeSchedule* schedule = context->wake_schedule;
    if (schedule == nullptr)
        return {WakeTimerRefusal::Unavailable, L"not started"};
    if (on && schedule->timer == nullptr) {
        WakeTimerStatus status;
        schedule->timer = open_timer(context, status);
        if (!status.ok())
            return status;
        schedule->told_arm_failure = false;
    }
    if (!on)
        close_timer(schedule);
    if (settings_wake_for_alarms(context->settings) != on) {
        set_settings_wake_for_alarms(context->settings, on);
        write_settings(context->file_system, context->settings);
    }
    return {};
}
