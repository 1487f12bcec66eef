/*
 * Tests the history window's helpers that do not draw. The list and button layout and each row's
 * geometry come from pixel sizes, row texts and the spoken text come from a HistoryEntry, and row
 * looks and button enabling come from an index and the selection. The remove, clear, refill and
 * reveal commands change a RecentLog and return the selection to use next. LogFixture builds a
 * context in which log entry i and alarms[i] come from the same alarm, and it destroys both the
 * alarms and the log.
 */
#include "ui/history_window.h"

#include "context/app_context.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A log of entries named by the given texts, each from its own alarm, kept in a context.
struct LogFixture {
    AppContext context;
    std::vector<int32_t> ids;

    explicit LogFixture(std::initializer_list<const wchar_t*> names) {
        context.recent_log = create_recent_log();
        // One entry for each name, in order, each with a default LocalTime, so entry indices match
        // indices into context.alarms.
        for (const wchar_t* name : names) {
            Alarm* alarm = new_alarm(AlarmType::Clock);
            alarm->name = name;
            add_entry(context.recent_log, alarm, LocalTime{});
            ids.push_back(alarm->id);
            context.alarms.push_back(alarm);
        }
    }
    ~LogFixture() {
        // Destroys every alarm still listed, then the log; a test that destroys an alarm itself
        // must also take it out of the list.
        for (Alarm*& alarm : context.alarms)
            destroy_alarm(alarm);
        destroy_recent_log(context.recent_log);
    }
    // Dereferences the entry without checking it, so callers pass only indices the log holds.
    std::wstring name_at(int32_t index) const { return entry_at(context.recent_log, index)->name; }
};

TEST(HistoryLayout, PlacesListButtonsAndColumnFromTheClientSize) {
    // Client area 400 × 600 with 110 × 30 buttons. The list spans the full width and 600 - 30 - 8
    // = 562 in height; the clear button sits 4 in from the left and the bottom, and the remove
    // button starts at 110 + 8 = 118 on the same row.
    const HistoryLayout layout = layout_history(400, 600, 110, 30);
    EXPECT_EQ(layout.list.x, 0);
    EXPECT_EQ(layout.list.y, 0);
    EXPECT_EQ(layout.list.width, 400);
    EXPECT_EQ(layout.list.height, 600 - 30 - 8);
    EXPECT_EQ(layout.clear_button.x, 4);
    EXPECT_EQ(layout.clear_button.y, 600 - 30 - 4);
    EXPECT_EQ(layout.remove_button.x, 110 + 8);
    EXPECT_EQ(layout.remove_button.y, layout.clear_button.y);
    EXPECT_EQ(layout.remove_button.width, 110);
    EXPECT_EQ(layout.remove_button.height, 30);
    EXPECT_EQ(layout.column_width, 383);
}

TEST(HistoryLayout, ColumnWidthTruncatesTheSinglePrecisionProduct) {
    // Truncated, not rounded: 400 gives 383, 25 gives 23, and 0 stays 0.
    const std::pair<int32_t, int32_t> cases[] = {{400, 383}, {1000, 959}, {300, 287}, {25, 23}, {0, 0}};
    for (const auto& [client, column] : cases)
        EXPECT_EQ(history_column_width(client), column) << client;
}

TEST(HistoryLayout, WindowCannotShrinkBelowThreeHundredEitherWay) {
    const ScreenSize minimum = history_minimum_window_size();
    EXPECT_EQ(minimum.width, 300);
    EXPECT_EQ(minimum.height, 300);
}

TEST(HistoryRow, HeightAddsTenPixelsAroundEachLine) {
    // Two lines of 16 and 13 pixels plus ten above and below each: 16 + 13 + 2 × 10 = 49.
    EXPECT_EQ(history_row_height(16, 13), 49);
}

TEST(HistoryRow, FirstLineIsNameAndFinishTimeAndSaysWhenTheRunWasSnoozed) {
    HistoryEntry entry;
    entry.name = L"Wake up";
    entry.time_text = L"03/07/2013 09:05 PM";
    // time_text is put in the brackets exactly as stored.
    EXPECT_EQ(history_first_line(entry, LocaleClock{}), L"Wake up (03/07/2013 09:05 PM)");
    entry.snoozed = true;
    EXPECT_EQ(history_first_line(entry, LocaleClock{}), L"Wake up (03/07/2013 09:05 PM, snoozed)");
}

TEST(HistoryRow, FirstLineSaysWhenTheRunRangUnanswered) {
    // Snoozed comes before unanswered in the brackets, joined by ", ", and with neither there is
    // only the time.
    const struct {
        bool snoozed, unanswered;
        const wchar_t* line;
    } cases[] = {{false, true, L"Wake up (03/07/2013 09:05 PM, unanswered)"},
                 {true, true, L"Wake up (03/07/2013 09:05 PM, snoozed, unanswered)"},
                 {false, false, L"Wake up (03/07/2013 09:05 PM)"}};
    for (const auto& c : cases) {
        HistoryEntry entry;
        entry.name = L"Wake up";
        entry.time_text = L"03/07/2013 09:05 PM";
        entry.snoozed = c.snoozed;
        entry.unanswered = c.unanswered;
        EXPECT_EQ(history_first_line(entry, LocaleClock{}), c.line);
    }
}

TEST(HistoryRow, SecondLineShowsTheFailureInRedOtherwiseTheDescription) {
    HistoryEntry ran;
    ran.description = L"Tea is ready";
    // With no error_text, the description is shown and error stays false.
    const HistorySecondLine normal = history_second_line(ran);
    EXPECT_EQ(normal.text, L"Tea is ready");
    EXPECT_FALSE(normal.error);

    HistoryEntry failed = ran;
    failed.error_text = L"Failed: Unable to load source image.";
    // error_text takes the place of the description even though the description is set.
    const HistorySecondLine error = history_second_line(failed);
    EXPECT_EQ(error.text, L"Failed: Unable to load source image.");
    EXPECT_TRUE(error.error);
}

TEST(HistoryRow, AScreenReaderHearsBothLines) {
    HistoryEntry entry;
    entry.name = L"Wake up";
    entry.time_text = L"03/07/2013 09:05 PM";
    // With no second line, only the first is spoken; otherwise ", " and the second line follow,
    // with the error text taking the place of the description.
    EXPECT_EQ(history_row_spoken_text(entry, LocaleClock{}), L"Wake up (03/07/2013 09:05 PM)")
        << "no second line";
    entry.description = L"Tea is ready";
    EXPECT_EQ(history_row_spoken_text(entry, LocaleClock{}), L"Wake up (03/07/2013 09:05 PM), Tea is ready");
    entry.error_text = L"Failed: Unable to load source image.";
    EXPECT_EQ(history_row_spoken_text(entry, LocaleClock{}),
              L"Wake up (03/07/2013 09:05 PM), Failed: Unable to load source image.");
}

TEST(HistoryRow, RowsAlternateAndSelectionWins) {
    // Even and odd looks follow the index, and a selected row is Selected whatever its index.
    EXPECT_EQ(history_row_look(0, false), HistoryRowLook::Even);
    EXPECT_EQ(history_row_look(1, false), HistoryRowLook::Odd);
    EXPECT_EQ(history_row_look(4, false), HistoryRowLook::Even);
    EXPECT_EQ(history_row_look(1, true), HistoryRowLook::Selected);
}

TEST(HistoryRow, PartsSitInTheColumnAndTheSecondLineBelowTheFirst) {
    // The row starts at y 98 and is 49 high, the column is 383 wide and the first line is 19 high.
    // The icon and first line start at y 106, 8 below the row's top; the first line runs from x 32
    // to 383 and down to 147, the row's bottom, and the second line starts 1 further right at y
    // 106 + 19 + 4 = 129.
    const HistoryRowGeometry g = history_row_geometry(PixelRect{0, 98, 400, 49}, 383, 19);
    EXPECT_EQ(g.icon.x, 8);
    EXPECT_EQ(g.icon.y, 106);
    EXPECT_EQ(g.first_line.x, 32);
    EXPECT_EQ(g.first_line.y, 106);
    EXPECT_EQ(g.first_line.x + g.first_line.width, 383);
    EXPECT_EQ(g.first_line.y + g.first_line.height, 147);
    EXPECT_EQ(g.second_line.x, 33);
    EXPECT_EQ(g.second_line.y, 106 + 19 + 4);
    EXPECT_EQ(g.second_line.width, g.first_line.width);
}

TEST(HistoryButtons, ClearNeedsEntriesAndRemoveNeedsASelectedRow) {
    // Clear needs at least one entry, and remove needs a selection from 0 to size - 1, so with two
    // entries -1 and 2 leave remove off.
    LogFixture empty({});
    LogFixture two({L"a", L"b"});
    struct Case {
        const RecentLog* log;
        int32_t selected;
        bool clear, remove;
    } cases[] = {{empty.context.recent_log, -1, false, false},
                 {two.context.recent_log, -1, true, false},
                 {two.context.recent_log, 1, true, true},
                 {two.context.recent_log, 2, true, false}};
    for (const Case& c : cases) {
        const HistoryButtons buttons = history_buttons(c.log, c.selected);
        EXPECT_EQ(buttons.clear, c.clear) << c.selected;
        EXPECT_EQ(buttons.remove, c.remove) << c.selected;
    }
}

TEST(HistoryCommands, RemovingTheMiddleEntrySelectsTheOneThatMovedUp) {
    LogFixture log({L"a", L"b", L"c"});
    // After index 1 is removed, c moves up into index 1, so that index is returned as the new
    // selection.
    EXPECT_EQ(history_remove_selected(log.context.recent_log, 1), 1);
    ASSERT_EQ(recent_log_size(log.context.recent_log), 2);
    EXPECT_EQ(log.name_at(0), L"a");
    EXPECT_EQ(log.name_at(1), L"c");
}

TEST(HistoryCommands, RemovingTheLastEntryLeavesNothingSelected) {
    LogFixture log({L"a", L"b"});
    // After the last index is removed, the selection does not move back to the previous entry; -1
    // is returned.
    EXPECT_EQ(history_remove_selected(log.context.recent_log, 1), -1);
    ASSERT_EQ(recent_log_size(log.context.recent_log), 1);
    EXPECT_EQ(log.name_at(0), L"a");
}

TEST(HistoryCommands, RemoveWithoutAValidSelectionChangesNothing) {
    LogFixture log({L"a", L"b"});
    // An index out of range returns -1 and removes nothing.
    for (int32_t selected : {-1, 2})
        EXPECT_EQ(history_remove_selected(log.context.recent_log, selected), -1);
    EXPECT_EQ(recent_log_size(log.context.recent_log), 2);
}

TEST(HistoryCommands, ClearEmptiesTheLogAndRefillDropsAStaleSelection) {
    LogFixture log({L"a", L"b", L"c"});
    // A refill keeps a selection that is still in range, here 2 of 3; after clear the same 2 is
    // out of range and becomes -1.
    EXPECT_EQ(history_selection_after_refill(log.context.recent_log, 2), 2);
    EXPECT_EQ(history_clear(log.context.recent_log), -1);
    EXPECT_EQ(recent_log_size(log.context.recent_log), 0);
    EXPECT_EQ(history_selection_after_refill(log.context.recent_log, 2), -1);
}

TEST(HistoryCommands, DoubleClickFindsTheEntrysAlarmWhileItExists) {
    LogFixture log({L"a", L"b"});
    // Entry 1 leads to the alarm it came from; indices outside the log lead nowhere.
    EXPECT_EQ(history_reveal_target(&log.context, 1), log.context.alarms[1]);
    EXPECT_EQ(history_reveal_target(&log.context, 2), nullptr);
    EXPECT_EQ(history_reveal_target(&log.context, -1), nullptr);

    // The alarm was deleted from the main list: its entry stays but leads nowhere.
    destroy_alarm(log.context.alarms[1]);
    // Taken out of the list so that the fixture does not destroy it a second time; afterwards the
    // lookup for entry 1 finds nothing, though the entry keeps its name.
    log.context.alarms.pop_back();
    EXPECT_EQ(history_reveal_target(&log.context, 1), nullptr);
    EXPECT_EQ(log.name_at(1), L"b");
}

} // namespace
