// When clock alarms are due, and the queue that runs fired alarms one at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "context/locale_clock.h"
#include "model/alarm.h"
#include "model/alarm_store.h"

struct AppContext;

// Alarm ids waiting to run, first in first out; an id is in it at most once.
struct RunQueue {
    std::deque<int32_t> ids;
    // The local minute number each id waiting or running was queued for as a due alarm (not for
    // a snooze); when its run ends that minute becomes the alarm's last rung one.
    std::map<int32_t, int64_t> due_minutes;
    // The minute each alarm last rang for in an earlier run of the program (the rung minutes read
    // at start), which this run must not ring again. Within one run the fired log does that.
    std::map<int32_t, int64_t> rung_before_start;
};

// Alarms that finished in the last two minutes, so a due minute fires them only once.
struct FiredLog {
    struct Entry {
        int32_t alarm_id;
        uint32_t finish_time; // millisecond clock
    };
    std::vector<Entry> entries;
};

constexpr uint32_t FIRED_LOG_MEMORY_MS = 120000;

// The local minutes the ticks have seen, on the wall clock's own count. When the clock moves on
// by more than one minute between two ticks (the machine slept or stalled, the clock was set
// forward, daylight saving time skipped an hour), the alarms of the skipped minutes still ring;
// when it steps back by up to an hour (daylight saving time repeats an hour), the alarms of
// minutes already left behind do not ring a second time.
struct MinuteWatch {
    bool started = false;
    int64_t last_minute = 0; // the minute of the previous tick
    int64_t left_behind = 0; // every minute up to this one has been passed
};

// At most this many skipped minutes, the last ones, are caught up.
constexpr int64_t MISSED_MINUTES_LIMIT = 60;
// A step back of more than this many minutes is the clock being corrected: from there on every
// minute counts as new again.
constexpr int64_t REPEATED_MINUTES_LIMIT = 60;

// Minutes since 1970-01-01 00:00 as the local wall clock reads them (no time-zone arithmetic).
int64_t local_minute_number(const LocalTime& time);
// The same count in seconds, and back to a reading with its weekday.
int64_t local_second_number(const LocalTime& time);
LocalTime local_time_of_second(int64_t second);

// The run of the next alarm due, prepared ahead of its minute; alarm_id 0 when none is.
struct PreparedRun {
    int32_t alarm_id = 0;
    int64_t minute = 0; // local_minute_number of the minute it is due
};

// How long before its minute the next alarm's run is prepared: enough for a slow disk and the
// sound output to open, short enough that little is held for an alarm edited at the last moment.
constexpr int32_t PREPARE_LEAD_SECONDS = 5;

// The first period of the scheduler's frame timer, which ticks while an alarm runs or waits.
constexpr int SCHEDULER_PERIOD_MS = 10;

// When the scheduler must tick next. While an alarm runs or waits, every frame. Otherwise at the
// next moment anything can happen: the preparation of an alarm due in the next minute, else the
// start of the next minute, the last also a safety net that keeps the minute watch current.
struct SchedulerWakeup {
    bool frames = false;
    int32_t seconds_ahead = 0; // counted from the start of the current wall-clock second; >= 1
};
SchedulerWakeup next_scheduler_wakeup(const AppContext* context, const LocalTime& now);

// Creates the empty queue (holding the rung minutes read at start), fired log and preparation
// in the context, and keeps of the snoozes
// read at start those whose alarm is there and active and whose moment is at most the
// missed-minutes limit past and at most the longest snooze ahead; destroys them (and lets go
// of a prepared run).
void create_scheduler_state(AppContext* context);
void destroy_scheduler_state(AppContext* context);

// Each tick queues the alarms due in the minutes it covers, except an alarm that rang for that
// minute before this start (its last rung minute as read from alarms.xml): Exit or a crash and a
// start again within the minute, or a catch-up after a crash, do not ring it a second time.
// A run that ends (over, ended, snoozed, past its limit, or failed to start) records the minute it
// was due for and saves alarms.xml at once; a run cut short by a crash records nothing, so it
// rings again after the restart. A once alarm switches itself off when its run ends, unless it
// was snoozed (its snooze run then ends it).
void scheduler_tick(AppContext* context);
// The program was down since that local minute (it quit for the updater): the first tick rings
// what fell due after it, as after a suspend, within the missed-minutes limit. Before the first tick.
void resume_minutes_since(AppContext* context, int64_t last_minute_seen);
void enqueue_alarm(AppContext* context, Alarm* alarm);
void run_queue_step(AppContext* context);
// Lets an alarm whose time was changed fire again within two minutes of its last run, and in
// the minute it last rang for.
void forget_fired(AppContext* context, const Alarm* alarm);
// An alarm runs or waits: editing, removing and previewing are refused meanwhile.
bool alarms_busy(const AppContext* context);
// Ring until answered. A run of an alarm with ring_until_answered is held (hold_effects): it
// rings until the user ends it (a press on the picture, the tray, the notification), snoozes it,
// or the ring limit (settings_ring_limit_minutes) passes. A run that reaches the limit ends
// unanswered: its history entry is marked so, "Missed: <name> at <the time of its start>" (the locale's time)
// joins the context's missed_runs and goes to hooks.run_missed.
constexpr size_t MISSED_RUNS_KEPT = 5;
std::wstring missed_run_text(const std::wstring& alarm_name, const LocalTime& started_at,
                             const LocaleClock& locale);

// Asks the running alarm, if any, to end on the next tick (the tray's "End Running Alarm").
void end_running_alarm(AppContext* context);
bool alarm_is_due(const Alarm* alarm, int32_t day_of_week, int32_t hour, int32_t minute);

// The alarm that rings next after the current minute, within the coming week; alarm null when
// none will. Of two due in the same minute, the first in the list (it runs first).
struct NextAlarmDue {
    const Alarm* alarm = nullptr;
    int64_t minute = 0;      // local_minute_number of the minute it is due
    int32_t day_of_week = 0; // of that minute, 0 Sunday .. 6 Saturday
};
NextAlarmDue next_alarm_due(const AppContext* context, const LocalTime& now);

// Snooze. A snoozed run ends the way End ends it, and the same alarm rings again, whole, after
// the snooze length (settings_snooze_minutes): at that second its id joins the run queue like a
// due alarm's, but the fired log does not hold it back, since it finished minutes ago on
// purpose. Each alarm has at most one pending snooze; snoozing again replaces its moment, and
// any run of the alarm fulfils it. The moment is local wall-clock time, like the alarms' own;
// ticks that find it passed by more than the missed-minutes limit (the machine slept through it)
// drop it instead of ringing, and one further ahead than the longest snooze means the clock
// was set back past it, so it rings at once. An alarm removed, edited or switched off loses
// its snooze. Pending snoozes are saved with alarms.xml; at start those still in time are kept.

// Asks the running alarm to end on the next tick as End does, its history entry marked
// snoozed, and to ring again after the snooze length. False when no alarm runs.
bool snooze_running_alarm(AppContext* context);
// Drops the alarm's pending snooze; true when it had one.
bool cancel_snooze(AppContext* context, int32_t alarm_id);
// Drops every pending snooze (the tray's "Cancel Snooze"); gives how many there were. A once
// alarm among them switches off, its ring being over.
int32_t cancel_all_snoozes(AppContext* context);
// Snoozed alarms (by id) and the local time each rings again.
const SnoozeMoments& pending_snoozes(const AppContext* context);
bool any_snooze_pending(const AppContext* context);
// When the alarm rings again; null when it is not snoozed.
const LocalTime* snooze_moment_of(const AppContext* context, int32_t alarm_id);
