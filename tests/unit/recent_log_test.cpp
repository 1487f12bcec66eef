/*
 * Tests the recent log: the fixed 12-hour text stored for each finish, and how that text is shown
 * in a locale's forms. It also tests the log itself, which copies an alarm's texts into an entry,
 * keeps the newest sixty-four oldest first, and ignores out-of-range indexes on removal and
 * lookup.
 */
#include "scheduler/recent_log.h"

#include <gtest/gtest.h>

namespace {

// Leaves the weekday unset, since the stored text holds only the date and time.
LocalTime at(int year, int month, int day, int hour, int minute) {
    LocalTime t;
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute;
    return t;
}

TEST(RecentLog, TimeTextIsTwelveHourWithLeadingZeros) {
    // Hour 0 becomes 12 AM, hour 12 stays 12 PM and hour 13 becomes 01 PM. Month, day, hour and
    // minute are all padded to two digits.
    const std::pair<LocalTime, std::wstring> cases[] = {{at(2013, 3, 7, 21, 5), L"03/07/2013 09:05 PM"},
                                                        {at(2027, 1, 1, 0, 7), L"01/01/2027 12:07 AM"},
                                                        {at(2026, 12, 16, 12, 0), L"12/16/2026 12:00 PM"},
                                                        {at(2026, 10, 31, 11, 59), L"10/31/2026 11:59 AM"},
                                                        {at(2026, 6, 9, 13, 30), L"06/09/2026 01:30 PM"}};
    for (const auto& [time, text] : cases)
        EXPECT_EQ(history_time_text(time), text);
}

// history.xml keeps the finish in one fixed form whatever the locale; the window shows it in the
// locale's, and a text it cannot read (a hand-edited file) as it is.
TEST(RecentLog, TheStoredTimeIsShownAsTheLocaleWritesIt) {
    LocaleClock german;
    german.hour_24 = true;
    german.date_pattern = L"%a %d.%m.%Y";
    // Sunday first, as weekday numbers run, so Do is index 4.
    german.short_weekdays = {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"};
    const struct {
        const wchar_t* stored;
        const wchar_t* designed;
        const wchar_t* shown;
    } cases[] = {
        {L"03/07/2013 09:05 PM", L"03/07/2013 09:05 PM", L"Do 07.03.2013 21:05"},
        {L"01/01/2027 12:07 AM", L"01/01/2027 12:07 AM", L"Fr 01.01.2027 00:07"},
        {L"12/16/2026 12:00 PM", L"12/16/2026 12:00 PM", L"Mi 16.12.2026 12:00"},
        {L"02/29/2028 11:59 AM", L"02/29/2028 11:59 AM", L"Di 29.02.2028 11:59"},
        {L"02/31/2026 07:00 AM", L"02/31/2026 07:00 AM", L"02/31/2026 07:00 AM"}, // no such day
        {L"12/16/2026 13:00 PM", L"12/16/2026 13:00 PM", L"12/16/2026 13:00 PM"},
        {L"12/16/2026 07:00", L"12/16/2026 07:00", L"12/16/2026 07:00"},
        {L"12/16/2026 07:00 AM trailing", L"12/16/2026 07:00 AM trailing", L"12/16/2026 07:00 AM trailing"},
        {L"yesterday", L"yesterday", L"yesterday"},
        {L"", L"", L""},
    };
    // The shown text is parsed back from the stored one, with the weekday worked out from the
    // date; 07.03.2013 is a Thursday, so Do. A day that does not exist, hour 13 with PM, a missing
    // marker, trailing words or any other text are shown as stored.
    for (const auto& c : cases) {
        HistoryEntry entry;
        entry.time_text = c.stored;
        // With the default record the shown text equals the stored one, since both are the
        // designed form.
        EXPECT_EQ(history_time_shown(entry, LocaleClock{}), c.designed);
        EXPECT_EQ(history_time_shown(entry, german), c.shown);
    }
}

TEST(RecentLog, EntryCopiesTheAlarmSoItOutlivesIt) {
    RecentLog* log = create_recent_log();
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->name = L"Tee";
    alarm->desc = L"Grüner Tee";
    alarm->error_text = L"Failed: Unable to load audio file.";
    // add_entry copies the alarm's texts at once, so they survive destroy_alarm below.
    add_entry(log, alarm, at(2026, 12, 16, 7, 30));
    const int32_t id = alarm->id;
    destroy_alarm(alarm);

    const HistoryEntry* entry = entry_at(log, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->alarm_id, id);
    EXPECT_EQ(entry->name, L"Tee");
    EXPECT_EQ(entry->description, L"Grüner Tee");
    EXPECT_EQ(entry->error_text, L"Failed: Unable to load audio file.");
    // The finish is stored in the fixed form, whatever the locale.
    EXPECT_EQ(entry->time_text, L"12/16/2026 07:30 AM");
    destroy_recent_log(log);
    // destroy_recent_log sets the caller's pointer to null, which is why log can be checked
    // afterwards.
    EXPECT_EQ(log, nullptr);
}

TEST(RecentLog, KeepsTheNewestSixtyFour) {
    RecentLog* log = create_recent_log();
    Alarm* alarm = new_alarm(AlarmType::Clock);
    // Sixty-five entries into a log of sixty-four drop the first, "1". That leaves "2" at index 0
    // and the newest at index 63.
    for (int i = 1; i <= 65; ++i) {
        alarm->name = std::to_wstring(i);
        add_entry(log, alarm, at(2026, 1, 1, 0, 0));
    }
    ASSERT_EQ(recent_log_size(log), 64);
    EXPECT_EQ(entry_at(log, 0)->name, L"2");
    EXPECT_EQ(entry_at(log, 63)->name, L"65");
    destroy_alarm(alarm);
    destroy_recent_log(log);
}

TEST(RecentLog, RemoveAndLookUpIgnoreIndexesOutsideTheLog) {
    RecentLog* log = create_recent_log();
    Alarm* alarm = new_alarm(AlarmType::Clock);
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
        alarm->name = name;
        add_entry(log, alarm, at(2026, 1, 1, 0, 0));
    }
    // -1 and the size, 3, lie just outside each end.
    for (int32_t outside : {-1, 3})
        remove_entry(log, outside);
    EXPECT_EQ(recent_log_size(log), 3);
    EXPECT_EQ(entry_at(log, -1), nullptr);
    EXPECT_EQ(entry_at(log, 3), nullptr);
    // Removing "b" at index 1 moves "c" down into its place.
    remove_entry(log, 1);
    ASSERT_EQ(recent_log_size(log), 2);
    EXPECT_EQ(entry_at(log, 1)->name, L"c");
    clear_log(log);
    EXPECT_EQ(recent_log_size(log), 0);
    destroy_alarm(alarm);
    destroy_recent_log(log);
}

} // namespace
