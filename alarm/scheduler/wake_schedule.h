// "Wake Computer for Alarms": while the option is on, the system's wake timer
// (context/wake_timer.h) is kept set for the next due moment, the next alarm (next_alarm_due)
// or the earliest pending snooze, whichever comes first, a little before it, so that a
// suspended computer is back in time for the alarm to ring as it would have had the computer
// been awake. The option lives in settings.xml (wake_for_alarms); the timer is open while waking
// is in effect: the option is on and the system allowed the timer.
//
// The window layer calls update_wake_timer after every scheduler tick between runs and after
// every change of the alarm list or the snoozes; it sets the timer (one system call) only when
// the wanted moment differs from the one set. A clock set, a time-zone change and a resume reach
// it through the tick that the wall-clock timer's clock-set wake-up brings.
#pragma once

#include <cstdint>
#include <memory>

#include "context/wake_timer.h"
#include "model/alarm.h"
#include "scheduler/scheduler.h"

struct AppContext;

// How long before the due moment the computer is woken. A resume from suspend to memory takes a
// few seconds on a typical laptop (about 1 to 5 s until programs run again; 10 s and more with
// slow firmware, a docking station or a disk that spins up), and the run must also be prepared,
// PREPARE_LEAD_SECONDS (5 s) before the minute, on a computer whose session, sound server and
// display are back. Woken a minute ahead, the computer has resumed with room to spare even on
// slow hardware, the wall-clock timer's wake-up on resume has planned the ticks again, and the
// preparation and the run happen exactly as on a computer that never slept; a minute also
// absorbs the real-time clock's one-second resolution and a time synchronisation that steps
// the clock after the resume. Waking earlier buys nothing more and keeps the computer up longer
// before the alarm for no use (it may suspend again by its own idle rules meanwhile: the timer
// is then set for the next step below).
constexpr int32_t WAKE_LEAD_SECONDS = 60;

// The moments tried, in this order: the lead, then the preparation, then the due moment itself.
// Once the lead has passed with the computer awake (its timer spent), a suspend still to come
// (the lid shut in the last minute; logind suspending again when its 30 s hold-off after a
// resume ends with the lid still shut) must wake it too, so the timer moves on to the next.
constexpr int32_t WAKE_STEP_SECONDS[] = {WAKE_LEAD_SECONDS, PREPARE_LEAD_SECONDS, 0};

// What the wake timer should be set to.
struct WakeMoment {
    bool armed = false;
    int64_t at = 0;  // when the computer is to wake, seconds since 1970 (UTC)
    int64_t due = 0; // the moment of the alarm or snooze it wakes for, likewise
    bool operator==(const WakeMoment&) const = default;
};

// The moment to wake for, given the local wall clock now and the same moment in seconds since
// 1970: of the next due alarm and the pending snoozes of active alarms, the earliest one still
// ahead, and of its WAKE_STEP_SECONDS the first still ahead. Not armed when nothing is due (or
// the platform cannot convert local times). Whether the option is on is not asked.
WakeMoment wanted_wake_moment(const AppContext* context, const LocalTime& now, int64_t now_seconds);

// The wake timer and what it is set to; owned by the context.
struct WakeSchedule {
    std::unique_ptr<WakeTimer> timer; // open while waking is in effect
    WakeMoment set;                   // what the system timer holds; armed false when nothing
    bool told_arm_failure = false;    // the log said once that setting the timer failed
    WakeTimerStatus refused_at_start; // why the system refused the timer at start, with the option on
};

// At start: opens the timer when the option is on. A refusal is logged once and the option
// stays on in settings.xml, so waking works from the next start on once the system allows it.
void create_wake_schedule(AppContext* context);
// At Exit: clears and closes the timer.
void destroy_wake_schedule(AppContext* context);

// The option is on and the system allowed the timer: the menu item's check mark.
bool wake_for_alarms_in_effect(const AppContext* context);

// Sets the timer to wanted_wake_moment when that differs from what it holds, clears it when
// nothing is due; does nothing while waking is not in effect. Gives what the timer holds now.
// A timer the clock has reached counts as spent (it fires once).
WakeMoment update_wake_timer(AppContext* context, const LocalTime& now, int64_t now_seconds);

// The menu item. On: opens the timer; when the system refuses, nothing changes and the refusal
// is given back. Off: clears and closes the timer. Either way the setting is stored and
// settings.xml written when it changed.
WakeTimerStatus switch_wake_for_alarms(AppContext* context, bool on);
