// The main window's logic over a real application context: list rows, layout, and the
// commands against a scripted editor and scripted message boxes.
#include "ui/main_window.h"

#include "alarm_fixture.h"
#include "program_folder.h"
#include "scoped_env.h"

#include "model/builtin_media.h"
#include "model/settings_file.h"
#include "presentation/alarm_window.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A picture file in the test's folder, so the list's file check finds it (its bytes are not read).
std::wstring picture_path(const AppContext* context, const std::wstring& name) {
    // The file is put in data_directory under the given name plus ".png" and written empty only
    // when it is absent, so asking twice for one name gives the same path and leaves the file as
    // it is.
    const std::filesystem::path path = std::filesystem::path(context->data_directory) / (name + L".png");
    if (!std::filesystem::exists(path))
        write_text_file(path, "");
    return path.wstring();
}

// Every alarm added here is active, rings at 07:30 on every day and has a picture that exists, so
// it starts with the status Active and no missing file; tests change fields afterwards.
Alarm* add_alarm(AppContext* context, const std::wstring& name, AlarmType type = AlarmType::Clock) {
    Alarm* alarm = new_alarm(type);
    alarm->name = name;
    alarm->active = true;
    alarm->h_start = 7;
    alarm->m_start = 30;
    alarm->days = DAYS_ALL_WEEK;
    alarm->effects->visual->image = picture_path(context, name);
    // Appended at the end, so the new alarm's row is the number of alarms added before it.
    context->alarms.push_back(alarm);
    return alarm;
}

// Names in list order, which is also row order.
std::vector<std::wstring> names(const AppContext* context) {
    std::vector<std::wstring> result;
    for (const Alarm* alarm : context->alarms)
        result.push_back(alarm->name);
    return result;
}

// Message boxes that record what was shown and answer as told.
struct ScriptedPrompts {
    // Returned by ask_yes_no, and so also by confirm_delete, which is a copy of it.
    bool answer = true;
    std::vector<std::wstring> shown; // "caption|text"
    MainPrompts prompts() {
        MainPrompts p;
        p.show_info = [this](const UserMessage& m) {
            shown.push_back(std::wstring(m.caption) + L"|" + m.text);
        };
        p.ask_yes_no = [this](const UserMessage& m) {
            shown.push_back(std::wstring(m.caption) + L"|" + m.text);
            return answer;
        };
        // Every kind of box records "caption|text" in shown, so a test can compare the whole
        // sequence of boxes.
        p.show_warning = [this](const UserMessage& m) { shown.push_back(m.caption + L"|" + m.text); };
        // A copy of the same lambda: delete confirmations are recorded in shown and answered with
        // answer.
        p.confirm_delete = p.ask_yes_no;
        return p;
    }
};

// An editor that clones its source as the real one does, applies a change and answers OK or Cancel.
struct ScriptedEditor {
    // What the editor saw of its source, taken before change runs on the copy.
    struct Source {
        std::wstring name, mask;
        int32_t h_start;
    };
    bool ok = true;
    std::function<void(Alarm*)> change = [](Alarm*) {};
    std::vector<Source> sources_seen;
    Alarm* last_copy = nullptr;
    void install(AppContext* context) {
        // The hook gets the source and must fill copy; the copy is a clone, so the source is never
        // changed here, and ok decides whether the command takes it (OK) or not (Cancel).
        context->hooks.edit_alarm_copy = [this](const Alarm* source, Alarm*& copy) {
            sources_seen.push_back({source->name, source->effects->visual->mask, source->h_start});
            copy = clone_alarm(source);
            change(copy);
            // Kept so tests can check that the list holds this very object after OK.
            last_copy = copy;
            return ok;
        };
    }
};

// A test context with the scheduler's state and a bitmap cache whose entries can be watched.
// Wednesday 2026-12-16, 07:53:00 on a clock without time zones (the next ring's own tests take
// a real zone).
const RingClock TEST_CLOCK{local_second_number(LocalTime{2026, 12, 16, 3, 7, 53, 0}), local_time_of_second,
                           local_second_number};

// Adds to TestContext the scheduler's state, the scripted prompts and editor, and a bitmap cache
// whose screen lambda reads the fixture's screen when the cache calls it.
struct ListContext : TestContext {
    ScriptedPrompts prompts;
    ScriptedEditor editor;
    BitmapCache* cache = nullptr;
    ListContext() {
        create_scheduler();
        cache = create_bitmap_cache([this] { return screen; });
        context->bitmap_cache = cache;
        editor.install(context);
    }
    // The cache is taken off the context before it is destroyed, since the base TestContext, which
    // holds the context, is destroyed only after this body runs.
    ~ListContext() {
        context->bitmap_cache = nullptr;
        destroy_bitmap_cache(cache);
    }
    // A cache entry for an image path; the entry stands for a loaded image until evicted.
    void cache_image(const std::wstring& path) { cache->entries[path] = nullptr; }
    // Only the key counts: an entry stored as nullptr by cache_image still counts as cached.
    bool image_cached(const std::wstring& path) const { return cache->entries.count(path) != 0; }
    // Tests reset running_alarm to nullptr before they end.
    void make_busy_running(Alarm* alarm) { context->running_alarm = alarm; }
    // The alarm's id waits in the run queue without running; the commands refuse edits for this
    // state as well.
    void make_busy_queued(Alarm* alarm) { context->run_queue->ids.push_back(alarm->id); }
};

// In the "caption|text" form that ScriptedPrompts records.
const std::wstring RUNNING_TEXT =
    L"Alarms Running...|Please wait for running alarms to finish before attempting this action.";
// The name sits between the curly quotation marks U+201C and U+201D.
std::wstring delete_text(const std::wstring& name) {
    return L"Confirm Delete?|Are you sure you'd like to permanently delete the alarm \u201c" + name +
           L"\u201d?";
}

} // namespace

// Icon follows only the type; any error text makes the status Invalid whether the alarm is active
// or not.
TEST(AlarmList, RowsShowIconNameAndStatusFromTheAlarmsCurrentState) {
    struct Case {
        AlarmType type;
        bool active;
        const wchar_t* error_text;
        AlarmRowIcon icon;
        const wchar_t* status;
    };
    const Case cases[] = {
        {AlarmType::Clock, true, L"", AlarmRowIcon::Clock, L"Active"},
        {AlarmType::Clock, false, L"", AlarmRowIcon::Clock, L"Disabled"},
        {AlarmType::Countdown, true, L"", AlarmRowIcon::Countdown, L"Active"},
        {AlarmType::Clock, true, L"Failed: Unable to load source image.", AlarmRowIcon::Clock, L"Invalid"},
        {AlarmType::Countdown, false, L"Failed: Unable to load audio file.", AlarmRowIcon::Countdown,
         L"Invalid"},
    };
    TestContext t;
    for (const Case& c : cases) {
        Alarm* alarm = add_alarm(t.context, L"row", c.type);
        alarm->active = c.active;
        alarm->error_text = c.error_text;
    }
    // One alarm per case, so row i belongs to cases[i].
    ASSERT_EQ(alarm_row_count(t.context), 5);
    for (int32_t i = 0; i < 5; ++i) {
        AlarmRow row;
        ASSERT_TRUE(alarm_row(t.context, i, TEST_CLOCK, row));
        EXPECT_EQ(row.icon, cases[i].icon) << i;
        EXPECT_EQ(row.status, cases[i].status) << i;
        EXPECT_EQ(row.name, L"row");
    }
    // The row reads the alarm as it is now, not as it was when the list was filled.
    t.context->alarms[0]->name = L"renamed";
    // The row is built anew from the alarm on each call, so a rename and a new error show at once.
    t.context->alarms[0]->error_text = L"Failed: Unable to load source image.";
    AlarmRow row;
    ASSERT_TRUE(alarm_row(t.context, 0, TEST_CLOCK, row));
    EXPECT_EQ(row.name, L"renamed");
    EXPECT_EQ(row.status, L"Invalid");

    // Both -1 and the count itself (5) are out of range and give false.
    EXPECT_FALSE(alarm_row(t.context, -1, TEST_CLOCK, row));
    EXPECT_FALSE(alarm_row(t.context, 5, TEST_CLOCK, row));
}

TEST(AlarmList, AScreenReaderHearsTheRowsNameTimeDaysAndStatus) {
    ListContext t;
    Alarm* tea = add_alarm(t.context, L"Tea");
    tea->days = 0x3E;
    Alarm* walk = add_alarm(t.context, L"Walk");
    walk->active = false;
    add_alarm(t.context, L"Egg timer", AlarmType::Countdown);
    // A pending snooze adds "(again at ...)" to the spoken name and turns the status to Snoozed.
    t.context->pending_snoozes[tea->id] = LocalTime{2026, 12, 17, 4, 7, 10, 30};
    // The countdown's text has only the name and the status: no time and no days.
    const std::wstring expected[] = {L"Tea (again at 07:10 AM), 07:30 AM, Weekdays, Snoozed",
                                     L"Walk, 07:30 AM, Every day, Disabled", L"Egg timer, Active"};
    for (int32_t i = 0; i < 3; ++i) {
        AlarmRow row;
        ASSERT_TRUE(alarm_row(t.context, i, TEST_CLOCK, row));
        EXPECT_EQ(alarm_row_spoken_text(row), expected[i]);
    }
}

TEST(AlarmList, RowsShowMissingFilesAndBuiltInRunsWithATooltipNamingThem) {
    const wchar_t* const image_failed = L"Failed: Unable to load source image.";
    const wchar_t* const rang = L"Failed: Unable to load source image. Rang with the built-in picture.";
    const struct {
        const char* what;
        bool active;
        const wchar_t* error_text;
        bool rang_with_builtin;
        const wchar_t *missing_picture, *missing_sound;
        bool snoozed;
        const wchar_t* status;
        std::wstring tooltip;
    } cases[] = {
        {"picture gone", true, L"", false, L"/p/sun.png", L"", false, L"Missing",
         L"Picture file missing: /p/sun.png"},
        {"both gone", true, L"", false, L"/p/sun.png", L"/s/birds.ogg", false, L"Missing",
         L"Picture file missing: /p/sun.png\nSound file missing: /s/birds.ogg"},
        {"gone and rang with the built-in one", true, rang, true, L"/p/sun.png", L"", false, L"Missing",
         std::wstring(L"Picture file missing: /p/sun.png\n") + rang},
        {"rang with the built-in one, file there", true, rang, true, L"", L"", false, L"Built-in", rang},
        {"a missing file outweighs a snooze", true, L"", false, L"", L"/s/birds.ogg", true, L"Missing",
         L"Sound file missing: /s/birds.ogg"},
        {"switched off: says so, the tooltip names the file", false, L"", false, L"/p/sun.png", L"", false,
         L"Disabled", L"Picture file missing: /p/sun.png"},
        {"a failed start stays Invalid", true, image_failed, false, L"/p/sun.png", L"", false, L"Invalid",
         std::wstring(L"Picture file missing: /p/sun.png\n") + image_failed},
        {"nothing wrong", true, L"", false, L"", L"", false, L"Active", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListContext t;
        Alarm* alarm = add_alarm(t.context, L"row");
        alarm->active = c.active;
        alarm->error_text = c.error_text;
        alarm->rang_with_builtin = c.rang_with_builtin;
        // The missing files are set directly here; no file check runs in this test.
        alarm->missing_picture = c.missing_picture;
        alarm->missing_sound = c.missing_sound;
        if (c.snoozed)
            t.context->pending_snoozes[alarm->id] = LocalTime{2026, 12, 16, 3, 8, 10, 0};
        AlarmRow row;
        ASSERT_TRUE(alarm_row(t.context, 0, TEST_CLOCK, row));
        // From the cases: Missing outranks a built-in run and a pending snooze, while Disabled and
        // Invalid still outrank Missing.
        EXPECT_EQ(row.status, c.status);
        // The full name first, since a long one is cut short in its column.
        EXPECT_EQ(row.tooltip, c.tooltip.empty() ? L"row" : L"row\n" + c.tooltip);
    }
}

TEST(AlarmList, AnEditShowsAFileThatWentMissingInAnyRowAndOneThatCameBack) {
    ListContext t;
    add_alarm(t.context, L"edited");
    Alarm* other = add_alarm(t.context, L"other");
    const std::wstring others_picture = other->effects->visual->image;
    // The other alarm's picture goes away without that alarm being edited.
    std::filesystem::remove(others_picture); // gone since the last check
    const std::wstring gone = (t.dir / "not there.png").wstring();
    // This path is never created, so the edited alarm's picture is missing.
    t.editor.change = [gone](Alarm* a) { a->effects->visual->image = gone; };
    ASSERT_EQ(edit_alarm_command(t.context, 0, t.prompts.prompts()).action, MainAction::Refill);
    EXPECT_EQ(alarm_status_text(t.context->alarms[0]), L"Missing");
    EXPECT_EQ(t.context->alarms[0]->missing_picture, gone);
    // The edit checked the files of every row, not only the edited one.
    EXPECT_EQ(alarm_status_text(other), L"Missing");

    // The other alarm's file exists again before the second edit.
    write_text_file(std::filesystem::path(others_picture), "back");
    t.editor.change = [](Alarm* a) { a->effects->visual->image = BUILTIN_PICTURE_PATH; };
    {
        // The program folder is set to the test folder only for this second edit.
        ProgramFolder folder(t.dir.path());
        ASSERT_EQ(edit_alarm_command(t.context, 0, t.prompts.prompts()).action, MainAction::Refill);
    }
    // Both rows read Active again: the edited alarm now uses the built-in picture and the other's
    // file has come back.
    EXPECT_EQ(alarm_status_text(t.context->alarms[0]), L"Active");
    EXPECT_EQ(alarm_status_text(other), L"Active");
}

TEST(AlarmList, ButtonsAndSelectionFollowTheRowsThatExist) {
    TestContext t;
    add_alarm(t.context, L"a");
    add_alarm(t.context, L"b");
    struct Case {
        int32_t selected;
        bool select_last;
        bool enabled;
        int32_t after_refill;
    };
    // Fields are selected row, select_last, whether edit, remove and clone are enabled, and the
    // row refill_selection gives; row 2 is one past the end and counts as no selection, and
    // select_last always gives the last row (1).
    const Case cases[] = {{-1, false, false, -1}, {0, false, true, 0},  {1, false, true, 1},
                          {2, false, false, -1},  {-1, true, false, 1}, {0, true, true, 1}};
    for (const Case& c : cases) {
        const AlarmButtonStates states = alarm_button_states(t.context, c.selected);
        EXPECT_TRUE(states.create);
        EXPECT_EQ(states.edit, c.enabled) << c.selected;
        EXPECT_EQ(states.remove, c.enabled) << c.selected;
        EXPECT_EQ(states.clone, c.enabled) << c.selected;
        EXPECT_EQ(refill_selection(t.context, c.selected, c.select_last), c.after_refill) << c.selected;
    }
    destroy_alarm_list(t.context);
    // With the list destroyed there is no last row, so select_last gives -1.
    EXPECT_EQ(refill_selection(t.context, -1, true), -1);
}

TEST(MainWindowLayout, PlacesTheListButtonsAndColumns) {
    struct Case {
        int32_t width, height;
    };
    for (const Case& c : {Case{400, 500}, Case{1000, 700}, Case{401, 500}}) {
        const MainLayout layout = main_window_layout(c.width, c.height, 100, 30, 70, 30);
        EXPECT_EQ(layout.list.width, c.width);
        // From the asserts: the list takes the whole width and all but the bottom 38 pixels, and
        // Create sits 4 pixels from the left edge and 34 from the bottom.
        EXPECT_EQ(layout.list.height, c.height - 38);
        EXPECT_EQ(layout.create.x, 4);
        EXPECT_EQ(layout.create.y, c.height - 34);
        // Edit, Clone, Remove right-aligned with 4-pixel gaps and margin.
        EXPECT_EQ(layout.remove.x + layout.remove.width, c.width - 4);
        // Remove is right-aligned 4 pixels from the edge; Clone and Edit follow leftwards, each 4
        // pixels before the next, on Create's row.
        EXPECT_EQ(layout.clone.x + layout.clone.width, layout.remove.x - 4);
        EXPECT_EQ(layout.edit.x + layout.edit.width, layout.clone.x - 4);
        EXPECT_EQ(layout.edit.y, layout.create.y);
    }
    // The minimum window size is 400 by 400, the smallest width in the cases above.
    const ScreenSize minimum = main_window_minimum_size();
    EXPECT_EQ(minimum.width, 400);
    EXPECT_EQ(minimum.height, 400);
}

TEST(MainWindowLayout, RowsCentreTheirTextButNeverAboveTheRowTop) {
    // A row is 10 pixels taller than its text: 23 gives 33.
    EXPECT_EQ(alarm_row_height(23), 33);
    // Text is centred: 100 + (33 - 23) / 2 = 105; text as tall as or taller than the row starts at
    // the row top (100), never above it.
    EXPECT_EQ(alarm_row_text_top(100, 33, 23), 105);
    EXPECT_EQ(alarm_row_text_top(100, 33, 33), 100);
    EXPECT_EQ(alarm_row_text_top(100, 33, 40), 100);
    EXPECT_EQ(alarm_row_icon_top(100, 33), 108);
}

TEST(CreateCommand, OkAppendsTheEditedAlarmSelectedLastAndCancelChangesNothing) {
    ListContext t;
    BlendMaskList masks;
    // One mask in the list; the template, and so the created alarm, get its name.
    masks.masks.push_back({L"Soft Circle", nullptr, L""});
    t.context->masks = &masks;
    add_alarm(t.context, L"existing");
    const std::wstring tea = picture_path(t.context, L"tea");
    t.editor.change = [tea](Alarm* a) {
        a->name = L"Tea";
        a->effects->visual->image = tea;
    };
    // The image is cached before creation so the test can see it evicted afterwards.
    t.cache_image(tea);

    MainCommandResult result = create_alarm_command(t.context);
    EXPECT_EQ(result.action, MainAction::Refill);
    // Row 1 is the appended alarm, the last row, and the list scrolls to it.
    EXPECT_EQ(result.select_row, 1);
    EXPECT_TRUE(result.scroll_to_selection);
    EXPECT_EQ(names(t.context), (std::vector<std::wstring>{L"existing", L"Tea"}));
    // The list holds the editor's copy itself.
    EXPECT_EQ(t.context->alarms[1], t.editor.last_copy);
    EXPECT_FALSE(t.image_cached(tea)) << "the new alarm's image must be loaded afresh";

    // The editor opened on a fresh template made at the context's local time (07:53 -> 08:00).
    ASSERT_EQ(t.editor.sources_seen.size(), 1u);
    const ScriptedEditor::Source& source = t.editor.sources_seen[0];
    EXPECT_EQ(source.name, L"Untitled Alarm");
    EXPECT_EQ(source.h_start, 8);
    EXPECT_EQ(source.mask, L"Soft Circle");
    EXPECT_EQ(t.context->alarms[1]->effects->visual->mask, L"Soft Circle");

    // With Cancel the command returns None and the list keeps its two rows.
    t.editor.ok = false;
    result = create_alarm_command(t.context);
    EXPECT_EQ(result.action, MainAction::None);
    EXPECT_EQ(alarm_row_count(t.context), 2);
    // masks was declared after t and is destroyed before it, so the context must not point to it
    // past this line.
    t.context->masks = nullptr;
}

TEST(CreateCommand, IsAllowedWhileAnAlarmRuns) {
    ListContext t;
    t.make_busy_running(add_alarm(t.context, L"ringing"));
    // Creating adds a row while another alarm runs, and no box is shown.
    EXPECT_EQ(create_alarm_command(t.context).action, MainAction::Refill);
    EXPECT_EQ(alarm_row_count(t.context), 2);
    EXPECT_TRUE(t.prompts.shown.empty());
    // Reset before the context is torn down.
    t.context->running_alarm = nullptr;
}

TEST(EditCommand, OkPutsTheCopyInPlaceWithTheOldIdAndForgetsTheFiringOnlyWhenTheTimeMoved) {
    struct Case {
        const char* what;
        std::function<void(Alarm*)> change;
        bool fired_entry_kept;
    };
    // Only a change to the start hour or minute removes the edited alarm's fired entry; a new name
    // or new days keep it.
    const Case cases[] = {
        {"name only", [](Alarm* a) { a->name = L"renamed"; }, true},
        {"days only", [](Alarm* a) { a->days = DAY_MONDAY; }, true},
        {"start minute", [](Alarm* a) { a->m_start = 31; }, false},
        {"start hour", [](Alarm* a) { a->h_start = 8; }, false},
    };
    for (const Case& c : cases) {
        ListContext t;
        add_alarm(t.context, L"first");
        Alarm* old_alarm = add_alarm(t.context, L"second");
        add_alarm(t.context, L"third");
        old_alarm->error_text = L"Failed: Unable to load source image.";
        const int32_t old_id = old_alarm->id;
        t.context->fired_log->entries.push_back({old_id, 900});
        // An entry of another alarm, which must survive every case.
        t.context->fired_log->entries.push_back({t.context->alarms[0]->id, 900});
        t.cache_image(old_alarm->effects->visual->image);
        t.editor.change = c.change;

        const MainCommandResult result = edit_alarm_command(t.context, 1, t.prompts.prompts());
        EXPECT_EQ(result.action, MainAction::Refill) << c.what;
        EXPECT_EQ(result.select_row, 1) << c.what;
        ASSERT_EQ(alarm_row_count(t.context), 3) << c.what;
        Alarm* edited = t.context->alarms[1];
        EXPECT_EQ(edited, t.editor.last_copy) << c.what;
        // The copy takes the slot and the id of the alarm it replaced.
        EXPECT_EQ(edited->id, old_id) << c.what;
        // The original had error text; the accepted copy reads Active.
        EXPECT_EQ(alarm_status_text(edited), L"Active") << "an accepted copy is valid again: " << c.what;
        EXPECT_EQ(t.context->fired_log->entries.size(), c.fired_entry_kept ? 2u : 1u) << c.what;
        EXPECT_EQ(t.context->fired_log->entries.front().alarm_id,
                  c.fired_entry_kept ? old_id : t.context->alarms[0]->id)
            << "another alarm's entry is never touched: " << c.what;
        // In every case the edited alarm's image is evicted from the cache.
        EXPECT_FALSE(t.image_cached(picture_path(t.context, L"second"))) << c.what;
    }
}

TEST(EditCommand, CancelKeepsTheOriginalAlarm) {
    ListContext t;
    Alarm* original = add_alarm(t.context, L"keep");
    t.editor.ok = false;
    t.editor.change = [](Alarm* a) { a->name = L"changed"; };
    // Cancel returns None and leaves the original object, unchanged, in its slot.
    EXPECT_EQ(edit_alarm_command(t.context, 0, t.prompts.prompts()).action, MainAction::None);
    EXPECT_EQ(t.context->alarms[0], original);
    EXPECT_EQ(original->name, L"keep");
}

TEST(ListCommands, EditAndRemoveAreRefusedWhileAnAlarmRunsOrWaits) {
    for (bool running : {true, false}) {
        ListContext t;
        Alarm* busy = add_alarm(t.context, L"busy");
        add_alarm(t.context, L"other");
        if (running)
            t.make_busy_running(busy);
        else
            t.make_busy_queued(busy);
        // Row 1 is the idle alarm, yet both commands are refused: the check is whether any alarm
        // runs or waits, not whether the selected one does.
        EXPECT_EQ(edit_alarm_command(t.context, 1, t.prompts.prompts()).action, MainAction::None);
        EXPECT_EQ(remove_alarm_command(t.context, 1, t.prompts.prompts()).action, MainAction::None);
        // Each refused command shows the running box once.
        EXPECT_EQ(t.prompts.shown, (std::vector<std::wstring>{RUNNING_TEXT, RUNNING_TEXT}));
        EXPECT_TRUE(t.editor.sources_seen.empty()) << "the editor must not open";
        EXPECT_EQ(names(t.context), (std::vector<std::wstring>{L"busy", L"other"}));
        // Clone has no such check.
        EXPECT_EQ(clone_alarm_command(t.context, 1).action, MainAction::Refill);
        t.context->running_alarm = nullptr;
    }
}

TEST(ListCommands, DoNothingWithoutASelectedRow) {
    ListContext t;
    add_alarm(t.context, L"only");
    // -1 and 1, one past the last row, both count as no selection.
    for (int32_t row : {-1, 1}) {
        EXPECT_EQ(edit_alarm_command(t.context, row, t.prompts.prompts()).action, MainAction::None);
        EXPECT_EQ(clone_alarm_command(t.context, row).action, MainAction::None);
        EXPECT_EQ(remove_alarm_command(t.context, row, t.prompts.prompts()).action, MainAction::None);
    }
    // No box and no editor for a missing row.
    EXPECT_TRUE(t.prompts.shown.empty());
    EXPECT_TRUE(t.editor.sources_seen.empty());
    EXPECT_EQ(alarm_row_count(t.context), 1);
}

TEST(CloneCommand, AppendsAFreshCopySelectedLast) {
    ListContext t;
    Alarm* source = add_alarm(t.context, L"source");
    add_alarm(t.context, L"after");
    source->error_text = L"Failed: Unable to load audio file.";
    const MainCommandResult result = clone_alarm_command(t.context, 0);
    EXPECT_EQ(result.action, MainAction::Refill);
    // The clone is appended, so it is row 2, the last, and the list scrolls to it.
    EXPECT_EQ(result.select_row, 2);
    EXPECT_TRUE(result.scroll_to_selection);
    EXPECT_EQ(names(t.context), (std::vector<std::wstring>{L"source", L"after", L"source (copy)"}));
    // The clone gets its own id and its own effects object, and the source's error text does not
    // carry over: it reads Active.
    EXPECT_NE(t.context->alarms[2]->id, source->id);
    EXPECT_NE(t.context->alarms[2]->effects, source->effects);
    EXPECT_EQ(alarm_status_text(t.context->alarms[2]), L"Active");
}

TEST(RemoveCommand, AsksOnceAndRemovesOnlyOnYesRebuildingEitherWay) {
    ListContext t;
    add_alarm(t.context, L"a");
    add_alarm(t.context, L"b");
    add_alarm(t.context, L"c");

    // A declined removal still returns Refill, with the same row selected.
    t.prompts.answer = false;
    MainCommandResult result = remove_alarm_command(t.context, 1, t.prompts.prompts());
    EXPECT_EQ(t.prompts.shown, std::vector<std::wstring>{delete_text(L"b")});
    EXPECT_EQ(result.action, MainAction::Refill);
    EXPECT_EQ(result.select_row, 1);
    EXPECT_EQ(names(t.context), (std::vector<std::wstring>{L"a", L"b", L"c"}));

    t.prompts.answer = true;
    result = remove_alarm_command(t.context, 1, t.prompts.prompts());
    EXPECT_EQ(names(t.context), (std::vector<std::wstring>{L"a", L"c"}));
    // After "b" goes, "c" moves up into row 1 and stays selected.
    EXPECT_EQ(result.select_row, 1) << "the row that moved up keeps the selection";

    result = remove_alarm_command(t.context, 1, t.prompts.prompts());
    EXPECT_EQ(names(t.context), std::vector<std::wstring>{L"a"});
    // Removing row 1 when it is the last row leaves only row 0, and nothing is selected.
    EXPECT_EQ(result.select_row, -1);
    // One confirmation per call, three in all.
    EXPECT_EQ(t.prompts.shown.size(), 3u);
}

TEST(RemoveCommand, RefusesAndKeepsTheAlarmWhenOneStartedWhileTheQuestionWasOpen) {
    ListContext t;
    Alarm* alarm = add_alarm(t.context, L"ringing");
    MainPrompts prompts = t.prompts.prompts();
    // confirm_delete is replaced, so this box is not recorded; only the running box is.
    prompts.confirm_delete = [&](const UserMessage&) {
        t.make_busy_running(alarm); // the scheduler's timer ran during the modal box
        return true;
    };
    // The running check is made again after the answer, so the alarm that started meanwhile is
    // kept.
    remove_alarm_command(t.context, 0, prompts);
    ASSERT_EQ(alarm_row_count(t.context), 1);
    EXPECT_EQ(t.context->alarms[0], alarm);
    ASSERT_EQ(t.prompts.shown.size(), 1u);
    EXPECT_EQ(t.prompts.shown[0].substr(0, 18), L"Alarms Running...|");
    t.context->running_alarm = nullptr;
}

TEST(UpdateCheckSwitch, AsksBeforeSwitchingOffInformsBeforeSwitchingOnAndWritesTheSettings) {
    ListContext t;
    const std::wstring path = data_file_path(t.context, L"settings.xml");
    // Loaded from the data folder, where checking for updates starts switched on.
    t.context->settings = load_settings(t.context->file_system, path, t.screen);
    ASSERT_TRUE(settings_check_updates(t.context->settings));
    const WindowPlacement placement{WindowShowState::Normal, 33, 44, 555, 666};
    const std::filesystem::path file = t.dir / "settings.xml";

    // Declining the question leaves the check on and returns None.
    t.prompts.answer = false;
    EXPECT_EQ(switch_update_check_command(t.context, t.prompts.prompts(), placement).action,
              MainAction::None);
    EXPECT_TRUE(settings_check_updates(t.context->settings));

    t.prompts.answer = true;
    // Accepting switches it off, asks the window to update its menu item, and writes the settings
    // file together with the given window placement.
    EXPECT_EQ(switch_update_check_command(t.context, t.prompts.prompts(), placement).action,
              MainAction::UpdateUpdatesItem);
    EXPECT_FALSE(settings_check_updates(t.context->settings));
    SettingsFile* written = load_settings(t.context->file_system, path, t.screen);
    EXPECT_FALSE(settings_check_updates(written));
    // The placement's x (33) and height (666) were written for the main window.
    EXPECT_EQ(settings_window_x(written, SettingsWindow::Main), 33);
    EXPECT_EQ(settings_window_height(written, SettingsWindow::Main), 666);
    release_settings(written);

    // Switching on only informs; the answer is not used, and the file again reads
    // check_updates="true".
    EXPECT_EQ(switch_update_check_command(t.context, t.prompts.prompts(), placement).action,
              MainAction::UpdateUpdatesItem);
    EXPECT_TRUE(settings_check_updates(t.context->settings));
    EXPECT_NE(read_text_file(file).find("check_updates=\"true\""), std::string::npos);

    const std::vector<std::wstring> expected{
        L"Disable Updates|Are you sure you'd like to disable checking for updates when the program launches?",
        L"Disable Updates|Are you sure you'd like to disable checking for updates when the program launches?",
        L"Enable Updates|The program will check for updates next time it's launched."};
    // Two Disable questions, one declined and one accepted, then the Enable notice.
    EXPECT_EQ(t.prompts.shown, expected);
}

TEST(TrayMenu, OffersEndAndSnoozeWhileBusySnoozeOnlyWhileOneRunsAndCancelWhileASnoozeWaits) {
    struct Case {
        const char* state;
        bool running, queued, snoozed;
        std::vector<std::wstring> items; // "text" or "text (off)" for a disabled item
        RunCommandStates file_menu;      // the same commands in the main window's File menu
    };
    // The test clock reads Wednesday 07:53; the alarm rings at 07:30 every day.
    const std::wstring next = L"Next: ringing, 07:30 AM Thu (off)";
    const std::vector<Case> cases{
        {"idle", false, false, false, {next, L"Show Tolvane", L"-", L"E&xit"}, {false, false, false}},
        {"running",
         true,
         false,
         false,
         {next, L"Show Tolvane", L"-", L"End Running Alarm", L"Snooze Running Alarm", L"-", L"E&xit"},
         {true, true, false}},
        {"waiting in the queue",
         false,
         true,
         false,
         {next, L"Show Tolvane", L"-", L"End Running Alarm", L"Snooze Running Alarm (off)", L"-", L"E&xit"},
         {true, false, false}},
        {"a snooze pending",
         false,
         false,
         true,
         {next, L"Show Tolvane", L"-", L"Cancel Snooze", L"-", L"E&xit"},
         {false, false, true}},
        {"running with a snooze pending",
         true,
         false,
         true,
         {next, L"Show Tolvane", L"-", L"End Running Alarm", L"Snooze Running Alarm", L"Cancel Snooze", L"-",
          L"E&xit"},
         {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ListContext t;
        AlarmWindow window;
        // The window is declared after t, so it is taken off the context at the end of each loop.
        t.context->alarm_window = &window;
        Alarm* alarm = add_alarm(t.context, L"ringing");
        if (c.running)
            t.make_busy_running(alarm);
        if (c.queued)
            t.make_busy_queued(alarm);
        if (c.snoozed)
            t.context->pending_snoozes[alarm->id] = LocalTime{2026, 12, 17, 4, 7, 40, 0};
        std::vector<std::wstring> items;
        // Separators become "-" and disabled items get " (off)", so one vector states the whole
        // menu.
        for (const MenuEntry& e : tray_menu_entries(t.context))
            items.push_back(e.kind == MenuItemKind::Separator ? L"-"
                                                              : e.text + (e.enabled ? L"" : L" (off)"));
        EXPECT_EQ(items, c.items);
        // The File menu's End, Snooze and Cancel Snooze states match the tray's items in every
        // case.
        EXPECT_TRUE(run_command_states(t.context) == c.file_menu);
        t.context->running_alarm = nullptr;
        t.context->alarm_window = nullptr;
    }
}

TEST(TrayMenu, EndAndSnoozeReachTheRunningAlarmAndDoNothingWhenNoneRuns) {
    ListContext t;
    AlarmWindow window;
    t.context->alarm_window = &window;
    Alarm* alarm = add_alarm(t.context, L"ringing");

    end_running_alarm_command(t.context);
    run_main_command(t.context, MainCommand::SnoozeRunningAlarm, -1, t.prompts.prompts(), {});
    // With nothing running, End and Snooze leave the window alone and set no snooze.
    EXPECT_FALSE(window.clicked) << "nothing runs, so nothing is ended";
    EXPECT_FALSE(t.context->running_alarm_snoozed);

    t.make_busy_running(alarm);
    run_main_command(t.context, MainCommand::EndRunningAlarm, -1, t.prompts.prompts(), {});
    EXPECT_TRUE(window.clicked);
    EXPECT_FALSE(t.context->running_alarm_snoozed) << "End is no snooze";

    window.clicked = false;
    run_main_command(t.context, MainCommand::SnoozeRunningAlarm, -1, t.prompts.prompts(), {});
    // Snooze clicks the window as End does and also sets running_alarm_snoozed.
    EXPECT_TRUE(window.clicked) << "a snooze ends the run as End does";
    EXPECT_TRUE(t.context->running_alarm_snoozed);
    t.context->running_alarm = nullptr;
    t.context->alarm_window = nullptr;
}

TEST(TrayMenu, SameMenuEntriesComparesCommandsTextsAndTheirEnabledState) {
    const std::vector<MenuEntry> menu{
        {MainCommand::NextAlarm, L"Next: Tea, 07:30 AM Thu", MenuItemKind::Normal, false},
        {MainCommand::EndRunningAlarm, L"End Running Alarm"},
        {MainCommand::Exit, L"E&xit"}};
    std::vector<MenuEntry> disabled = menu;
    disabled[1].enabled = false;
    std::vector<MenuEntry> later = menu;
    later[0].text = L"Next: Walk, 08:00 AM Thu";
    // Entries differ by text, by enabled state or by count; equal lists compare equal.
    EXPECT_TRUE(same_menu_entries(menu, menu));
    EXPECT_FALSE(same_menu_entries(menu, disabled));
    EXPECT_FALSE(same_menu_entries(menu, later)) << "the next alarm's line changed";
    EXPECT_FALSE(same_menu_entries(menu, {menu[2]}));
}

TEST(TrayMenu, TheNextAlarmLineShortensALongNameAndKeepsItsAmpersands) {
    struct Case {
        const wchar_t* name;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"Tea & cake", L"Next: Tea && cake, 07:30 AM Thu"},
        {L"Take the blue folder to the meeting on the third floor today",
         L"Next: Take the blue folder to the meeting on\u2026, 07:30 AM Thu"},
        {L"Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
         L"Next: Abcdefghijklmnopqrstuvwxyzabcdefghijklm\u2026, 07:30 AM Thu"},
    };
    const LocalTime now{2026, 12, 16, 3, 7, 53, 0};
    for (const Case& c : cases) {
        ListContext t;
        add_alarm(t.context, c.name);
        EXPECT_EQ(tray_next_alarm_text(t.context, now), c.line);
        // Index 6 is just past "Next: ", so the whole name follows directly in the tooltip.
        EXPECT_EQ(tray_tooltip_text(t.context, now).find(c.name), 6u)
            << "the tooltip has room for the whole name";
    }
    ListContext none;
    // With no alarm the line says so instead of naming one.
    EXPECT_EQ(tray_next_alarm_text(none.context, now), L"No alarm due");
}

TEST(ExitCommand, WarnsUntilDoNotAskAgainIsTickedWithExitWhichTheSettingsFileKeeps) {
    struct Case {
        const char* what;
        ExitAnswer answer;
        MainAction action;
        bool warns_next_time;
    };
    // Only Exit with the box ticked stores the choice; a ticked box with Cancel is not kept.
    const Case cases[] = {
        {"Cancel", {false, false}, MainAction::None, true},
        {"Cancel with the box ticked", {false, true}, MainAction::None, true},
        {"Exit", {true, false}, MainAction::Exit, true},
        {"Exit with the box ticked", {true, true}, MainAction::Exit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListContext t;
        const std::wstring path = data_file_path(t.context, L"settings.xml");
        t.context->settings = load_settings(t.context->file_system, path, t.screen);
        std::vector<std::wstring> asked;
        MainPrompts prompts = t.prompts.prompts();
        prompts.ask_exit = [&](const UserMessage& m) {
            asked.push_back(m.caption + L"|" + m.text);
            return c.answer;
        };
        EXPECT_EQ(run_main_command(t.context, MainCommand::Exit, -1, prompts, {}).action, c.action);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], L"Exit Tolvane|Alarms will not ring while Tolvane is not running.\r\n\r\nExit "
                            L"Tolvane anyway?");
        // Read back from disk, as a fresh start would read it.
        SettingsFile* written = load_settings(t.context->file_system, path, t.screen);
        EXPECT_EQ(settings_warn_on_exit(written), c.warns_next_time) << "as the next start reads it";
        release_settings(written);

        asked.clear();
        // The second Exit asks again unless the choice was stored; without the question it exits
        // at once.
        const MainAction again = run_main_command(t.context, MainCommand::Exit, -1, prompts, {}).action;
        EXPECT_EQ(asked.size(), c.warns_next_time ? 1u : 0u);
        if (!c.warns_next_time) {
            EXPECT_EQ(again, MainAction::Exit) << "no question: straight out";
        }
    }
}

TEST(Snooze, RowTooltipAndCancelShowWhatIsPending) {
    ListContext t;
    Alarm* tea = add_alarm(t.context, L"Tea");
    add_alarm(t.context, L"Walk");
    const LocalTime now{2026, 12, 17, 4, 7, 0, 0};
    // The key with no snooze pending, to compare against after adding and after cancelling one.
    const std::wstring no_snooze_key = snooze_state_key(t.context);
    EXPECT_EQ(alarm_row_status(t.context, tea), L"Active");
    EXPECT_EQ(tray_tooltip_text(t.context, now), L"Next: Tea, 07:30 AM Thu");

    t.context->pending_snoozes[tea->id] = LocalTime{2026, 12, 17, 4, 7, 10, 30};
    AlarmRow row;
    ASSERT_TRUE(alarm_row(t.context, 0, TEST_CLOCK, row));
    EXPECT_EQ(row.name, L"Tea (again at 07:10 AM)");
    EXPECT_EQ(row.status, L"Snoozed");
    ASSERT_TRUE(alarm_row(t.context, 1, TEST_CLOCK, row));
    EXPECT_EQ(row.name, L"Walk");
    EXPECT_EQ(row.status, L"Active");
    EXPECT_EQ(tray_tooltip_text(t.context, now), L"Next: Tea, 07:30 AM Thu\nSnoozed: Tea, again at 07:10 AM");
    // The key changes when a snooze is added and returns to the first value once it is cancelled.
    EXPECT_NE(snooze_state_key(t.context), no_snooze_key);
    tea->error_text = L"The picture cannot be read";
    // An error outranks a pending snooze in the status.
    EXPECT_EQ(alarm_row_status(t.context, tea), L"Invalid") << "a failure is what the user must see first";
    tea->error_text.clear();

    // Tea's snooze, on row 0, is cancelled with row 1 selected, and the selection comes back as it
    // was.
    const MainCommandResult cancelled =
        run_main_command(t.context, MainCommand::CancelSnooze, 1, t.prompts.prompts(), {});
    EXPECT_EQ(cancelled.action, MainAction::Refill);
    EXPECT_EQ(cancelled.select_row, 1) << "the selection stays";
    EXPECT_EQ(alarm_row_status(t.context, tea), L"Active");
    EXPECT_EQ(snooze_state_key(t.context), no_snooze_key);
    // With nothing left pending, a second cancel does nothing.
    EXPECT_EQ(run_main_command(t.context, MainCommand::CancelSnooze, 1, t.prompts.prompts(), {}).action,
              MainAction::None);
}

// The row, its snooze, the tray's line and tooltip, and the missed run all tell the time on the
// locale's one clock: a 24-hour locale sees no "AM", the designed one no 24-hour time.
TEST(Snooze, EveryTimeOnTheScreenFollowsTheLocalesClock) {
    ListContext t;
    LocaleClock& locale = t.context->locale_clock;
    locale.hour_24 = true;
    // Listed from Sunday: the alarm's Thursday, weekday 4 in this list, shows as "Do".
    locale.short_weekdays = {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"};
    Alarm* tea = add_alarm(t.context, L"Tea");
    tea->h_start = 19;
    const LocalTime now{2026, 12, 17, 4, 7, 0, 0};
    t.context->pending_snoozes[tea->id] = LocalTime{2026, 12, 17, 4, 17, 50, 0};
    t.context->missed_runs = {missed_run_text(L"Walk", LocalTime{2026, 12, 17, 4, 6, 5, 0}, locale)};
    AlarmRow row;
    ASSERT_TRUE(alarm_row(t.context, 0, TEST_CLOCK, row));
    EXPECT_EQ(row.name, L"Tea (again at 17:50)");
    EXPECT_EQ(row.time, L"19:30");
    EXPECT_EQ(tray_tooltip_text(t.context, now),
              L"Next: Tea, 19:30 Do\nSnoozed: Tea, again at 17:50\nMissed: Walk at 06:05");
    EXPECT_EQ(tray_next_alarm_text(t.context, now), L"Next: Tea, 19:30 Do");

    // The default LocaleClock shows 12-hour times with English weekday names.
    t.context->locale_clock = LocaleClock{};
    ASSERT_TRUE(alarm_row(t.context, 0, TEST_CLOCK, row));
    EXPECT_EQ(row.name, L"Tea (again at 05:50 PM)");
    EXPECT_EQ(row.time, L"07:30 PM");
    EXPECT_EQ(tray_next_alarm_text(t.context, now), L"Next: Tea, 07:30 PM Thu");
}

// The runs that rang unanswered stay in the tray's tooltip, newest last, until the user opens
// the main window.
TEST(TrayTooltip, NamesTheMissedRunsUntilTheMainWindowIsOpened) {
    ListContext t;
    add_alarm(t.context, L"Tea");
    const LocalTime now{2026, 12, 17, 4, 7, 0, 0};
    // main_window_opened reports whether missed runs were waiting and forgets them, so the next
    // call gives false.
    EXPECT_FALSE(main_window_opened(t.context)) << "nothing missed";
    t.context->missed_runs = {L"Missed: Walk at 06:00 AM", L"Missed: Tea at 06:30 AM"};
    EXPECT_EQ(tray_tooltip_text(t.context, now),
              L"Next: Tea, 07:30 AM Thu\nMissed: Walk at 06:00 AM\nMissed: Tea at 06:30 AM");
    EXPECT_TRUE(main_window_opened(t.context));
    // After opening, the tooltip names only the next alarm.
    EXPECT_EQ(tray_tooltip_text(t.context, now), L"Next: Tea, 07:30 AM Thu");
    EXPECT_FALSE(main_window_opened(t.context));
}

TEST(MainCommands, ButtonsAndListMenuReachTheSameCommandsAndWindowCommandsAskTheWindow) {
    ListContext t;
    add_alarm(t.context, L"a");
    const WindowPlacement placement{};
    auto run = [&](MainCommand command) {
        return run_main_command(t.context, command, 0, t.prompts.prompts(), placement).action;
    };
    EXPECT_EQ(run(MainCommand::CloneButton), MainAction::Refill);
    EXPECT_EQ(run(MainCommand::ListClone), MainAction::Refill);
    // Clone from the button and from the list menu each add one alarm: 1 + 2 = 3 rows.
    EXPECT_EQ(alarm_row_count(t.context), 3);
    t.prompts.answer = true;
    run(MainCommand::RemoveButton);
    run(MainCommand::ListRemove);
    // Both removals are confirmed by answer, leaving one row.
    EXPECT_EQ(alarm_row_count(t.context), 1);
    run(MainCommand::EditButton);
    run(MainCommand::ListEdit);
    run(MainCommand::CreateButton);
    run(MainCommand::CreateAlarm);
    // Two edits and two creates each open the editor once.
    EXPECT_EQ(t.editor.sources_seen.size(), 4u);

    const std::pair<MainCommand, MainAction> window_commands[] = {
        {MainCommand::MinimizeToTray, MainAction::Hide},
        {MainCommand::About, MainAction::ShowAbout},
        {MainCommand::AlarmHistory, MainAction::SwitchHistory},
        {MainCommand::Preferences, MainAction::ShowPreferences},
        {MainCommand::UserGuide, MainAction::ShowUserGuide},
        {MainCommand::ShowTolvane, MainAction::ShowWindow},
        {MainCommand::NextAlarm, MainAction::None},
        {MainCommand::None, MainAction::None},
    };
    // NextAlarm and None return None.
    for (const auto& [command, action] : window_commands)
        EXPECT_EQ(run(command), action) << static_cast<int>(command);
}

TEST(MainMenus, HoldTheItemsInOrderWithTheirCommandsAndShortcuts) {
    const std::vector<MenuDefinition> bar = main_menu_bar();
    ASSERT_EQ(bar.size(), 3u);
    const auto texts = [](const MenuDefinition& menu) {
        std::vector<std::wstring> items;
        for (const MenuEntry& e : menu.items)
            items.push_back(e.kind == MenuItemKind::Separator ? L"-" : e.text);
        return items;
    };
    EXPECT_EQ(bar[0].title, L"&File");
    EXPECT_EQ(texts(bar[0]),
              (std::vector<std::wstring>{L"&Create Alarm", L"-", L"&End Running Alarm",
                                         L"&Snooze Running Alarm", L"Ca&ncel Snooze", L"-",
                                         L"&Preferences...", L"-", L"&Minimize to Tray", L"E&xit"}));
    // The tray's run commands, reachable from the keyboard; disabled until run_command_states says.
    const MainCommand run_commands[] = {MainCommand::EndRunningAlarm, MainCommand::SnoozeRunningAlarm,
                                        MainCommand::CancelSnooze};
    const wchar_t* run_keys[] = {L"Ctrl+E", L"Ctrl+S", L""};
    for (size_t i = 0; i < std::size(run_commands); ++i) {
        // Items 2 to 4 of the File menu are the run commands, each with its shortcut and each
        // disabled as built.
        EXPECT_EQ(bar[0].items[2 + i].command, run_commands[i]);
        EXPECT_STREQ(bar[0].items[2 + i].shortcut, run_keys[i]);
        EXPECT_FALSE(bar[0].items[2 + i].enabled);
    }
    EXPECT_EQ(bar[0].items[6].command, MainCommand::Preferences);
    EXPECT_EQ(bar[0].items[9].command, MainCommand::Exit);
    EXPECT_EQ(bar[1].title, L"&View");
    EXPECT_EQ(texts(bar[1]),
              (std::vector<std::wstring>{L"Alarm History", L"-", L"Sort by &Alarm", L"Sort by &Time",
                                         L"Sort by &Days", L"Sort by &Next Ring", L"Sort by &Status"}));
    EXPECT_EQ(bar[1].items[0].kind, MenuItemKind::Check);
    // Each sort item sorts by its column, as the header's click does.
    const ListColumn columns[] = {ListColumn::Name, ListColumn::Time, ListColumn::Days, ListColumn::NextRing,
                                  ListColumn::Status};
    for (size_t i = 0; i < std::size(columns); ++i) {
        const MenuEntry& item = bar[1].items[2 + i];
        EXPECT_STREQ(item.shortcut, (L"Ctrl+" + std::to_wstring(i + 1)).c_str());
        // Each sort item's text holds its column's title.
        EXPECT_NE(item.text.find(list_column_title(columns[i])), std::wstring::npos) << i;
        // Sort commands act without a context, so nullptr is passed.
        const MainCommandResult result =
            run_main_command(nullptr, item.command, -1, MainPrompts{}, WindowPlacement{});
        EXPECT_EQ(result.action, MainAction::SortList);
        EXPECT_EQ(result.sort_column, columns[i]);
    }
    // The update switch stays the Help menu's first item, where the update check's question points.
    EXPECT_EQ(bar[2].title, L"&Help");
    EXPECT_EQ(texts(bar[2]), (std::vector<std::wstring>{L"Check for Updates on Startup", L"-", L"&User Guide",
                                                        L"-", L"&About"}));
    EXPECT_EQ(bar[2].items[0].command, MainCommand::SwitchUpdateCheck);
    EXPECT_EQ(bar[2].items[0].kind, MenuItemKind::Check);
    EXPECT_EQ(bar[2].items[2].command, MainCommand::UserGuide);
    EXPECT_EQ(bar[2].items[4].command, MainCommand::About);
    EXPECT_STREQ(bar[0].items[0].shortcut, L"Ctrl+N");
    EXPECT_STREQ(bar[0].items[6].shortcut, L"Ctrl+,");
    EXPECT_STREQ(bar[0].items[9].shortcut, L"Ctrl+Q");
    // No key is given twice in the menu bar.
    std::vector<std::wstring> keys;
    // Sorting then looking for equal neighbours finds any shortcut used twice; items without a
    // shortcut are skipped.
    for (const MenuDefinition& menu : bar)
        for (const MenuEntry& entry : menu.items)
            if (*entry.shortcut != L'\0')
                keys.push_back(entry.shortcut);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    const std::vector<MenuEntry> list = list_menu_entries();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].command, MainCommand::ListEdit);
    EXPECT_EQ(list[1].command, MainCommand::ListClone);
    EXPECT_EQ(list[2].command, MainCommand::ListRemove);
    EXPECT_EQ(list[3].kind, MenuItemKind::Separator);
    EXPECT_EQ(list[4].command, MainCommand::CreateAlarm);
    // Clone's shortcut shows in the list menu.
    EXPECT_STREQ(list[1].shortcut, L"Ctrl+D");
    // Opened by keyboard with no row: only Create can act.
    for (const MenuEntry& entry : list_menu_entries(false))
        EXPECT_EQ(entry.enabled,
                  entry.command == MainCommand::CreateAlarm || entry.kind == MenuItemKind::Separator);
    // Ctrl+D reaches Clone, a command without an item in the menu bar.
    bool clone_key = false;
    for (const MainShortcut& shortcut : main_window_shortcuts())
        clone_key = clone_key ||
                    (shortcut.command == MainCommand::ListClone && shortcut.ctrl && shortcut.key == L'D');
    EXPECT_TRUE(clone_key);
}

TEST(TrayTooltip, NamesTheAlarmThatRingsNextWithItsTimeAndWeekday) {
    // The test clock reads Wednesday 2026-12-16, 07:53:00.
    struct Planned {
        const wchar_t* name;
        int32_t hour, minute, days;
        bool active;
        AlarmType type;
    };
    // Wednesday's bit is Monday's bit shifted left by two.
    constexpr int32_t WED = DAY_MONDAY << 2, MON = DAY_MONDAY, ALL = DAYS_ALL_WEEK;
    struct Case {
        const char* what;
        std::vector<Planned> alarms;
        const wchar_t* expected;
    };
    // The expected text for each set of alarms, at the fixture's time, Wednesday 07:53.
    const std::vector<Case> cases = {
        {"no alarms", {}, L"No alarm due"},
        {"later today", {{L"Wake up", 9, 0, ALL, true, AlarmType::Clock}}, L"Next: Wake up, 09:00 AM Wed"},
        {"the current minute is taken as gone: tomorrow",
         {{L"Now", 7, 53, ALL, true, AlarmType::Clock}},
         L"Next: Now, 07:53 AM Thu"},
        {"only on Mondays", {{L"Gym", 2, 0, MON, true, AlarmType::Clock}}, L"Next: Gym, 02:00 AM Mon"},
        {"today's weekday but earlier: a week on",
         {{L"Weekly", 3, 0, WED, true, AlarmType::Clock}},
         L"Next: Weekly, 03:00 AM Wed"},
        {"switched off, countdown and no weekday never ring",
         {{L"Off", 4, 0, ALL, false, AlarmType::Clock},
          {L"Count", 4, 0, ALL, true, AlarmType::Countdown},
          {L"Never", 4, 0, 0, true, AlarmType::Clock}},
         L"No alarm due"},
        {"the earliest of several",
         {{L"Late", 23, 59, ALL, true, AlarmType::Clock},
          {L"Early", 7, 54, ALL, true, AlarmType::Clock},
          {L"Tomorrow", 1, 0, ALL, true, AlarmType::Clock}},
         L"Next: Early, 07:54 AM Wed"},
        {"same minute: the first in the list runs first",
         {{L"First", 10, 0, ALL, true, AlarmType::Clock}, {L"Second", 10, 0, ALL, true, AlarmType::Clock}},
         L"Next: First, 10:00 AM Wed"},
    };
    for (const Case& c : cases) {
        ListContext t;
        for (const Planned& p : c.alarms) {
            Alarm* alarm = add_alarm(t.context, p.name, p.type);
            alarm->h_start = p.hour;
            alarm->m_start = p.minute;
            alarm->days = p.days;
            alarm->active = p.active;
        }
        // Each alarm's next ring is worked out from t.now, and the earliest one is named.
        EXPECT_EQ(tray_tooltip_text(t.context, t.now), c.expected) << c.what;
    }
}

TEST(ListCommands, EditingOrRemovingASnoozedAlarmCancelsItsSnoozeAndNothingElseDoes) {
    // Each helper returns an action that runs a command on a given fixture, so every case starts
    // from its own fresh context.
    const auto edit_row = [](int32_t row, bool ok, std::function<void(Alarm*)> change) {
        return [=](ListContext& t) {
            t.editor.ok = ok;
            t.editor.change = change;
            edit_alarm_command(t.context, row, t.prompts.prompts());
        };
    };
    const auto remove_row = [](int32_t row, bool yes) {
        return [=](ListContext& t) {
            t.prompts.answer = yes;
            remove_alarm_command(t.context, row, t.prompts.prompts());
        };
    };
    const auto no_change = [](Alarm*) {};
    const struct {
        const char* what;
        std::function<void(ListContext&)> act;
        bool first_keeps_snooze, second_keeps_snooze;
    } cases[] = {
        {"first edited", edit_row(0, true, no_change), false, true},
        {"first switched off in the editor", edit_row(0, true, [](Alarm* a) { a->active = false; }), false,
         true},
        {"first's editor cancelled", edit_row(0, false, [](Alarm* a) { a->m_start = 45; }), true, true},
        {"first removed", remove_row(0, true), false, true},
        {"first's removal declined", remove_row(0, false), true, true},
        {"second edited", edit_row(1, true, no_change), true, false},
        {"second removed", remove_row(1, true), true, false},
        {"first cloned",
         [](ListContext& t) {
             run_main_command(t.context, MainCommand::ListClone, 0, t.prompts.prompts(), {});
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListContext t;
        const int32_t first = add_alarm(t.context, L"first")->id;
        const int32_t second = add_alarm(t.context, L"second")->id;
        const LocalTime moment{2026, 12, 16, 3, 8, 3, 0};
        // Both alarms are snoozed to the same moment before each action.
        t.context->pending_snoozes = {{first, moment}, {second, moment}};
        c.act(t);
        EXPECT_EQ(snooze_moment_of(t.context, first) != nullptr, c.first_keeps_snooze);
        EXPECT_EQ(snooze_moment_of(t.context, second) != nullptr, c.second_keeps_snooze);
        // The count of pending snoozes matches the two checks, so an action such as cloning adds
        // no snooze of its own.
        EXPECT_EQ(pending_snoozes(t.context).size(),
                  size_t{c.first_keeps_snooze} + size_t{c.second_keeps_snooze})
            << "a clone is not snoozed";
    }
}
