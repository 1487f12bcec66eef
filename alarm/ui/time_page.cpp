// The working copy keeps its start as h_start 0..23 and m_start 0..59; the time page shows and
// edits it as a 12-hour clock, or as the 24-hour clock where the locale keeps one. Clicking an image steps
// it: left up, right down, held buttons repeat. Steps stop at the ends instead of wrapping or carrying, so a
// click never changes a part of the time the user did not click.
#include "ui/time_page.h"

#include "context/locale_clock.h"
#include "model/alarm.h"
#include "presentation/digit_strip.h"
#include "ui/alarm_editor_fields.h"

#include "engine/ui_text.h"

#include <algorithm>

int32_t hour_12(int32_t h_start) {
    if (h_start < 0 || h_start > 23)
        return 0;
    if (h_start == 0)
        return 12;
    return h_start > 12 ? h_start - 12 : h_start;
}

bool is_pm(int32_t h_start) {
    return h_start > 11 && h_start <= 23;
}

namespace {

// The hour on a 24-hour face; one outside the day (a damaged store) shows as 00, as on the
// 12-hour face.
int32_t hour_24_shown(int32_t h_start) {
    return h_start >= 0 && h_start <= 23 ? h_start : 0;
}

} // namespace

std::array<int32_t, TIME_ZONE_COUNT> clock_face_values(int32_t h_start, int32_t m_start, bool hour_24) {
    if (hour_24) {
        const int32_t h = hour_24_shown(h_start);
        return {h / 10, h % 10, (m_start / 10) % 10, m_start % 10, GLYPH_NONE};
    }
    const int32_t h = hour_12(h_start);
    return {h >= 10 ? 1 : 0, h % 10, (m_start / 10) % 10, m_start % 10, is_pm(h_start) ? GLYPH_PM : GLYPH_AM};
}

int32_t clock_face_zone_count(bool hour_24) {
    return hour_24 ? TIME_ZONE_MARKER : TIME_ZONE_COUNT;
}

void set_hour_12(Alarm* alarm, int32_t v) {
    const bool pm = is_pm(alarm->h_start);
    if (v == 12)
        alarm->h_start = pm ? 12 : 0;
    else
        alarm->h_start = pm ? v + 12 : v;
}

void flip_am_pm(Alarm* alarm) {
    // An hour outside the day (damaged store) comes back into it here.
    alarm->h_start = ((alarm->h_start + 12) % 24 + 24) % 24;
}

bool press_time_zone(TimePage* page, int32_t zone, int32_t step, uint32_t now) {
    if (zone < 0 || zone >= TIME_ZONE_COUNT)
        return false;
    page->zone = zone;
    page->step = step;
    page->press_time = now;
    return step_zone(page);
}

void release_time_zone(TimePage* page) {
    page->zone = TIME_ZONE_NONE;
    page->step = 0;
    page->press_time = 0;
}

bool repeat_time_step(TimePage* page, uint32_t now) {
    if (page->zone == TIME_ZONE_NONE || now - page->press_time < TIME_REPEAT_MS)
        return false;
    return step_zone(page);
}

bool step_zone(TimePage* page) {
    Alarm* alarm = page->alarm;
    const int32_t step = page->step;
    const int32_t h = hour_12(alarm->h_start);
    const int32_t m = alarm->m_start;
    switch (page->zone) {
    case TIME_ZONE_HOUR_TENS:
    case TIME_ZONE_HOUR_ONES:
        if (page->hour_24) {
            if (step != 1 && step != -1)
                return false;
            alarm->h_start = (hour_24_shown(alarm->h_start) + step + 24) % 24;
            return true;
        }
        if ((step == 1 && h < 12) || (step == -1 && h > 1)) {
            set_hour_12(alarm, h + step);
            return true;
        }
        return false;
    case TIME_ZONE_MINUTE_TENS:
        if ((step == 1 && m < 50) || (step == -1 && m >= 10)) {
            alarm->m_start = m + 10 * step;
            return true;
        }
        return false;
    case TIME_ZONE_MINUTE_ONES:
        if ((step == 1 && m < 59) || (step == -1 && m > 0)) {
            alarm->m_start = m + step;
            return true;
        }
        return false;
    case TIME_ZONE_MARKER:
        if (page->hour_24)
            return false; // not shown
        flip_am_pm(alarm);
        return true;
    default:
        return false;
    }
}

HourArrowRange hour_arrow_range(bool hour_24) {
    return hour_24 ? HourArrowRange{0, 23} : HourArrowRange{};
}

bool step_time_by_key(Alarm* alarm, ClockFaceKey key, bool hour_24) {
    TimePage page;
    page.alarm = alarm;
    page.hour_24 = hour_24;
    const bool hour = key == ClockFaceKey::HourUp || key == ClockFaceKey::HourDown;
    page.zone = hour ? TIME_ZONE_HOUR_ONES : TIME_ZONE_MINUTE_ONES;
    page.step = key == ClockFaceKey::HourUp || key == ClockFaceKey::MinuteUp ? 1 : -1;
    return step_zone(&page);
}

std::wstring clock_face_spoken_name(const Alarm* alarm, const LocaleClock& locale) {
    // TRANSLATORS: the clock face as a screen reader names it; %s is the time ("Alarm time 19:45").
    return fill_placeholders(tr(L"Alarm time %s"),
                             {time_of_day_text(locale, alarm->h_start, alarm->m_start)});
}

std::wstring clock_face_key_help() {
    return tr(L"Up and Down change the minute, Page Up and Page Down the hour");
}

void hour_arrow_moved(Alarm* alarm, int32_t position, bool hour_24) {
    if (hour_24) {
        alarm->h_start = std::clamp(position, 0, 23);
        return;
    }
    set_hour_12(alarm, std::clamp(position, HOUR_ARROW_MIN, HOUR_ARROW_MAX));
}

void minute_arrow_moved(Alarm* alarm, int32_t position) {
    alarm->m_start = std::clamp(position, MINUTE_ARROW_MIN, MINUTE_ARROW_MAX);
}

int32_t hour_arrow_position(const Alarm* alarm, bool hour_24) {
    return hour_24 ? hour_24_shown(alarm->h_start) : hour_12(alarm->h_start);
}

int32_t minute_arrow_position(const Alarm* alarm) {
    return alarm->m_start;
}

bool weekday_checked(const Alarm* alarm, int32_t index) {
    return index >= 0 && index < 7 && (alarm->days & (DAY_MONDAY << index)) != 0;
}

bool ring_until_answered_checked(const Alarm* alarm) {
    return alarm != nullptr && alarm->ring_until_answered;
}

void set_ring_until_answered(Alarm* alarm, bool checked) {
    if (alarm != nullptr)
        alarm->ring_until_answered = checked;
}

void set_weekday(Alarm* alarm, int32_t index, bool checked) {
    if (index < 0 || index >= 7)
        return;
    if (checked)
        alarm->days |= DAY_MONDAY << index;
    else
        alarm->days &= ~(DAY_MONDAY << index);
}

std::wstring alarm_name_hint() {
    // TRANSLATORS: the name field's placeholder while it is empty.
    return tr_ctx(L"name of an alarm", L"Alarm");
}

std::wstring alarm_description_hint() {
    return tr(L"Description...");
}

std::wstring ring_until_answered_caption() {
    return tr(L"Ring until I end or snooze it");
}

void set_once(Alarm* alarm, bool once) {
    alarm->once = once;
}

bool weekdays_apply(const Alarm* alarm) {
    return !alarm->once;
}

void set_alarm_name(Alarm* alarm, const std::wstring& text) {
    alarm->name = text.substr(0, ALARM_NAME_LIMIT);
}

void set_alarm_description(Alarm* alarm, const std::wstring& text) {
    alarm->desc = text.substr(0, ALARM_DESCRIPTION_LIMIT);
}
