#include "scheduler/next_ring.h"

#include "scheduler/scheduler.h"

#include "engine/ui_text.h"

#include <algorithm>

namespace {

int32_t weekday_bit(int32_t day_of_week) {
    return day_of_week == 0 ? DAY_SUNDAY : (1 << day_of_week);
}

int64_t day_number(const LocalTime& reading) {
    const int64_t minute = local_minute_number(reading);
    return minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
}

} // namespace

NextRing next_ring_of(const Alarm* alarm, const LocalTime* snooze, const RingClock& clock) {
    NextRing ring;
    if (alarm == nullptr || alarm->type != AlarmType::Clock || !alarm->active)
        return ring;
    // The current minute has rung (or is ringing) already: the next ring starts at the next one.
    const int64_t now_minute_start = clock.now >= 0 ? clock.now / 60 * 60 : (clock.now - 59) / 60 * 60;
    const int64_t earliest = now_minute_start + 60;
    const bool valid_time =
        alarm->h_start >= 0 && alarm->h_start <= 23 && alarm->m_start >= 0 && alarm->m_start <= 59;
    if (valid_time) {
        const int64_t today = day_number(clock.local_time_at(clock.now));
        // Eight days: today's time may be past, and in a repeated hour the first pass may be.
        for (int64_t day = 0; day <= 8 && !ring.rings; ++day) {
            const LocalTime reading =
                local_time_of_second(((today + day) * 1440 + alarm->h_start * 60 + alarm->m_start) * 60);
            if (!alarm->once && (alarm->days & weekday_bit(reading.day_of_week)) == 0)
                continue;
            const int64_t at = clock.seconds_at_local_time(reading);
            if (at >= earliest)
                ring = {true, at, {}};
        }
    }
    if (snooze != nullptr) {
        // A snooze whose moment has passed rings at the next tick.
        const int64_t at = std::max(clock.seconds_at_local_time(*snooze), clock.now);
        if (!ring.rings || at < ring.at)
            ring = {true, at, {}};
    }
    if (ring.rings)
        ring.reading = clock.local_time_at(ring.at);
    return ring;
}

std::wstring next_ring_text(const NextRing& ring, const LocalTime& today, const LocaleClock& locale) {
    if (!ring.rings)
        return {};
    const int64_t days_ahead = day_number(ring.reading) - day_number(today);
    const std::wstring time = time_of_day_text(locale, ring.reading);
    if (days_ahead <= 0)
        // TRANSLATORS: when an alarm rings next: "Today 07:00".
        return fill_placeholders(tr(L"Today %s"), {time});
    if (days_ahead == 1)
        return fill_placeholders(tr(L"Tomorrow %s"), {time});
    const std::wstring weekday = short_weekday_name(locale, ring.reading.day_of_week);
    if (days_ahead >= 7)
        // TRANSLATORS: a weekday a week or more ahead and a time: "Next Wed 07:00".
        return fill_placeholders(tr(L"Next %s %s"), {weekday, time});
    // TRANSLATORS: a weekday within the week and a time: "Wed 07:00".
    return fill_placeholders(tr_ctx(L"weekday and time", L"%s %s"), {weekday, time});
}
