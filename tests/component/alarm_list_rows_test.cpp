// The alarm list's columns: when each alarm rings next (on a real time zone, across midnight and
// both changes of daylight saving time), what the days column says, the order of the rows, the
// first column widths and the sort kept in settings.xml.
#include "ui/alarm_list_rows.h"

#include "alarm_fixture.h"
#include "scoped_env.h"

#include "context/app_context.h"
#include "context/app_storage.h"
#include "scheduler/next_ring.h"
#include "scheduler/scheduler.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Berlin: summer time begins on Sunday 2026-03-29 (02:00 becomes 03:00) and ends on Sunday
// 2026-10-25 (03:00 becomes 02:00 again).
class BerlinTime {
  public:
    // The tz_ member is built before this body runs, so tzset reads TZ as Europe/Berlin.
    BerlinTime() { tzset(); }
    ~BerlinTime() {
        // The ScopedEnv is dropped first, so the second tzset rereads TZ after the ScopedEnv is
        // gone.
        tz_.reset();
        tzset();
    }

  private:
    std::unique_ptr<ScopedEnv> tz_ = std::make_unique<ScopedEnv>("TZ", "Europe/Berlin");
};

// A clock in the zone at a local reading; second_pass: the second time a repeated reading shows.
RingClock berlin_clock(const LocalTime& reading, bool second_pass = false) {
    // In the repeated autumn hour, a local reading maps to its first pass. Adding 3600 real
    // seconds gives the same wall reading after the clocks go back; for example, 02:10 first pass
    // plus 3600 s reads 02:10 again.
    return {seconds_at_local_time(reading) + (second_pass ? 3600 : 0), local_time_at, seconds_at_local_time};
}

// The caller owns the alarm and must call destroy_alarm on it.
Alarm* clock_alarm(int32_t hour, int32_t minute, int32_t days, bool active = true) {
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->h_start = hour;
    alarm->m_start = minute;
    alarm->days = days;
    alarm->active = active;
    return alarm;
}

// Single-day bits as the day mask uses them. In the tests below, 0x02 is Monday, 0x3E is Monday to
// Friday, and 0x01 is no day at all.
constexpr int32_t WED = 0x08, FRI = 0x20, SAT = 0x40, SUN = 0x80;

} // namespace

TEST(NextRing, TextAndMomentOverATableOfAlarmsAndClocks) {
    BerlinTime berlin;
    // LocalTime fields are year, month, day, weekday counted from Sunday = 0, hour, minute and
    // second. December 16 is a Wednesday (3), March 28 a Saturday (6), and October 25 a Sunday
    // (0).
    const LocalTime wednesday_morning{2026, 12, 16, 3, 7, 53, 20};
    const LocalTime before_midnight{2026, 12, 16, 3, 23, 59, 30};
    const LocalTime spring_eve{2026, 3, 28, 6, 22, 0, 0};
    const LocalTime autumn_repeat{2026, 10, 25, 0, 2, 10, 0};
    struct Case {
        const char* what;
        LocalTime now;
        bool second_pass;
        int32_t hour, minute, days;
        bool active, once;
        const wchar_t* text;
        // Real seconds from now to the ring; -1 when it never rings or the text says enough.
        int64_t seconds_ahead;
    };
    // Worked seconds for some cases. Wednesday 07:53:20 to next Wednesday 07:30 is a week less 23
    // min 20 s. Saturday 22:00 to 03:00 skips 02:00 to 02:59, so it is 4 real hours, and 07:00 is
    // 8. From 02:10 on the first pass, 07:00 is 4 h 50 wall time plus the repeated hour, making 5
    // h 50.
    const Case cases[] = {
        {"later today", wednesday_morning, false, 18, 0, DAYS_ALL_WEEK, true, false, L"Today 06:00 PM", -1},
        {"today's time is past: tomorrow", wednesday_morning, false, 7, 30, 0x3E, true, false,
         L"Tomorrow 07:30 AM", -1},
        {"the current minute has rung already", wednesday_morning, false, 7, 53, DAYS_ALL_WEEK, true, false,
         L"Tomorrow 07:53 AM", -1},
        {"the weekend's first day", wednesday_morning, false, 9, 0, SAT | SUN, true, false, L"Sat 09:00 AM",
         -1},
        {"two days on", wednesday_morning, false, 7, 0, FRI, true, false, L"Fri 07:00 AM", -1},
        {"only today's weekday, time past: next week", wednesday_morning, false, 7, 30, WED, true, false,
         L"Next Wed 07:30 AM", 7 * 86400 - 23 * 60 - 20},
        {"switched off", wednesday_morning, false, 18, 0, DAYS_ALL_WEEK, false, false, L"", -1},
        {"no day chosen", wednesday_morning, false, 18, 0, 0, true, false, L"", -1},
        {"a once alarm, whatever its days, later today", wednesday_morning, false, 8, 0, SUN, true, true,
         L"Today 08:00 AM", -1},
        {"a once alarm past today's time", wednesday_morning, false, 7, 0, 0, true, true,
         L"Tomorrow 07:00 AM", -1},
        {"across midnight", before_midnight, false, 0, 0, DAYS_ALL_WEEK, true, false, L"Tomorrow 12:00 AM",
         30},
        {"midnight on one day only", before_midnight, false, 0, 0, FRI, true, false, L"Fri 12:00 AM",
         86400 + 30},
        // The clock skips 02:00-02:59: the alarm rings when it jumps to 03:00, 4 real hours on.
        {"in the skipped hour", spring_eve, false, 2, 30, DAYS_ALL_WEEK, true, false, L"Tomorrow 03:00 AM",
         4 * 3600},
        {"after the skipped hour: one real hour less", spring_eve, false, 7, 0, DAYS_ALL_WEEK, true, false,
         L"Tomorrow 07:00 AM", 8 * 3600},
        {"in the repeated hour, first time round", autumn_repeat, false, 2, 30, DAYS_ALL_WEEK, true, false,
         L"Today 02:30 AM", 20 * 60},
        {"in the repeated hour, second time round: rang already", autumn_repeat, true, 2, 30, DAYS_ALL_WEEK,
         true, false, L"Tomorrow 02:30 AM", 24 * 3600 + 20 * 60},
        {"after the repeated hour: one real hour more", autumn_repeat, false, 7, 0, DAYS_ALL_WEEK, true,
         false, L"Today 07:00 AM", 5 * 3600 + 50 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alarm* alarm = clock_alarm(c.hour, c.minute, c.days, c.active);
        alarm->once = c.once;
        const RingClock clock = berlin_clock(c.now, c.second_pass);
        const NextRing ring = next_ring_of(alarm, nullptr, clock);
        EXPECT_EQ(next_ring_text(ring, local_time_at(clock.now), LocaleClock{}), c.text);
        // An alarm rings exactly when its next-ring text is not empty.
        EXPECT_EQ(ring.rings, *c.text != L'\0');
        if (c.seconds_ahead >= 0) {
            EXPECT_EQ(ring.at - clock.now, c.seconds_ahead);
        }
        destroy_alarm(alarm);
    }
}

// A snooze replaces the scheduled ring only when it comes first. A snooze already past rings at
// now. One due tomorrow loses to today's 18:00. A countdown gets no ring and empty time and day
// texts.
TEST(NextRing, ASnoozeThatComesFirstIsTheNextRingAndACountdownNeverRings) {
    BerlinTime berlin;
    const RingClock clock = berlin_clock({2026, 12, 16, 3, 7, 53, 0});
    const LocalTime today = local_time_at(clock.now);
    Alarm* alarm = clock_alarm(18, 0, DAYS_ALL_WEEK);
    const LocalTime soon{2026, 12, 16, 3, 8, 3, 0};
    EXPECT_EQ(next_ring_text(next_ring_of(alarm, &soon, clock), today, LocaleClock{}), L"Today 08:03 AM");
    const LocalTime past{2026, 12, 16, 3, 7, 50, 0};
    EXPECT_EQ(next_ring_of(alarm, &past, clock).at, clock.now) << "a passed snooze rings at the next tick";
    const LocalTime far{2026, 12, 17, 4, 19, 0, 0};
    EXPECT_EQ(next_ring_text(next_ring_of(alarm, &far, clock), today, LocaleClock{}), L"Today 06:00 PM");
    destroy_alarm(alarm);

    Alarm* countdown = new_alarm(AlarmType::Countdown);
    countdown->active = true;
    countdown->days = DAYS_ALL_WEEK;
    countdown->h_start = 18;
    EXPECT_FALSE(next_ring_of(countdown, nullptr, clock).rings);
    EXPECT_EQ(alarm_time_text(countdown, LocaleClock{}), L"");
    EXPECT_EQ(alarm_days_text(countdown, LocaleClock{}), L"");
    destroy_alarm(countdown);
}

// Once overrides the days. Bits outside Monday to Sunday are ignored, so 0x3E with 0x01 and 0x100
// still reads Weekdays. A mask with only 0x01 reads Never.
TEST(AlarmListColumns, DaysAndTimeTexts) {
    const struct {
        int32_t days;
        bool once;
        const wchar_t* text;
    } cases[] = {{DAYS_ALL_WEEK, false, L"Every day"},
                 {0x3E, false, L"Weekdays"},
                 {SAT | SUN, false, L"Weekends"},
                 {0x02 | WED | FRI, false, L"Mon, Wed, Fri"},
                 {SUN, false, L"Sun"},
                 {0x7E, false, L"Mon, Tue, Wed, Thu, Fri, Sat"},
                 {0x01, false, L"Never"},
                 {0x3E | 0x01 | 0x100, false, L"Weekdays"},
                 {DAYS_ALL_WEEK, true, L"Once"}};
    for (const auto& c : cases) {
        Alarm* alarm = clock_alarm(6, 5, c.days);
        alarm->once = c.once;
        EXPECT_EQ(alarm_days_text(alarm, LocaleClock{}), c.text) << c.days;
        EXPECT_EQ(alarm_time_text(alarm, LocaleClock{}), L"06:05 AM");
        destroy_alarm(alarm);
    }
}

// The same columns where the locale keeps a 24-hour clock, its own day names and a week that
// starts on Sunday: no text of the list keeps the designed English form.
TEST(AlarmListColumns, TimesAndDaysFollowTheLocale) {
    LocaleClock locale;
    locale.hour_24 = true;
    locale.short_weekdays = {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"};
    locale.first_weekday = 0;
    Alarm* alarm = clock_alarm(18, 5, SUN | 0x02 | WED);
    EXPECT_EQ(alarm_time_text(alarm, locale), L"18:05");
    EXPECT_EQ(alarm_days_text(alarm, locale), L"So, Mo, Mi");
    locale.first_weekday = 1;
    EXPECT_EQ(alarm_days_text(alarm, locale), L"Mo, Mi, So");
    destroy_alarm(alarm);

    BerlinTime berlin;
    const RingClock clock = berlin_clock({2026, 12, 16, 3, 7, 53, 0}); // Wednesday
    Alarm* weekend = clock_alarm(9, 0, SAT);
    EXPECT_EQ(next_ring_text(next_ring_of(weekend, nullptr, clock), local_time_at(clock.now), locale),
              L"Sa 09:00");
    destroy_alarm(weekend);

    // The widths are measured on what the locale shows.
    const std::vector<std::wstring> times = list_column_samples(ListColumn::Time, locale);
    EXPECT_NE(std::find(times.begin(), times.end(), L"23:58"), times.end());
    const std::vector<std::wstring> rings = list_column_samples(ListColumn::NextRing, locale);
    for (const wchar_t* day : {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"})
        EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [day](const std::wstring& text) {
            return text.starts_with(std::wstring(L"Next ") + day);
        })) << "a week on, each day";
    EXPECT_NE(std::find(rings.begin(), rings.end(), L"Tomorrow 23:58"), rings.end());
    const std::vector<std::wstring> days = list_column_samples(ListColumn::Days, locale);
    EXPECT_NE(std::find(days.begin(), days.end(), L"Mo, Mi, Fr"), days.end());
}

namespace {

// Wednesday 2026-12-16, 07:53 on a clock without time zones.
const RingClock PLAIN_CLOCK{local_second_number(LocalTime{2026, 12, 16, 3, 7, 53, 0}), local_time_of_second,
                            local_second_number};

// sorted_alarm_rows yields indexes into context->alarms; they are mapped back to names here.
std::vector<std::wstring> names_in(const AppContext* context, const ListSort& sort) {
    std::vector<std::wstring> names;
    for (const int32_t index : sorted_alarm_rows(context, sort, PLAIN_CLOCK))
        names.push_back(context->alarms[static_cast<size_t>(index)]->name);
    return names;
}

} // namespace

// Next-ring order is today 12:00, today 16:00, tomorrow 07:30, Saturday, then the switched-off
// alarm, which stays last even when descending. Names sort without regard to case. Days ties keep
// insertion order, with tea, off and Lunch all being "Every day".
TEST(AlarmListOrder, SortsByEachColumnBothWaysWithAlarmsThatNeverRingLast) {
    TestContext t;
    create_scheduler_state(t.context);
    const struct {
        const wchar_t* name;
        int32_t hour, minute, days;
        bool active;
    } alarms[] = {
        {L"tea", 16, 0, DAYS_ALL_WEEK, true},  // today 16:00
        {L"Wake", 7, 30, 0x3E, true},          // tomorrow 07:30
        {L"off", 6, 0, DAYS_ALL_WEEK, false},  // never
        {L"brunch", 11, 0, SAT | SUN, true},   // Saturday
        {L"Lunch", 12, 0, DAYS_ALL_WEEK, true} // today 12:00
    };
    for (const auto& a : alarms) {
        Alarm* alarm = clock_alarm(a.hour, a.minute, a.days, a.active);
        alarm->name = a.name;
        alarm->effects->visual->image = L"";
        t.context->alarms.push_back(alarm);
    }
    using Names = std::vector<std::wstring>;
    EXPECT_EQ(names_in(t.context, {}), (Names{L"Lunch", L"tea", L"Wake", L"brunch", L"off"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::NextRing, true}),
              (Names{L"brunch", L"Wake", L"tea", L"Lunch", L"off"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::Name, false}),
              (Names{L"brunch", L"Lunch", L"off", L"tea", L"Wake"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::Name, true}),
              (Names{L"Wake", L"tea", L"off", L"Lunch", L"brunch"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::Time, false}),
              (Names{L"off", L"Wake", L"brunch", L"Lunch", L"tea"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::Days, false}),
              (Names{L"tea", L"off", L"Lunch", L"Wake", L"brunch"}));
    EXPECT_EQ(names_in(t.context, {ListColumn::Status, false}),
              (Names{L"tea", L"Wake", L"brunch", L"Lunch", L"off"}));

    // A snooze brings its alarm forward; equal keys keep the alarms' own order.
    t.context->pending_snoozes[t.context->alarms[3]->id] = LocalTime{2026, 12, 16, 3, 8, 0, 0};
    EXPECT_EQ(names_in(t.context, {}).front(), L"brunch");
    t.context->alarms[0]->h_start = 12;
    EXPECT_EQ(names_in(t.context, {}), (Names{L"brunch", L"tea", L"Lunch", L"Wake", L"off"}));
}

// A default ListSort is next ring ascending. Clicking the sorted column flips its direction;
// clicking another starts it ascending. Every column's key reads back to that column, and "Next
// Ring" is refused as a key.
TEST(AlarmListOrder, AHeaderClickReversesTheSortedColumnAndSortsAnotherAscending) {
    const ListSort start;
    EXPECT_EQ(start.column, ListColumn::NextRing);
    EXPECT_FALSE(start.descending);
    const ListSort reversed = sort_after_header_click(start, ListColumn::NextRing);
    EXPECT_TRUE(reversed.descending);
    EXPECT_FALSE(sort_after_header_click(reversed, ListColumn::NextRing).descending);
    const ListSort by_name = sort_after_header_click(reversed, ListColumn::Name);
    EXPECT_EQ(by_name.column, ListColumn::Name);
    EXPECT_FALSE(by_name.descending);
    for (int32_t i = 0; i < LIST_COLUMN_COUNT; ++i) {
        ListColumn column{};
        ASSERT_TRUE(list_column_of_key(list_column_key(static_cast<ListColumn>(i)), column));
        EXPECT_EQ(static_cast<int32_t>(column), i);
    }
    ListColumn column{};
    EXPECT_FALSE(list_column_of_key(L"Next Ring", column));
}

// The content widths sum to 540. At 800, the spare 260 all go to the name column (120 + 260 =
// 380). At exactly 540, nothing changes. At 270, every column is scaled by 270 / 540, halving
// each.
TEST(AlarmListColumns, FirstWidthsGiveTheNameColumnTheRestAndShrinkAllWhenTooNarrow) {
    const ListColumnWidths content{120, 60, 130, 140, 90}; // 540 in all
    EXPECT_EQ(default_column_widths(800, content), (ListColumnWidths{380, 60, 130, 140, 90}));
    EXPECT_EQ(default_column_widths(540, content), content);
    EXPECT_EQ(default_column_widths(270, content), (ListColumnWidths{60, 30, 65, 70, 45}));
}

// load_all runs first so the context has a settings file. With nothing stored, no widths are
// returned and the sort defaults to next ring ascending.
TEST(AlarmListColumns, SortAndWidthsKeptInSettingsWithDefaultsForAnythingUnusable) {
    TestContext t;
    load_all(t.context);
    SettingsFile* settings = t.context->settings;
    ListColumnWidths widths{};
    EXPECT_FALSE(stored_column_widths(settings, widths)) << "nothing stored: widths follow the window";
    EXPECT_EQ(stored_list_sort(settings).column, ListColumn::NextRing);

    store_list_sort(settings, {ListColumn::Days, true});
    store_column_widths(settings, {200, 70, 150, 160, 100});
    EXPECT_EQ(stored_list_sort(settings).column, ListColumn::Days);
    EXPECT_TRUE(stored_list_sort(settings).descending);
    ASSERT_TRUE(stored_column_widths(settings, widths));
    EXPECT_EQ(widths, (ListColumnWidths{200, 70, 150, 160, 100}));

    // A column name from elsewhere sorts by next ring, ascending; four widths, or one unusable,
    // fall back to widths from the window.
    set_settings_alarm_list(settings, {L"colour", true, {200, 70, 150, 160}});
    EXPECT_EQ(stored_list_sort(settings).column, ListColumn::NextRing);
    EXPECT_FALSE(stored_list_sort(settings).descending);
    EXPECT_FALSE(stored_column_widths(settings, widths));
    set_settings_alarm_list(settings, {L"name", false, {200, 0, 150, 160, 100}});
    EXPECT_FALSE(stored_column_widths(settings, widths));
}
