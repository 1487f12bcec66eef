// When an alarm rings next, as the alarm list shows it ("Today 18:00", "Tomorrow 07:30",
// "Sat 09:00"). The moment is found on the real clock, not on the wall-clock reading alone, so a
// change of daylight saving time gives what the scheduler will do: an alarm in the hour the
// clock skips rings when the clock jumps past it, and one in the hour the clock repeats rings the
// first time round only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/locale_clock.h"
#include "model/alarm.h"

// The clock as the list reads it: now, and the two conversions between seconds since 1970 and
// local wall-clock readings (the context's local_time_at and seconds_at_local_time; tests give
// their own time zone through them).
struct RingClock {
    int64_t now = 0; // seconds since 1970
    std::function<LocalTime(int64_t)> local_time_at;
    // The first moment the local clock shows the reading (the jump of a skipped one).
    std::function<int64_t(const LocalTime&)> seconds_at_local_time;
};

struct NextRing {
    bool rings = false;
    int64_t at = 0;    // seconds since 1970
    LocalTime reading; // the local clock at that moment
};

// The next moment after the current minute at which the alarm rings: its own hour and minute on
// one of its days (any day for a once alarm), or its pending snooze when that comes first. Never
// for a switched-off alarm, a countdown alarm (nothing fires one) or a time outside the day.
// snooze is the alarm's pending snooze moment, or null.
NextRing next_ring_of(const Alarm* alarm, const LocalTime* snooze, const RingClock& clock);

// "Today 06:00 PM", "Tomorrow 07:30 AM", the weekday for the days after ("Sat 09:00 AM"), and
// "Next Sat 09:00 AM" for the same weekday a week on, the time and weekday as the locale writes
// them; empty when it never rings. today is the clock's reading now.
std::wstring next_ring_text(const NextRing& ring, const LocalTime& today, const LocaleClock& locale);
