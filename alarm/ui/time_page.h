// The time page's arithmetic: the working copy's 24-hour start time shown and edited on a clock
// face of four digits and an AM/PM marker in 12-hour form, or, where the locale keeps a 24-hour
// clock, of four digits 00:00 to 23:59 without the marker; the weekday bits, name and description.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct LocaleClock;

struct Alarm;

// The clock face's images, left to right; a press on one of them steps that part of the time.
constexpr int32_t TIME_ZONE_NONE = -1;
constexpr int32_t TIME_ZONE_HOUR_TENS = 0;
constexpr int32_t TIME_ZONE_HOUR_ONES = 1;
constexpr int32_t TIME_ZONE_MINUTE_TENS = 2;
constexpr int32_t TIME_ZONE_MINUTE_ONES = 3;
constexpr int32_t TIME_ZONE_MARKER = 4;
constexpr int32_t TIME_ZONE_COUNT = 5;

constexpr uint32_t TIME_REPEAT_MS = 300;

// The two arrow controls under the hour and the minute digits. On a 24-hour face the hour arrow
// runs from 0 to 23 (hour_arrow_range).
constexpr int32_t HOUR_ARROW_MIN = 1;
constexpr int32_t HOUR_ARROW_MAX = 12;
constexpr int32_t MINUTE_ARROW_MIN = 0;
constexpr int32_t MINUTE_ARROW_MAX = 59;

// The edits' placeholders: shown while they are empty, never stored.
std::wstring alarm_name_hint();
std::wstring alarm_description_hint();

// Characters the name and description edits accept.
constexpr int32_t ALARM_NAME_LIMIT = 256;
constexpr int32_t ALARM_DESCRIPTION_LIMIT = 512;

struct TimePage {
    Alarm* alarm = nullptr; // the working copy
    bool hour_24 = false;   // the face shows 00-23 and no marker (LocaleClock::hour_24)
    int32_t zone = TIME_ZONE_NONE;
    int32_t step = 0; // +1 left button, -1 right button
    uint32_t press_time = 0;
};

// 12 for midnight, 1..12 otherwise; an hour outside 0..23 (a damaged store) shows as 0.
int32_t hour_12(int32_t h_start);
bool is_pm(int32_t h_start);
// The values drawn into the five images: hour tens (1 or 0), hour ones, minute tens, minute ones,
// GLYPH_AM or GLYPH_PM. On a 24-hour face: the hour's two digits 00 to 23, the minute's, and
// GLYPH_NONE for the marker, which is not shown.
std::array<int32_t, TIME_ZONE_COUNT> clock_face_values(int32_t h_start, int32_t m_start,
                                                       bool hour_24 = false);
// The face's parts, left to right: the marker only on the 12-hour face.
int32_t clock_face_zone_count(bool hour_24);

// v from 1 to 12, keeping AM or PM.
void set_hour_12(Alarm* alarm, int32_t v);
// "Switch" and the AM/PM image.
void flip_am_pm(Alarm* alarm);

// A button went down on an image: record it and step once. True when the time changed.
bool press_time_zone(TimePage* page, int32_t zone, int32_t step, uint32_t now);
// Any button went up on the page.
void release_time_zone(TimePage* page);
// The repeat timer ticked: a held image steps again once 300 ms have passed since the press.
bool repeat_time_step(TimePage* page, uint32_t now);
// One step of the held image. Hours stop at 1 and 12 and keep AM or PM; on a 24-hour face they
// go round, 23 to 00 and 00 to 23, as there is no marker to change. Minutes stop at their ends and
// never carry. True when the time changed.
bool step_zone(TimePage* page);

// The hour arrow's range: 1 to 12, or 0 to 23 on a 24-hour face.
struct HourArrowRange {
    int32_t min = HOUR_ARROW_MIN, max = HOUR_ARROW_MAX;
};
HourArrowRange hour_arrow_range(bool hour_24);

// Keys on the focused clock face: Up and Down step the minute, Page Up and Page Down the hour,
// with the stops of a click on those digits (the hour goes round on a 24-hour face). True when
// the time changed.
enum class ClockFaceKey { MinuteUp, MinuteDown, HourUp, HourDown };
bool step_time_by_key(Alarm* alarm, ClockFaceKey key, bool hour_24);
// What a screen reader says for the clock face: its time ("Alarm time 19:45"), and how the keys
// change it.
std::wstring clock_face_spoken_name(const Alarm* alarm, const LocaleClock& locale);
std::wstring clock_face_key_help();

// An arrow control's proposed position, clamped into its range, applied to the working copy.
void hour_arrow_moved(Alarm* alarm, int32_t position, bool hour_24 = false);
void minute_arrow_moved(Alarm* alarm, int32_t position);
// The positions the arrow controls show for the working copy.
int32_t hour_arrow_position(const Alarm* alarm, bool hour_24 = false);
int32_t minute_arrow_position(const Alarm* alarm);

// Weekday index 0 Monday .. 6 Sunday, stored as bit index + 1 of days.
bool weekday_checked(const Alarm* alarm, int32_t index);
void set_weekday(Alarm* alarm, int32_t index, bool checked);
// The Days box's "Once": the alarm rings the next time its hour and minute come round and then
// switches itself off. The weekday boxes keep their ticks but count only while it is off.
void set_once(Alarm* alarm, bool once);
bool weekdays_apply(const Alarm* alarm);

// The check box under the clock and the days: whether the alarm rings until the user answers it
// (ring_until_answered) rather than for its effects' fixed length.
std::wstring ring_until_answered_caption();
bool ring_until_answered_checked(const Alarm* alarm);
void set_ring_until_answered(Alarm* alarm, bool checked);

// The edits' texts, cut to their limits.
void set_alarm_name(Alarm* alarm, const std::wstring& text);
void set_alarm_description(Alarm* alarm, const std::wstring& text);
