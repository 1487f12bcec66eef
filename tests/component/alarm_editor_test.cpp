// The alarm editor's decisions over a real context: the working copy, the "Enable Alarm" question,
// the refusals while a fired alarm runs or waits, and previews on the alarm window with a real
// image (made with ImageMagick) in the real bitmap cache, a real sound file (made with sox) on the
// real player, a clock the test holds, and the window system replaced by recorders.
#include "ui/alarm_editor.h"

#include "presentation/alarm_window.h"

#include "alarm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What the alarm window was asked to do.
class RecordingSurface : public AlarmWindowSurface {
  public:
    // Holds a reference to the bench's call list, so that list must outlive the surface.
    explicit RecordingSurface(std::vector<std::string>& calls) : calls_(calls) {}
    void show_on_top() override { calls_.push_back("show"); }
    void hide() override { calls_.push_back("hide"); }
    void clear() override { calls_.push_back("clear"); }
    // Only the alpha is recorded, so the tests read fade levels as numbers; for example, halfway
    // through a 1 s fade-out the call is "present 128".
    void present(const DisplayBitmap*, int32_t, int32_t, uint8_t alpha) override {
        calls_.push_back("present " + std::to_string(alpha));
    }

  private:
    std::vector<std::string>& calls_;
};

// The dialog: records the boxes it was asked to show and what the preview state looked like
// each time it was told to follow it.
class RecordingView : public EditorView {
  public:
    // The editor pointer lets preview_changed read the button text and tab state that the editor
    // exposes at that moment.
    explicit RecordingView(AlarmEditor* editor) : editor_(editor) {}
    void show_info(const UserMessage& message) override {
        // Boxes are recorded as "caption | text", which is the form the kBusy and question
        // constants below are written in.
        infos.push_back(message.caption + L" | " + message.text);
    }
    // Records the question and returns whatever answer the test set beforehand, so one answer
    // serves every question of a single close.
    bool ask_yes_no(const UserMessage& message) override {
        questions.push_back(message.caption + L" | " + message.text);
        return answer;
    }
    // Takes a snapshot on each call, so the vectors hold the sequence of states, not just the last
    // one.
    void preview_changed() override {
        button_texts.push_back(preview_button_text(editor_));
        tabs_usable.push_back(tabs_enabled(editor_));
    }

    bool answer = false;
    std::vector<std::wstring> infos, questions, button_texts;
    std::vector<bool> tabs_usable;

  private:
    AlarmEditor* editor_;
};

const std::wstring kBusyPreview =
    L"Alarms Running... | You must wait for running alarms to finish before previewing an alarm.";
const std::wstring kBusySave =
    L"Alarms Running... | You must wait for running alarms to finish before saving your changes.";
const std::wstring kEnableQuestion =
    L"Enable Alarm | This alarm is currently disabled.  Would you like to enable it now?";

// A context with scheduler state, masks, cache, player and the alarm window over a recording
// surface; an editor with a recording view; a 640 x 480 image and a few seconds of sound.
class EditorBench {
  public:
    TestContext test;
    std::vector<std::string> surface;
    AlarmEditor* editor = nullptr;
    RecordingView* view = nullptr;
    std::wstring image, tone;

    // Builds the image and sound with external tools, then lays out the context: scheduler state,
    // presentation from an empty masks file, and the alarm window over the recording surface, all
    // before the editor is created.
    EditorBench() {
        const std::filesystem::path dir = test.dir.path();
        // A 640 x 480 image of one plain colour.
        EXPECT_TRUE(run("convert -size 640x480 xc:'#3080C0' '" + (dir / "sunrise.png").string() + "'"));
        EXPECT_TRUE(
            run("sox -q -n -r 44100 -c 1 '" + (dir / "birds.wav").string() + "' synth 5 sine 500 vol 0.1"));
        write_text_file(dir / "masks.xml", "<config><masks></masks></config>");
        test.create_scheduler();
        test.add_presentation((dir / "masks.xml").wstring());
        test.context->alarm_window = create_alarm_window_record(test.context, new RecordingSurface(surface));
        image = (dir / "sunrise.png").wstring();
        tone = (dir / "birds.wav").wstring();
        editor = create_alarm_editor(test.context);
        // The view needs the editor pointer, so it is made after the editor and only then attached
        // to it.
        view = new RecordingView(editor);
        editor->view = view;
    }
    // Tears down in the reverse order of construction: the editor first, then its view, then the
    // alarm window.
    ~EditorBench() {
        destroy_alarm_editor(editor);
        delete view;
        destroy_alarm_window_record(test.context->alarm_window);
    }

    // Opens the editor on a copy of an alarm with the given visual effect lengths and no sound.
    Alarm* open_on(const std::wstring& image_path, int32_t fade_in, int32_t display, int32_t fade_out,
                   bool active = true) {
        // The source joins the context's alarms, so its id is one the run queue can name. The
        // caller gets the source back, while edits go through editor->alarm.
        Alarm* source = new_alarm(AlarmType::Clock);
        source->name = L"Wake";
        source->days = DAYS_ALL_WEEK;
        source->active = active;
        source->effects->visual->image = image_path;
        source->effects->visual->fade_in = fade_in;
        source->effects->visual->display = display;
        source->effects->visual->fade_out = fade_out;
        test.context->alarms.push_back(source);
        EXPECT_TRUE(begin_editing(editor, source));
        return source;
    }

    // A fired alarm waits in the run queue.
    void fire_alarm(const Alarm* alarm) { test.context->run_queue->ids.push_back(alarm->id); }
    // Times are absolute clock readings in milliseconds, not steps; each call ticks the preview
    // once at that reading.
    void tick_at(uint32_t ms) {
        test.clock_ms = ms;
        tick_preview(editor);
    }
};

// Opens a second time on a source that now carries an error text, with flags set by hand. This
// shows that begin_editing resets the touched flag and the page, and copies everything but the id
// and error text.
TEST(AlarmEditor, WorksOnAFreshCopyThatTheCallerTakesOver) {
    EditorBench bench;
    Alarm* source = bench.open_on(bench.image, 1, 2, 3, false);
    source->error_text = L"Failed: Unable to load source image.";
    bench.editor->enabled_touched = true;
    bench.editor->current_page = 2;
    ASSERT_TRUE(begin_editing(bench.editor, source));

    Alarm* copy = bench.editor->alarm;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_NE(copy->id, source->id);
    EXPECT_TRUE(copy->error_text.empty());
    EXPECT_EQ(copy->name, L"Wake");
    EXPECT_EQ(copy->effects->visual->image, bench.image);
    // The effects are a separate object, so effect edits made during a preview cannot reach the
    // source.
    EXPECT_NE(copy->effects, source->effects);
    EXPECT_FALSE(bench.editor->enabled_touched);
    EXPECT_EQ(bench.editor->current_page, 0);

    // Edits reach the copy only.
    copy->name = L"Changed";
    set_alarm_enabled(bench.editor, true);
    EXPECT_TRUE(copy->active);
    EXPECT_EQ(source->name, L"Wake");
    EXPECT_FALSE(source->active);

    // Ownership of the copy passes to the caller, which must destroy it; the editor is left with
    // no alarm.
    Alarm* taken = take_working_copy(bench.editor);
    EXPECT_EQ(taken, copy);
    EXPECT_EQ(bench.editor->alarm, nullptr);
    destroy_alarm(taken);

    // A null source is refused and leaves the editor without a working copy.
    EXPECT_FALSE(begin_editing(bench.editor, nullptr));
    EXPECT_EQ(bench.editor->alarm, nullptr);
}

// The question comes only on OK, for an alarm that is still inactive, when the box was never
// clicked. Any click counts as touched, even one that ends where it began. For example, "checking
// and unchecking" starts disabled, clicks true then false, and closes disabled without a question.
TEST(AlarmEditor, OkAsksToEnableOnlyADisabledAlarmWhoseBoxWasNeverClicked) {
    const struct {
        const char* what;
        bool active;
        std::vector<bool> clicks; // the "Alarm Enabled" box, in order
        bool save, answer;
        bool asked, active_after;
    } cases[] = {
        {"OK, enabled", true, {}, true, false, false, true},
        {"OK, disabled, Yes", false, {}, true, true, true, true},
        {"OK, disabled, No", false, {}, true, false, true, false},
        {"OK after unchecking", true, {false}, true, true, false, false},
        {"OK after checking and unchecking", false, {true, false}, true, true, false, false},
        {"OK after checking", false, {true}, true, false, false, true},
        {"Cancel, disabled", false, {}, false, true, false, false},
    };
    for (const auto& c : cases) {
        EditorBench bench;
        bench.open_on(L"", 0, 0, 0, c.active);
        for (bool checked : c.clicks)
            set_alarm_enabled(bench.editor, checked);
        bench.view->answer = c.answer;
        // Each of these cases closes. The working copy stays in place after close_editor, which is
        // why its active flag can still be read.
        EXPECT_TRUE(close_editor(bench.editor, c.save)) << c.what;
        EXPECT_EQ(bench.view->questions,
                  c.asked ? std::vector<std::wstring>{kEnableQuestion} : std::vector<std::wstring>{})
            << c.what;
        EXPECT_EQ(bench.editor->alarm->active, c.active_after) << c.what;
        EXPECT_TRUE(bench.view->infos.empty()) << c.what;
    }
}

const std::wstring kNoDayQuestion =
    L"No Day Chosen | This alarm has no day to ring on.  Should it ring once, the next time its hour and "
    L"minute come round, and then switch itself off?\r\n\r\nChoose No to pick its days instead.";

// A clock alarm with no weekday bit set gets the question, including one whose only bit is 0x01.
// Yes sets once and closes; No keeps the dialog open. A once alarm or a countdown is never asked.
// A blank or all-whitespace name becomes "Alarm", while a padded real name is kept as it is. In
// the last case, answering No leaves the name empty.
TEST(AlarmEditor, OkOffersOnceForAnAlarmWithoutADayAndNamesANamelessAlarm) {
    const struct {
        const char* what;
        AlarmType type;
        int32_t days;
        bool once;
        std::wstring name;
        bool save, answer;
        bool asked, closes, once_after;
        std::wstring name_after;
    } cases[] = {
        {"weekdays", AlarmType::Clock, 0x3E, false, L"Wake", true, false, false, true, false, L"Wake"},
        {"no day, Yes", AlarmType::Clock, 0, false, L"Wake", true, true, true, true, true, L"Wake"},
        {"no day, No", AlarmType::Clock, 0, false, L"Wake", true, false, true, false, false, L"Wake"},
        {"only the unused bit, Yes", AlarmType::Clock, 0x01, false, L"Wake", true, true, true, true, true,
         L"Wake"},
        {"once already", AlarmType::Clock, 0, true, L"Wake", true, false, false, true, true, L"Wake"},
        {"no day, Cancel", AlarmType::Clock, 0, false, L"", false, false, false, true, false, L""},
        {"countdown", AlarmType::Countdown, 0, false, L"Tea", true, false, false, true, false, L"Tea"},
        {"empty name", AlarmType::Clock, 0x3E, false, L"", true, false, false, true, false, L"Alarm"},
        {"only spaces", AlarmType::Clock, 0x3E, false, L" \t ", true, false, false, true, false, L"Alarm"},
        {"spaces around a name", AlarmType::Clock, 0x3E, false, L" Wake ", true, false, false, true, false,
         L" Wake "},
        {"no day and no name, No", AlarmType::Clock, 0, false, L"", true, false, true, false, false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorBench bench;
        bench.open_on(L"", 0, 0, 0);
        Alarm* alarm = bench.editor->alarm;
        // Commas here are the comma operator: four plain assignments in order.
        alarm->type = c.type, alarm->days = c.days, alarm->once = c.once, alarm->name = c.name;
        bench.view->answer = c.answer;
        EXPECT_EQ(close_editor(bench.editor, c.save), c.closes);
        EXPECT_EQ(bench.view->questions,
                  c.asked ? std::vector<std::wstring>{kNoDayQuestion} : std::vector<std::wstring>{});
        EXPECT_EQ(alarm->once, c.once_after);
        // No answer ever rewrites the days, including Yes, which only sets once.
        EXPECT_EQ(alarm->days, c.days) << "the weekdays are the user's";
        EXPECT_EQ(alarm->name, c.name_after);
    }
}

// The day question comes before the enable question. After No, the close stops there, and the
// alarm stays disabled with no once flag. On the second try, Yes answers both questions.
TEST(AlarmEditor, NoDayAndDisabledAsksAboutTheDayFirstAndOnlyEnablesOnceItCloses) {
    EditorBench bench;
    bench.open_on(L"", 0, 0, 0, false);
    bench.editor->alarm->days = 0;
    bench.view->answer = false;
    EXPECT_FALSE(close_editor(bench.editor, true));
    EXPECT_EQ(bench.view->questions, std::vector<std::wstring>{kNoDayQuestion});
    bench.view->questions.clear();
    bench.view->answer = true;
    EXPECT_TRUE(close_editor(bench.editor, true));
    EXPECT_EQ(bench.view->questions, (std::vector<std::wstring>{kNoDayQuestion, kEnableQuestion}));
    EXPECT_TRUE(bench.editor->alarm->once);
    EXPECT_TRUE(bench.editor->alarm->active);
}

// OK with a fired alarm waiting shows one message and keeps the dialog open with its edits; it
// asks no question before refusing.
TEST(AlarmEditor, OkWhileAFiredAlarmWaitsKeepsTheDialogOpenWithItsEdits) {
    EditorBench bench;
    Alarm* source = bench.open_on(L"", 0, 0, 0, false);
    bench.editor->alarm->name = L"Later";
    bench.fire_alarm(source);

    EXPECT_FALSE(close_editor(bench.editor, true));
    EXPECT_EQ(bench.view->infos, std::vector<std::wstring>{kBusySave});
    EXPECT_TRUE(bench.view->questions.empty());
    ASSERT_NE(bench.editor->alarm, nullptr);
    EXPECT_EQ(bench.editor->alarm->name, L"Later");

    // Cancel is never refused.
    EXPECT_TRUE(close_editor(bench.editor, false));
    EXPECT_EQ(bench.view->infos.size(), 1u);

    // Once the queue is empty, OK saves and asks about the disabled alarm.
    bench.test.context->run_queue->ids.clear();
    bench.view->answer = true;
    EXPECT_TRUE(close_editor(bench.editor, true));
    EXPECT_EQ(bench.view->questions, std::vector<std::wstring>{kEnableQuestion});
    EXPECT_EQ(bench.editor->alarm->name, L"Later");
    EXPECT_TRUE(bench.editor->alarm->active);
}

// Both a queued alarm and a running one block a preview. A refusal touches neither the button,
// since preview_changed is not called, nor the alarm window.
TEST(AlarmEditor, PreviewIsRefusedWhileAFiredAlarmRunsOrWaits) {
    EditorBench bench;
    Alarm* source = bench.open_on(bench.image, 0, 5, 0);
    bench.fire_alarm(source);
    EXPECT_FALSE(start_preview(bench.editor));
    EXPECT_EQ(bench.view->infos, std::vector<std::wstring>{kBusyPreview});
    EXPECT_FALSE(bench.editor->previewing);
    EXPECT_TRUE(bench.view->button_texts.empty()); // the button keeps its text
    EXPECT_TRUE(bench.surface.empty());

    bench.test.context->run_queue->ids.clear();
    bench.test.context->running_alarm = source;
    // With no preview running, the toggle tries to start one and is refused the same way.
    toggle_preview(bench.editor);
    EXPECT_EQ(bench.view->infos.size(), 2u);
    EXPECT_FALSE(bench.editor->previewing);
    // Cleared before the bench is torn down.
    bench.test.context->running_alarm = nullptr;
}

// Effect lengths are in seconds and the preview starts at 5000 ms. The display runs from 5000 to
// 6000 at 255, and the fade-out runs from 6000 to 7000. At 6500, half of 255 gives 128, and 7001
// is past the end.
TEST(AlarmEditor, PreviewRunsOnTheAlarmWindowUntilItsEffectsAreOver) {
    EditorBench bench;
    bench.open_on(bench.image, 0, 1, 1);
    select_page(bench.editor, 1);
    bench.test.clock_ms = 5000;
    ASSERT_TRUE(start_preview(bench.editor));
    EXPECT_TRUE(bench.editor->previewing);
    EXPECT_TRUE(bench.editor->alarm->effects->running);
    EXPECT_EQ(bench.view->button_texts, std::vector<std::wstring>{L"Stop Alarm Effect"});
    // While previewing, tabs are unusable and the visual page is hidden even though tab 1 is
    // selected.
    EXPECT_EQ(bench.view->tabs_usable, std::vector<bool>{false});
    EXPECT_FALSE(visible_pages(bench.editor).visual);
    EXPECT_EQ(bench.surface, (std::vector<std::string>{"present 0", "show"}));

    bench.tick_at(5500);
    bench.tick_at(6500);
    EXPECT_TRUE(bench.editor->previewing);
    EXPECT_EQ(bench.surface, (std::vector<std::string>{"present 0", "show", "present 255", "present 128"}));

    bench.tick_at(7001); // display 1 s and fade-out 1 s are over
    EXPECT_FALSE(bench.editor->previewing);
    EXPECT_FALSE(bench.editor->alarm->effects->running);
    EXPECT_EQ(bench.surface.back(), "hide");
    EXPECT_EQ(bench.view->button_texts,
              (std::vector<std::wstring>{L"Stop Alarm Effect", L"Preview Alarm Effect"}));
    EXPECT_EQ(bench.view->tabs_usable, (std::vector<bool>{false, true}));
    EXPECT_TRUE(visible_pages(bench.editor).visual);
    EXPECT_TRUE(bench.view->infos.empty());

    // Later ticks of a timer that has not stopped yet do nothing.
    const size_t calls = bench.surface.size();
    bench.tick_at(8000);
    EXPECT_EQ(bench.surface.size(), calls);
}

// Run once ending by a click on the alarm window and once by the button. Either way, the preview
// stops, the window hides and the click flag is cleared for the next preview.
TEST(AlarmEditor, PreviewEndsOnAClickOnTheAlarmWindowAndOnTheButton) {
    for (bool by_button : {false, true}) {
        EditorBench bench;
        bench.open_on(bench.image, 0, 60, 0);
        ASSERT_TRUE(start_preview(bench.editor));
        bench.tick_at(1200);
        EXPECT_TRUE(bench.editor->previewing);
        if (by_button) {
            toggle_preview(bench.editor);
        } else {
            bench.test.context->alarm_window->clicked = true;
            bench.tick_at(1300);
        }
        EXPECT_FALSE(bench.editor->previewing) << by_button;
        EXPECT_FALSE(bench.editor->alarm->effects->running) << by_button;
        EXPECT_EQ(bench.surface.back(), "hide") << by_button;
        EXPECT_FALSE(bench.test.context->alarm_window->clicked) << by_button;
        EXPECT_EQ(bench.view->button_texts.back(), L"Preview Alarm Effect") << by_button;
    }
}

// A missing image fails the start without a message. preview_changed still fires twice: first as
// the start and then as the stop.
TEST(AlarmEditor, PreviewOfAMissingImageEndsAtOnceWithoutAMessage) {
    EditorBench bench;
    bench.open_on(bench.image + L".gone", 0, 5, 0);
    EXPECT_FALSE(start_preview(bench.editor));
    EXPECT_FALSE(bench.editor->previewing);
    EXPECT_FALSE(bench.editor->alarm->effects->running);
    // The button flashes "Stop Alarm Effect" and returns; nothing is shown on the alarm window.
    EXPECT_EQ(bench.view->button_texts,
              (std::vector<std::wstring>{L"Stop Alarm Effect", L"Preview Alarm Effect"}));
    EXPECT_TRUE(bench.view->infos.empty());
    EXPECT_EQ(std::count(bench.surface.begin(), bench.surface.end(), "show"), 0);
}

// A fired alarm ends the preview on the next tick and stops the preview's sound. The window gets
// just one more present call and no hide.
TEST(AlarmEditor, PreviewGivesWayToAFiredAlarmAndLeavesItTheWindow) {
    EditorBench bench;
    Alarm* source = bench.open_on(bench.image, 0, 60, 0);
    bench.editor->alarm->effects->audio->media = bench.tone;
    bench.editor->alarm->effects->audio->duration = 5;
    ASSERT_TRUE(start_preview(bench.editor));
    bench.tick_at(1100);
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(bench.test.context->audio_player));

    bench.fire_alarm(source);
    const size_t calls = bench.surface.size();
    bench.tick_at(1200);
    EXPECT_FALSE(bench.editor->previewing);
    EXPECT_FALSE(bench.editor->alarm->effects->running);
    // The preview's sound ends, but the window is left as it is for the waiting alarm.
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(bench.test.context->audio_player));
    EXPECT_EQ(bench.surface.size(), calls + 1); // only the last frame of the preview
    EXPECT_EQ(bench.view->button_texts.back(), L"Preview Alarm Effect");
    EXPECT_TRUE(bench.view->infos.empty());
}

// Closing with OK or Cancel stops a sound-only preview, silences the player and hides the window.
TEST(AlarmEditor, ClosingEndsARunningPreview) {
    for (bool save : {false, true}) {
        EditorBench bench;
        bench.open_on(L"", 0, 0, 0);
        bench.editor->alarm->effects->audio->media = bench.tone;
        bench.editor->alarm->effects->audio->duration = 5;
        ASSERT_TRUE(start_preview(bench.editor));
        EXPECT_TRUE(engine::WMAudioPlayer::is_playing(bench.test.context->audio_player));
        EXPECT_TRUE(close_editor(bench.editor, save));
        EXPECT_FALSE(bench.editor->previewing) << save;
        EXPECT_FALSE(bench.editor->alarm->effects->running) << save;
        EXPECT_FALSE(engine::WMAudioPlayer::is_playing(bench.test.context->audio_player)) << save;
        EXPECT_EQ(bench.surface.back(), "hide") << save;
    }
}

// One bench serves every case, so each case sets the type before selecting the tab. A countdown
// has no time page, and tab 3 is out of range, so it shows no page at all.
TEST(AlarmEditor, EachTabShowsItsOwnPageAndACountdownAlarmNoneUnderTheFirst) {
    EditorBench bench;
    bench.open_on(L"", 0, 0, 0);
    const struct {
        AlarmType type;
        int32_t tab;
        bool time, visual, audio;
    } cases[] = {
        {AlarmType::Clock, 0, true, false, false},     {AlarmType::Clock, 1, false, true, false},
        {AlarmType::Clock, 2, false, false, true},     {AlarmType::Countdown, 0, false, false, false},
        {AlarmType::Countdown, 1, false, true, false}, {AlarmType::Countdown, 2, false, false, true},
        {AlarmType::Clock, 3, false, false, false},
    };
    for (const auto& c : cases) {
        bench.editor->alarm->type = c.type;
        select_page(bench.editor, c.tab);
        const EditorPageVisibility pages = visible_pages(bench.editor);
        EXPECT_EQ(pages.time, c.time) << c.tab;
        EXPECT_EQ(pages.visual, c.visual) << c.tab;
        EXPECT_EQ(pages.audio, c.audio) << c.tab;
    }
}

} // namespace
