/*
 * Checks the alarm time editor of the clock face: how an hour and minute become shown digits and
 * an AM/PM marker, and how clicks, held buttons, arrow controls, keys and the switch change the
 * alarm's h_start and m_start. Each case builds its own alarm through clock_at, owned by AlarmPtr,
 * and where needed a TimePage pointing at it. A click is press_time_zone followed by
 * release_time_zone. A held button is press_time_zone, then repeat_time_step with later
 * millisecond times, then release_time_zone. Faces are tested at 12 hours and, with hour_24 or a
 * true argument, at 24 hours.
 */
#include "context/locale_clock.h"
#include "model/alarm.h"
#include "presentation/digit_strip.h"
#include "ui/time_page.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Lets unique_ptr free alarms with destroy_alarm, the release that goes with new_alarm, rather
// than delete.
struct AlarmDeleter {
    void operator()(Alarm* alarm) const { destroy_alarm(alarm); }
};
using AlarmPtr = std::unique_ptr<Alarm, AlarmDeleter>;

// Stores the hour and minute exactly as given, so out-of-range hours such as 24 or 99 reach the
// code under test unchanged.
AlarmPtr clock_at(int32_t hour, int32_t minute) {
    AlarmPtr alarm(new_alarm(AlarmType::Clock));
    alarm->h_start = hour;
    alarm->m_start = minute;
    return alarm;
}

using Face = std::array<int32_t, TIME_ZONE_COUNT>;

// Hour 0 shows 12 AM and 12 shows 12 PM, while 13 shows 01 PM. Out-of-range hours fall back: 24:15
// shows 00:15 AM. The hour arrow sits at the two hour digits read as one number, so 13:07 gives
// 0*10+1 = 1 and 0:05 gives 12.
TEST(TimePage, ClockFaceShowsTheTwelveHourTimeWithLeadingZeros) {
    const struct {
        int32_t hour, minute;
        Face face;
    } cases[] = {
        {0, 5, {1, 2, 0, 5, GLYPH_AM}},   {13, 7, {0, 1, 0, 7, GLYPH_PM}},  {12, 30, {1, 2, 3, 0, GLYPH_PM}},
        {11, 59, {1, 1, 5, 9, GLYPH_AM}}, {23, 0, {1, 1, 0, 0, GLYPH_PM}},  {9, 40, {0, 9, 4, 0, GLYPH_AM}},
        {22, 10, {1, 0, 1, 0, GLYPH_PM}}, {24, 15, {0, 0, 1, 5, GLYPH_AM}}, {99, 0, {0, 0, 0, 0, GLYPH_AM}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clock_face_values(c.hour, c.minute), c.face) << c.hour << ":" << c.minute;
        EXPECT_EQ(hour_arrow_position(clock_at(c.hour, c.minute).get()), c.face[0] * 10 + c.face[1]);
    }
}

// set_hour_12 keeps the half of the day. A value of 12 gives that half's first hour (0 or 12), and
// any other value gets 12 added in the afternoon. So 13 set to 7 gives 19, 12 set to 1 gives 13,
// and 3 set to 12 gives 0.
TEST(TimePage, SettingTheTwelveHourValueKeepsAmOrPm) {
    const struct {
        int32_t hour, v, result;
    } cases[] = {{0, 12, 0}, {3, 12, 0},  {12, 12, 12}, {15, 12, 12}, {12, 1, 13},
                 {0, 1, 1},  {9, 11, 11}, {23, 11, 23}, {13, 7, 19}};
    for (const auto& c : cases) {
        AlarmPtr alarm = clock_at(c.hour, 0);
        set_hour_12(alarm.get(), c.v);
        EXPECT_EQ(alarm->h_start, c.result) << c.hour << " set to " << c.v;
    }
}

// One click (press and release) on an image, from a given time.
struct ClickCase {
    // zone is a TIME_ZONE_* image index; step is +1 for the up button and -1 for down.
    int32_t hour, minute, zone, step;
    int32_t hour_after, minute_after;
    // The value press_time_zone must return: whether the click changed the alarm.
    bool changed;
};

// Either hour image steps one hour, and within a half of the day the hours run 1 to 11 and then 12
// at the top, stopping at both ends. Minute tens move by ten only while the result stays within
// 0..59, so 45 goes up to 55 but 50 stays. Minute ones move by one within 0..59.
TEST(TimePage, ClickStepsStopAtTheEndsWithoutCarryingOrChangingAmPm) {
    const ClickCase cases[] = {
        // Hour images: 11 AM up is 12 AM (midnight), which goes no further; down from 12 AM is 11 AM.
        {11, 0, TIME_ZONE_HOUR_ONES, 1, 0, 0, true},
        {0, 0, TIME_ZONE_HOUR_TENS, 1, 0, 0, false},
        {0, 0, TIME_ZONE_HOUR_ONES, -1, 11, 0, true},
        {13, 20, TIME_ZONE_HOUR_TENS, -1, 13, 20, false}, // 1 PM stays 1 PM
        {23, 20, TIME_ZONE_HOUR_ONES, 1, 12, 20, true},   // 11 PM up is 12 PM (noon)
        {12, 20, TIME_ZONE_HOUR_ONES, -1, 23, 20, true},  // 12 PM down is 11 PM
        // Minute tens.
        {7, 45, TIME_ZONE_MINUTE_TENS, 1, 7, 55, true},
        {7, 55, TIME_ZONE_MINUTE_TENS, 1, 7, 55, false},
        {7, 50, TIME_ZONE_MINUTE_TENS, 1, 7, 50, false},
        {7, 10, TIME_ZONE_MINUTE_TENS, -1, 7, 0, true},
        {7, 5, TIME_ZONE_MINUTE_TENS, -1, 7, 5, false},
        // Minute ones never carry into the tens or the hour.
        {7, 59, TIME_ZONE_MINUTE_ONES, 1, 7, 59, false},
        {7, 9, TIME_ZONE_MINUTE_ONES, 1, 7, 10, true},
        {7, 0, TIME_ZONE_MINUTE_ONES, -1, 7, 0, false},
        {7, 1, TIME_ZONE_MINUTE_ONES, -1, 7, 0, true},
        // The marker flips AM and PM with either button and leaves the digits.
        {7, 30, TIME_ZONE_MARKER, 1, 19, 30, true},
        {19, 30, TIME_ZONE_MARKER, -1, 7, 30, true},
        {0, 30, TIME_ZONE_MARKER, 1, 12, 30, true},
    };
    for (const ClickCase& c : cases) {
        AlarmPtr alarm = clock_at(c.hour, c.minute);
        // A new page for every case, so no held zone or repeat time carries over between cases.
        TimePage page;
        page.alarm = alarm.get();
        // 5000 is the press time in milliseconds, used only to time repeats, and no repeat follows
        // here.
        EXPECT_EQ(press_time_zone(&page, c.zone, c.step, 5000), c.changed)
            << c.hour << ":" << c.minute << " zone " << c.zone << " step " << c.step;
        // Ends the hold; after this page.zone is TIME_ZONE_NONE and repeats do nothing.
        release_time_zone(&page);
        EXPECT_EQ(alarm->h_start, c.hour_after) << c.hour << ":" << c.minute << " zone " << c.zone;
        EXPECT_EQ(alarm->m_start, c.minute_after) << c.hour << ":" << c.minute << " zone " << c.zone;
        // The arrow controls follow every click, so their next step starts from the shown time.
        EXPECT_EQ(minute_arrow_position(alarm.get()), c.minute_after);
        // hour_12 gives the same 1..12 value the face shows, so an hour of 0 puts the arrow at 12.
        EXPECT_EQ(hour_arrow_position(alarm.get()), hour_12(c.hour_after));
    }
}

// Where the locale keeps a 24-hour clock: four digits 00:00 to 23:59, no marker, and hours that go
// round, since there is no AM/PM to change instead.
TEST(TimePage, TwentyFourHourFaceShowsTheHourAsItIsAndItsHoursGoRound) {
    // In 24-hour mode the hour digits are the hour itself and the marker place holds GLYPH_NONE.
    const struct {
        int32_t hour, minute;
        Face face;
    } faces[] = {
        {0, 5, {0, 0, 0, 5, GLYPH_NONE}},   {13, 7, {1, 3, 0, 7, GLYPH_NONE}},
        {23, 59, {2, 3, 5, 9, GLYPH_NONE}}, {9, 40, {0, 9, 4, 0, GLYPH_NONE}},
        {24, 15, {0, 0, 1, 5, GLYPH_NONE}}, // a damaged hour shows 00
    };
    for (const auto& c : faces) {
        EXPECT_EQ(clock_face_values(c.hour, c.minute, true), c.face) << c.hour << ":" << c.minute;
        EXPECT_EQ(hour_arrow_position(clock_at(c.hour, c.minute).get(), true), c.face[0] * 10 + c.face[1]);
    }
    // The face has four images without the marker and five with it.
    EXPECT_EQ(clock_face_zone_count(true), 4);
    EXPECT_EQ(clock_face_zone_count(false), 5);

    // At 24 hours both hour images go round the day: 23 up gives 0 with the minutes kept, and 0
    // down gives 23. The 11/12/13 crossings are plain steps, and an out-of-range hour of 30 steps
    // up to 1. A marker click returns false and changes nothing, since no marker is shown.
    const ClickCase clicks[] = {
        {23, 59, TIME_ZONE_HOUR_ONES, 1, 0, 59, true},
        {0, 0, TIME_ZONE_HOUR_TENS, -1, 23, 0, true},
        {11, 0, TIME_ZONE_HOUR_ONES, 1, 12, 0, true},
        {12, 0, TIME_ZONE_HOUR_ONES, 1, 13, 0, true},
        {13, 0, TIME_ZONE_HOUR_TENS, -1, 12, 0, true},
        {30, 0, TIME_ZONE_HOUR_ONES, 1, 1, 0, true},
        {7, 59, TIME_ZONE_MINUTE_ONES, 1, 7, 59, false}, // minutes still stop at their ends
        {7, 0, TIME_ZONE_MINUTE_TENS, -1, 7, 0, false},
        {7, 30, TIME_ZONE_MARKER, 1, 7, 30, false}, // not shown
    };
    for (const ClickCase& c : clicks) {
        AlarmPtr alarm = clock_at(c.hour, c.minute);
        TimePage page;
        page.alarm = alarm.get();
        page.hour_24 = true;
        EXPECT_EQ(press_time_zone(&page, c.zone, c.step, 5000), c.changed)
            << c.hour << ":" << c.minute << " zone " << c.zone << " step " << c.step;
        release_time_zone(&page);
        EXPECT_EQ(alarm->h_start, c.hour_after) << c.hour << ":" << c.minute << " zone " << c.zone;
        EXPECT_EQ(alarm->m_start, c.minute_after) << c.hour << ":" << c.minute << " zone " << c.zone;
        // At 24 hours the hour arrow holds the hour itself, not a 12-hour value.
        EXPECT_EQ(hour_arrow_position(alarm.get(), true), c.hour_after);
    }

    // A held hour goes round the whole day and on.
    AlarmPtr alarm = clock_at(22, 0);
    TimePage page;
    page.alarm = alarm.get();
    page.hour_24 = true;
    // The press steps at once, 22 to 23, at time 0.
    press_time_zone(&page, TIME_ZONE_HOUR_ONES, 1, 0);
    // Repeats at 300, 600, ..., 7200 ms give 24 more steps: 22 + 25 = 47, which goes round to 23.
    for (uint32_t t = 300; t <= 300 * 24; t += 300)
        repeat_time_step(&page, t);
    EXPECT_EQ(alarm->h_start, 23); // 25 steps from 22

    // At 24 hours the hour arrow spans the whole day. At 12 hours it uses the
    // HOUR_ARROW_MIN..HOUR_ARROW_MAX constants.
    EXPECT_EQ(hour_arrow_range(true).min, 0);
    EXPECT_EQ(hour_arrow_range(true).max, 23);
    EXPECT_EQ(hour_arrow_range(false).min, HOUR_ARROW_MIN);
    EXPECT_EQ(hour_arrow_range(false).max, HOUR_ARROW_MAX);
    // Positions outside 0..23 clamp to the nearer end: 24 gives 23 and -1 gives 0.
    const struct { int32_t position, hour_after; } arrows[] = {{0, 0}, {23, 23}, {17, 17}, {24, 23}, {-1, 0}};
    for (const auto& c : arrows) {
        AlarmPtr moved = clock_at(9, 0);
        hour_arrow_moved(moved.get(), c.position, true);
        EXPECT_EQ(moved->h_start, c.hour_after) << c.position;
    }
}

// The focused clock face from the keyboard: the same stops as a click on the hour or minute ones.
TEST(TimePage, KeysStepTheMinuteAndTheHourWithTheStopsOfAClick) {
    // Minute keys step by one and stop at 0 and 59. Hour keys, here at 12 hours (false), keep the
    // click's stops: 11 up gives 0 (12 AM) and then stops, 13 down stays at 1 PM, and 23 up gives
    // 12.
    const struct {
        int32_t hour, minute;
        ClockFaceKey key;
        int32_t hour_after, minute_after;
        bool changed;
    } cases[] = {
        {7, 30, ClockFaceKey::MinuteUp, 7, 31, true},  {7, 30, ClockFaceKey::MinuteDown, 7, 29, true},
        {7, 59, ClockFaceKey::MinuteUp, 7, 59, false}, {7, 0, ClockFaceKey::MinuteDown, 7, 0, false},
        {7, 30, ClockFaceKey::HourUp, 8, 30, true},    {19, 30, ClockFaceKey::HourDown, 18, 30, true},
        {11, 5, ClockFaceKey::HourUp, 0, 5, true},     {0, 5, ClockFaceKey::HourUp, 0, 5, false},
        {13, 0, ClockFaceKey::HourDown, 13, 0, false}, {23, 45, ClockFaceKey::HourUp, 12, 45, true},
    };
    for (const auto& c : cases) {
        AlarmPtr alarm = clock_at(c.hour, c.minute);
        EXPECT_EQ(step_time_by_key(alarm.get(), c.key, false), c.changed) << c.hour << ":" << c.minute;
        EXPECT_EQ(alarm->h_start, c.hour_after) << c.hour << ":" << c.minute;
        EXPECT_EQ(alarm->m_start, c.minute_after) << c.hour << ":" << c.minute;
    }
    // A screen reader names the face with the time it shows, and hears the change.
    AlarmPtr alarm = clock_at(7, 30);
    // With a default LocaleClock the name is the time in the 12-hour form with a leading zero and
    // the marker. It is read again after the key changes the hour.
    EXPECT_EQ(clock_face_spoken_name(alarm.get(), LocaleClock{}), L"Alarm time 07:30 AM");
    step_time_by_key(alarm.get(), ClockFaceKey::HourDown, false);
    EXPECT_EQ(clock_face_spoken_name(alarm.get(), LocaleClock{}), L"Alarm time 06:30 AM");
}

TEST(TimePage, HeldButtonStepsAtOnceThenEveryTickFromThreeHundredMilliseconds) {
    // Press at 10000 ms steps 20 to 21 at once. A repeat at 299 ms does nothing, one at exactly
    // 300 ms steps, and the next 300 ms later steps again, giving 23.
    AlarmPtr alarm = clock_at(8, 20);
    TimePage page;
    page.alarm = alarm.get();
    ASSERT_TRUE(press_time_zone(&page, TIME_ZONE_MINUTE_ONES, 1, 10000));
    EXPECT_EQ(alarm->m_start, 21);
    EXPECT_FALSE(repeat_time_step(&page, 10299));
    EXPECT_EQ(alarm->m_start, 21);
    EXPECT_TRUE(repeat_time_step(&page, 10300));
    EXPECT_TRUE(repeat_time_step(&page, 10600));
    EXPECT_EQ(alarm->m_start, 23);

    release_time_zone(&page);
    // After release the page holds no zone, so even a repeat long after changes nothing.
    EXPECT_EQ(page.zone, TIME_ZONE_NONE);
    EXPECT_FALSE(repeat_time_step(&page, 20000));
    EXPECT_EQ(alarm->m_start, 23);
}

TEST(TimePage, RepeatMeasuresAcrossTheMillisecondClockWrapping) {
    AlarmPtr alarm = clock_at(8, 20);
    TimePage page;
    page.alarm = alarm.get();
    // The press sits 256 ms before the 32-bit millisecond counter wraps and steps the minute down
    // at once, 20 to 19. Elapsed time is taken by unsigned subtraction, so 0x30 - 0xFFFFFF00 gives
    // 304.
    press_time_zone(&page, TIME_ZONE_MINUTE_ONES, -1, 0xFFFFFF00u);
    EXPECT_FALSE(repeat_time_step(&page, 0x00000010u)); // 272 ms later
    EXPECT_TRUE(repeat_time_step(&page, 0x00000030u));  // 304 ms later
    // One step from the press and one from the repeat at 304 ms.
    EXPECT_EQ(alarm->m_start, 18);
}

TEST(TimePage, HeldHourRepeatStopsAtTwelveAndKeepsPm) {
    // From 9 PM the press and ten repeats would give eleven steps. The hour climbs to 12 PM and
    // stops there instead of going on into the morning.
    AlarmPtr alarm = clock_at(21, 0);
    TimePage page;
    page.alarm = alarm.get();
    press_time_zone(&page, TIME_ZONE_HOUR_TENS, 1, 0);
    for (uint32_t t = 300; t <= 3000; t += 300)
        repeat_time_step(&page, t);
    EXPECT_EQ(alarm->h_start, 12);
}

TEST(TimePage, PressOutsideTheImagesRecordsNothing) {
    AlarmPtr alarm = clock_at(8, 20);
    TimePage page;
    page.alarm = alarm.get();
    // TIME_ZONE_NONE and TIME_ZONE_COUNT are outside the image indices: the press is refused, no
    // zone is recorded, and a later repeat has nothing to step.
    EXPECT_FALSE(press_time_zone(&page, TIME_ZONE_NONE, 1, 100));
    EXPECT_FALSE(press_time_zone(&page, TIME_ZONE_COUNT, 1, 100));
    EXPECT_EQ(page.zone, TIME_ZONE_NONE);
    EXPECT_FALSE(repeat_time_step(&page, 1000));
    EXPECT_EQ(alarm->h_start, 8);
    EXPECT_EQ(alarm->m_start, 20);
}

TEST(TimePage, ArrowControlsClampToTheirRangesAndNeverChangeAmPm) {
    const struct {
        int32_t hour, position, hour_after;
    } hours[] = {{13, 0, 13}, {13, 13, 12}, {1, 12, 0}, {12, 1, 13}, {9, 5, 5}, {21, -4, 13}};
    for (const auto& c : hours) {
        AlarmPtr alarm = clock_at(c.hour, 0);
        hour_arrow_moved(alarm.get(), c.position);
        EXPECT_EQ(alarm->h_start, c.hour_after) << c.hour << " moved to " << c.position;
    }
    const struct {
        int32_t position, minute_after;
    } minutes[] = {{-1, 0}, {0, 0}, {37, 37}, {59, 59}, {60, 59}};
    for (const auto& c : minutes) {
        AlarmPtr alarm = clock_at(14, 30);
        minute_arrow_moved(alarm.get(), c.position);
        EXPECT_EQ(alarm->m_start, c.minute_after) << c.position;
        EXPECT_EQ(alarm->h_start, 14);
    }
}

TEST(TimePage, SwitchFlipsAmAndPmAndKeepsTheDigits) {
    // Flipping adds or takes away 12, so the four digits stay as they were and only the marker
    // changes.
    const std::pair<int32_t, int32_t> cases[] = {{0, 12}, {12, 0}, {7, 19}, {19, 7}, {11, 23}, {23, 11}};
    for (const auto& [before, after] : cases) {
        AlarmPtr alarm = clock_at(before, 45);
        const Face face = clock_face_values(before, 45);
        flip_am_pm(alarm.get());
        EXPECT_EQ(alarm->h_start, after);
        const Face flipped = clock_face_values(after, 45);
        EXPECT_EQ((std::array{flipped[0], flipped[1], flipped[2], flipped[3]}),
                  (std::array{face[0], face[1], face[2], face[3]}));
        EXPECT_NE(flipped[4], face[4]);
    }
}

// Weekday index 0 (Monday) is bit value 2, and each next day doubles it, up to Sunday at 128.
TEST(TimePage, WeekdaysAreBitsOneToSevenMondayFirst) {
    AlarmPtr alarm = clock_at(7, 0);
    alarm->days = DAYS_ALL_WEEK;
    set_weekday(alarm.get(), 6, false);
    EXPECT_EQ(alarm->days, 0x7E); // Sunday's 128 cleared, the other days kept
    set_weekday(alarm.get(), 5, false);
    // Saturday's 64 cleared as well.
    EXPECT_EQ(alarm->days, 0x3E);
    EXPECT_FALSE(weekday_checked(alarm.get(), 5));
    EXPECT_TRUE(weekday_checked(alarm.get(), 0));

    alarm->days = 0;
    const int32_t values[] = {2, 4, 8, 16, 32, 64, 128};
    for (int32_t i = 0; i < 7; ++i) {
        set_weekday(alarm.get(), i, true);
        EXPECT_EQ(alarm->days & values[i], values[i]);
        // Days are set one by one from Monday, so exactly the indices up to i read as checked.
        for (int32_t j = 0; j < 7; ++j)
            EXPECT_EQ(weekday_checked(alarm.get(), j), j <= i) << i << " " << j;
    }
    // Setting all seven days leaves bit 0 clear.
    EXPECT_EQ(alarm->days & 1, 0);
    // Bit 0 means nothing and is not a day.
    alarm->days = 1;
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_FALSE(weekday_checked(alarm.get(), i));
}

// Name edits keep at most 256 characters and description edits at most 512, cutting longer input.
// Accented text and an empty description are kept as given.
TEST(TimePage, NameAndDescriptionKeepWhatTheirEditsHoldUpToTheLimits) {
    AlarmPtr alarm = clock_at(7, 0);
    set_alarm_name(alarm.get(), std::wstring(300, L'n'));
    EXPECT_EQ(alarm->name.size(), 256u);
    set_alarm_description(alarm.get(), std::wstring(600, L'd'));
    EXPECT_EQ(alarm->desc.size(), 512u);
    set_alarm_name(alarm.get(), L"Früh aufstehen");
    EXPECT_EQ(alarm->name, L"Früh aufstehen");
    set_alarm_description(alarm.get(), L"");
    EXPECT_EQ(alarm->desc, L"");
}

} // namespace
