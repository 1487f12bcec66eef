/*
 * Component tests that drive the alarm scheduler tick by tick on two clocks the tests set
 * themselves: a wall clock (`t.now`, a LocalTime) and a millisecond clock (`t.clock_ms`).
 * `SchedulerFixture` builds a context with a recent log, an alarm window over `CountingSurface`
 * and a generated one-second sound. It adds weekday 07:30 clock alarms and calls `scheduler_tick`
 * after moving the millisecond clock. `SnoozeFixture` moves both clocks together as seconds after
 * Monday 07:30:00. `Restart` builds a second context over the files an earlier fixture saved.
 * `RingFixture` adds ring-until-answered alarms and records the missed texts. Each test sets the
 * clocks, ticks, and then checks `running_alarm`, the run queue, the fired log, pending snoozes,
 * the history and the saved XML.
 */
#include "scheduler/scheduler.h"

#include "context/app_storage.h"
#include "model/builtin_media.h"
#include "presentation/alarm_window.h"
#include "scheduler/recent_log.h"

#include "alarm_fixture.h"
#include "program_folder.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// A window surface that draws nothing and only counts how often the scheduler shows and hides the
// alarm window, so tests can assert on window traffic without a real display.
class CountingSurface : public AlarmWindowSurface {
  public:
    int shown = 0, hidden = 0;
    std::wstring title;
    std::vector<std::wstring> titles_shown; // the window's title each time it came on screen
    void set_title(const std::wstring& text) override { title = text; }
    // The title is copied at the moment of showing, so `titles_shown` keeps the title each run had
    // even after later runs overwrite `title`.
    void show_on_top() override {
        ++shown;
        titles_shown.push_back(title);
    }
    void hide() override { ++hidden; }
    void clear() override {}
    void present(const DisplayBitmap*, int32_t, int32_t, uint8_t) override {}
};

// A context with a scheduler, an alarm window over a counting surface, a real player and a
// one-second sound; the clock stands at Monday 07:30.
struct SchedulerFixture {
    TestContext t;
    // A raw pointer that the fixture hands to `create_alarm_window_record` in the constructor; the
    // tests read its counters directly through this pointer.
    CountingSurface* surface = new CountingSurface;
    // Counters bumped by the two context hooks the constructor installs, so tests can see how
    // often the history would be shown and the alarm list redrawn.
    int history_shown = 0, list_changed = 0;
    std::wstring sound;

    // The scheduler is created only after the clock is set to 07:30, because later tests rely on
    // it treating that as the minute it starts from.
    SchedulerFixture() {
        t.add_presentation((t.dir / "no-masks.xml").wstring()); // no alarm here uses a mask
        t.now = LocalTime{2026, 12, 14, 1, 7, 30, 0};           // a Monday
        t.create_scheduler();
        t.context->recent_log = create_recent_log();
        t.context->alarm_window = create_alarm_window_record(t.context, surface);
        // Both hooks capture `this`, so they stay valid only while the fixture lives; the fixture
        // owns the context through `t`, so the context dies with it.
        t.context->hooks.show_history_after_run = [this] { ++history_shown; };
        t.context->hooks.alarm_list_changed = [this] { ++list_changed; };
        const auto path = t.dir / "beep.wav";
        // sox writes a one-second 440 Hz mono sine at 8000 Hz into the test folder; the path is
        // single-quoted so that spaces in the temporary directory survive the shell.
        const std::string command = "sox -q -n -r 8000 -c 1 '" + path.string() + "' synth 1 sine 440";
        // On any nonzero exit status `sound` stays empty; tests that need a playable file check
        // for this first and stop with a message instead of failing later on a missing file.
        if (std::system(command.c_str()) == 0)
            sound = path.wstring();
    }
    // A run that is still going when the test ends has its effects stopped while the alarm window
    // still exists, since the window is destroyed on the next line.
    ~SchedulerFixture() {
        if (t.context->running_alarm != nullptr)
            stop_effects(t.context->alarm_window, t.context->running_alarm->effects, false);
        destroy_alarm_window_record(t.context->alarm_window);
        destroy_recent_log(t.context->recent_log);
    }

    // A clock alarm at 07:30 on weekdays whose sound part lasts the given seconds.
    Alarm* add_alarm(const std::wstring& name, int32_t seconds) {
        // Each alarm gets its own effects block from `new_alarm`; the audio part is pointed at the
        // generated sound and its duration set, so a run lasts exactly `seconds` on the
        // millisecond clock.
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->name = name;
        alarm->h_start = 7, alarm->m_start = 30;
        // The cases in the first test show this mask's meaning: Monday through Friday match,
        // Saturday and Sunday do not, bit 0 is unused and 0x80 is Sunday.
        alarm->days = 0x3E;
        alarm->active = true;
        alarm->effects->audio->media = sound;
        alarm->effects->audio->duration = seconds;
        // Alarms are appended, and the test with two alarms at the same minute shows that list
        // order decides which runs first.
        t.context->alarms.push_back(alarm);
        return alarm;
    }

    // Only the millisecond clock moves here; callers change `t.now` themselves when the wall clock
    // should move, which lets tests shift one clock without the other.
    void tick_at(uint32_t ms) {
        t.clock_ms = ms;
        scheduler_tick(t.context);
    }
};

// A pure check of `alarm_is_due` against a day of week (0 = Sunday), an hour and a minute, with no
// scheduler involved.
TEST(Scheduler, DueOnlyInItsMinuteOnItsDaysWhenActiveClock) {
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->h_start = 7, alarm->m_start = 30, alarm->days = 0x3E, alarm->active = true;
    // Each case takes a fresh clone of the base alarm, applies its change, and states whether the
    // alarm is due at that day and time.
    const struct {
        const char* what;
        std::function<void(Alarm*)> change;
        int day, hour, minute;
        bool due;
    } cases[] = {
        {"Monday 07:30", [](Alarm*) {}, 1, 7, 30, true},
        {"Friday 07:30", [](Alarm*) {}, 5, 7, 30, true},
        {"Saturday", [](Alarm*) {}, 6, 7, 30, false},
        {"Sunday", [](Alarm*) {}, 0, 7, 30, false},
        {"next minute", [](Alarm*) {}, 1, 7, 31, false},
        {"evening hour", [](Alarm*) {}, 1, 19, 30, false},
        {"inactive", [](Alarm* a) { a->active = false; }, 1, 7, 30, false},
        {"no days", [](Alarm* a) { a->days = 0; }, 1, 7, 30, false},
        {"only the unused bit", [](Alarm* a) { a->days = 0x01; }, 1, 7, 30, false},
        {"countdown", [](Alarm* a) { a->type = AlarmType::Countdown; }, 1, 7, 30, false},
        {"once, no days, on a Saturday", [](Alarm* a) { a->once = true, a->days = 0; }, 6, 7, 30, true},
        {"once, other minute", [](Alarm* a) { a->once = true; }, 6, 7, 31, false},
        {"once, switched off", [](Alarm* a) { a->once = true, a->active = false; }, 1, 7, 30, false},
        {"Sunday bit on Sunday", [](Alarm* a) { a->days = 0x80; }, 0, 7, 30, true},
        {"Sunday bit on Monday", [](Alarm* a) { a->days = 0x80; }, 1, 7, 30, false},
    };
    // Cloning per case keeps one case's change, such as switching `type` to countdown, from
    // leaking into the next.
    for (const auto& c : cases) {
        Alarm* copy = clone_alarm(alarm);
        // The clone is forced active before the change, so only the "switched off" and "inactive"
        // cases test an inactive alarm.
        copy->active = true;
        c.change(copy);
        // The case name is streamed into the failure message, because a loop over an array gives
        // no other way to tell which row failed.
        EXPECT_EQ(alarm_is_due(copy, c.day, c.hour, c.minute), c.due) << c.what;
        destroy_alarm(copy);
    }
    destroy_alarm(alarm);
}

// Walks one run from start to finish and then checks the fired log's two-minute guard
// (`FIRED_LOG_MEMORY_MS`) against a repeat within the same minute.
TEST(Scheduler, AlarmRunsOnceLogsItsRunAndIsNotQueuedAgainForTwoMinutes) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty()) << "sox could not make the test sound";
    Alarm* alarm = f.add_alarm(L"Wake", 2);

    // The first tick at 1000 ms starts the 07:30 alarm: it becomes the running alarm and its
    // window is shown once.
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_TRUE(alarms_busy(f.t.context));
    EXPECT_EQ(f.surface->shown, 1);
    f.tick_at(2500);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
    // The run started at 1000 ms with a 2 s sound part, so 3001 ms is the first tick past its end;
    // 2500 ms above was still inside it.
    f.tick_at(3001); // the sound part's 2 s are over
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    EXPECT_FALSE(alarms_busy(f.t.context));
    EXPECT_EQ(f.history_shown, 1);
    // A finished run leaves one history entry with an empty error text, and the history hook fires
    // once.
    ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
    EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->name, L"Wake");
    EXPECT_TRUE(entry_at(f.t.context->recent_log, 0)->error_text.empty());

    // The rest of 07:30 (and 07:31, were it due) passes without a second run.
    for (uint32_t ms = 3011; ms < 3001 + FIRED_LOG_MEMORY_MS; ms += 7919)
        f.tick_at(ms);
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 1);
    EXPECT_FALSE(alarms_busy(f.t.context));
    // More than two minutes after its finish (the clock set back to 07:30) the fired entry
    // expires, and the alarm fires again from the next tick on.
    f.tick_at(3001 + FIRED_LOG_MEMORY_MS + 1);
    f.tick_at(3001 + FIRED_LOG_MEMORY_MS + 11);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
}

// With two alarms due in the same minute, the second waits in the queue while the first runs.
TEST(Scheduler, AlarmsDueTogetherRunOneAfterAnotherInListOrder) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* first = f.add_alarm(L"first", 1);
    Alarm* second = f.add_alarm(L"second", 1);
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->running_alarm, first);
    // The first ends at 2001 ms (1 s after 1000). `alarms_busy` is still true because the second
    // is queued, though nothing runs yet.
    f.tick_at(2001);
    EXPECT_EQ(f.t.context->running_alarm, nullptr) << "the next starts on the following tick";
    EXPECT_TRUE(alarms_busy(f.t.context));
    // The queued alarm starts on the tick after the one that ended its predecessor.
    f.tick_at(2011);
    EXPECT_EQ(f.t.context->running_alarm, second);
    // Each run's window is named after its alarm when it comes on screen (its title and what a
    // screen reader calls it).
    EXPECT_EQ(f.surface->titles_shown, (std::vector<std::wstring>{L"Alarm: first", L"Alarm: second"}));
    // A name made only of spaces gives the bare "Alarm" title, with no "Alarm: " prefix.
    EXPECT_EQ(alarm_window_title(L"  "), L"Alarm") << "a blank name";
}

// A start that fails needs no playable sound, so this test runs even when sox could not make one.
TEST(Scheduler, FailedStartIsRecordedOnTheAlarmAndInTheHistory) {
    SchedulerFixture f;
    Alarm* alarm = f.add_alarm(L"Broken", 1);
    // The picture points at a file that does not exist, so starting the effects fails before any
    // window appears.
    alarm->effects->visual->image = (f.t.dir / "gone.png").wstring();
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    // The failure text is stored on the alarm itself and again in its history entry, and the
    // history and list hooks each fire once.
    EXPECT_EQ(alarm->error_text, L"Failed: Unable to load source image.");
    EXPECT_EQ(f.surface->shown, 0);
    ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
    EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->error_text, L"Failed: Unable to load source image.");
    EXPECT_EQ(f.history_shown, 1);
    EXPECT_EQ(f.list_changed, 1);
    // The failed attempt still counts as the alarm's run for its minute, so a second tick in 07:30
    // does not try again.
    f.tick_at(1010);
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 1) << "not retried within its minute";
}

// A 60 s alarm is ended by `end_running_alarm`; the request is only recorded, and the next tick
// does the ending.
TEST(Scheduler, ClickOrEndRunningAlarmEndsItOnTheNextTick) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    f.add_alarm(L"Long", 60);
    f.tick_at(1000);
    ASSERT_NE(f.t.context->running_alarm, nullptr);
    // Between this call and the next tick, `running_alarm` is still set.
    end_running_alarm(f.t.context);
    f.tick_at(1010);
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    EXPECT_GE(f.surface->hidden, 1);
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 1);
}

// A finished run keeps its alarm out of the queue for two minutes; `forget_fired` drops that
// guard, the step the editor relies on after a change.
TEST(Scheduler, ForgettingTheFiredEntryLetsAnEditedAlarmFireAgainAtOnce) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.add_alarm(L"Again", 1);
    f.tick_at(1000);
    f.tick_at(2001);
    f.tick_at(2011);
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    // At 2011 ms the alarm has finished and the same minute is still current, so without this call
    // the tick at 2021 would start nothing.
    forget_fired(f.t.context, alarm);
    f.tick_at(2021);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
}

} // namespace

namespace {

// The local wall clock in a zone with daylight saving time, read the way the program reads it.
struct ZoneClock {
    // `TZ` is set for the fixture's lifetime, and `tzset` in the constructor makes `localtime_r`
    // pick the zone up.
    ScopedEnv tz{"TZ", std::string("Europe/Berlin")};
    ZoneClock() { tzset(); }
    ~ZoneClock() { tzset(); }
    // Converts a UTC moment to the LocalTime field order the scheduler uses: year, month (1 to
    // 12), day, day of week (0 = Sunday), hour, minute, second.
    static LocalTime at(time_t when) {
        tm local{};
        localtime_r(&when, &local);
        return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
    }
};

// Runs the scheduler every 20 s of real time from `from` to `to` (UTC seconds), the clocks
// following; gives the number of runs the history recorded.
int runs_between(SchedulerFixture& f, time_t from, time_t to) {
    // Twenty-second steps give each local minute at least two ticks, so a step never skips a
    // minute outright and any skip the scheduler sees comes from the zone's change of offset.
    for (time_t when = from; when <= to; when += 20) {
        f.t.now = ZoneClock::at(when);
        // The millisecond clock starts at 1 ms and moves in step with real time even when the
        // local clock jumps an hour, as a monotonic clock would.
        f.tick_at(static_cast<uint32_t>((when - from) * 1000 + 1));
    }
    return recent_log_size(f.t.context->recent_log);
}

// `next_scheduler_wakeup` gives how long the program may sleep: frame-rate ticks while busy,
// otherwise the seconds to the next preparation (five seconds before a due minute) or to the next
// minute.
TEST(Heartbeat, WakesForTheNextPreparationOrMinuteAndEveryFrameWhileBusy) {
    SchedulerFixture f;
    Alarm* alarm = f.add_alarm(L"07:31", 1);
    alarm->m_start = 31;
    // The alarm is at 07:31. At 07:30:00 the preparation at 07:30:55 is 55 s ahead; at :55 the
    // minute itself is 5 s ahead; at 07:31:20 nothing is due at 07:32, so the wait is the 40 s to
    // the next minute.
    const struct {
        int32_t minute, second;
        bool busy;
        SchedulerWakeup wake;
    } cases[] = {
        {30, 0, false, {false, 55}},  // 07:31 is due next: prepare at 07:30:55
        {30, 54, false, {false, 1}},  //
        {30, 55, false, {false, 5}},  // prepared: next the minute itself
        {30, 59, false, {false, 1}},  //
        {31, 0, false, {false, 60}},  // nothing due at 07:32: the minute's safety net
        {31, 20, false, {false, 40}}, //
        {31, 60, false, {false, 1}},  // a leap second
        {30, 20, true, {true, 0}},    // an alarm runs or waits: frames
    };
    // Only the minute and second of the fixture's clock change per case, so hour and day stay at
    // Monday 07.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "07:" << c.minute << ":" << c.second << (c.busy ? " busy" : ""));
        // `running_alarm` is set by hand to make the context look busy without running anything;
        // it is reset after the loop so the fixture's destructor does not try to stop effects that
        // never started.
        f.t.context->running_alarm = c.busy ? alarm : nullptr;
        LocalTime now = f.t.now;
        // Second 60 is a leap second; the expected 1 s shows the wait never drops below one
        // second, even when the remaining time works out to zero.
        now.minute = c.minute, now.second = c.second;
        const SchedulerWakeup wake = next_scheduler_wakeup(f.t.context, now);
        EXPECT_EQ(wake.frames, c.wake.frames);
        EXPECT_EQ(wake.seconds_ahead, c.wake.seconds_ahead);
    }
    f.t.context->running_alarm = nullptr;
}

// Checks that a run due at 07:31 is prerolled at 07:30:55 and that the run then uses that same
// player instead of opening the sound again.
TEST(Preparation, TheNextRunIsPreparedBeforeItsMinuteAndStartsOnWhatWasPrepared) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.add_alarm(L"07:31", 1);
    alarm->m_start = 31;
    AlarmWindow* window = f.t.context->alarm_window;

    // At :54 the preparation moment has not come, so no player is prepared.
    f.t.now.second = 54;
    f.tick_at(1000);
    EXPECT_EQ(window->prepared_player, nullptr) << "too early to prepare";
    // At :55 the window holds a prepared player, and the context's prepared run names this alarm.
    f.t.now.second = 55;
    f.tick_at(2000);
    ASSERT_NE(window->prepared_player, nullptr);
    EXPECT_TRUE(effects_prepared(window, alarm->effects));
    EXPECT_EQ(f.t.context->prepared_run->alarm_id, alarm->id);
    engine::WMAudioPlayer_t* prepared = window->prepared_player;

    // At the due minute the run starts on the prepared player, but playback waits for the first
    // frame, so the picture appears before the sound.
    f.t.now.minute = 31, f.t.now.second = 0;
    f.tick_at(3000);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_EQ(window->run_player, prepared) << "the run must use the prerolled sound";
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(prepared)) << "the picture goes first";
    // Ten milliseconds later the first frame has been drawn and the sound is playing.
    f.tick_at(3010); // the first frame
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(prepared));
    f.tick_at(4500); // the one-second sound is over
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    EXPECT_EQ(window->prepared_player, nullptr) << "a prepared pipeline serves one run";
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 1);
}

// A prepared pipeline must be released if, before its minute, the alarm is removed, switched off
// or moved; each case starts from a fresh fixture.
TEST(Preparation, WhatWasPreparedIsReleasedWhenTheAlarmWillNotFire) {
    const struct {
        const char* change;
        std::function<void(SchedulerFixture&, Alarm*)> apply;
    } changes[] = {
        {"removed",
         [](SchedulerFixture& f, Alarm* alarm) {
             auto& alarms = f.t.context->alarms;
             alarms.erase(std::find(alarms.begin(), alarms.end(), alarm));
             destroy_alarm(alarm);
         }},
        {"switched off", [](SchedulerFixture&, Alarm* alarm) { alarm->active = false; }},
        {"moved to another minute", [](SchedulerFixture&, Alarm* alarm) { alarm->m_start = 45; }},
    };
    // Each change runs in its own fixture, so an alarm destroyed in the "removed" case cannot
    // affect the other cases.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        SchedulerFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.add_alarm(L"07:31", 1);
        alarm->m_start = 31;
        // At :56 the preparation window for 07:31 has opened, so the first tick prepares.
        f.t.now.second = 56;
        f.tick_at(1000);
        ASSERT_NE(f.t.context->alarm_window->prepared_player, nullptr);
        c.apply(f, alarm);
        // A change to the alarm list asks the scheduler for a tick; this one at :57 stands for
        // that tick, and it must drop the preparation.
        f.t.now.second = 57; // the tick a changed list asks for
        f.tick_at(1100);
        EXPECT_EQ(f.t.context->alarm_window->prepared_player, nullptr);
        // The prepared run's alarm id goes back to 0 once nothing is prepared.
        EXPECT_EQ(f.t.context->prepared_run->alarm_id, 0);
        f.t.now.minute = 31, f.t.now.second = 0;
        f.tick_at(2000);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
    }
}

// A preparation that fails because the sound file is missing leaves no trace that would stop the
// ordinary start from trying again.
TEST(Preparation, AFailedPreparationLeavesTheStartToFailOrSucceedAsBefore) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    const auto late_sound = f.t.dir / "late.wav";
    Alarm* alarm = f.add_alarm(L"07:31", 1);
    alarm->m_start = 31;
    // The path is set before the file exists, so the preparation at :55 fails.
    alarm->effects->audio->media = late_sound.wstring(); // not there yet
    f.t.now.second = 55;
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->alarm_window->prepared_player, nullptr);
    // The file appears between the failed preparation and the due minute, so the ordinary start
    // finds it.
    std::filesystem::copy_file(f.sound, late_sound); // the file arrives before the minute
    f.t.now.minute = 31, f.t.now.second = 0;
    f.tick_at(2000);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_TRUE(alarm->error_text.empty());
    // With nothing prepared, the run uses the context's own audio player instead.
    EXPECT_EQ(f.t.context->alarm_window->run_player, f.t.context->audio_player);
}

// When the wall clock jumps forward, alarms in the skipped minutes are queued by due time, not by
// list order; 07:35 is added before 07:32 here.
TEST(MissedMinutes, AJumpForwardQueuesTheSkippedMinutesAlarmsInTheOrderTheyWereDue) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    // Three alarms at 07:35, 07:32 and 07:38, added in that order, so list order and due order
    // differ.
    Alarm* later = f.add_alarm(L"07:35", 1);
    later->m_start = 35;
    Alarm* earlier = f.add_alarm(L"07:32", 1);
    earlier->m_start = 32;
    Alarm* after_jump = f.add_alarm(L"07:38", 1);
    after_jump->m_start = 38;

    // The first tick at 07:30 records the last minute seen; nothing is due then.
    f.tick_at(1000); // 07:30
    EXPECT_FALSE(alarms_busy(f.t.context));
    // The jump from 07:30 to 07:37 covers 07:32 and 07:35; 07:38 lies beyond it.
    f.t.now.minute = 37; // the machine slept seven minutes
    f.tick_at(2000);
    EXPECT_EQ(f.t.context->running_alarm, earlier);
    // 07:32 runs at once and 07:35 waits as the only id in the queue.
    ASSERT_EQ(f.t.context->run_queue->ids.size(), 1u);
    EXPECT_EQ(f.t.context->run_queue->ids.front(), later->id);
    // Each alarm lasts one second, so these ticks finish the first, start the second and finish
    // it.
    for (uint32_t ms : {3500u, 5000u, 6500u}) // one finishes, the next starts and finishes
        f.tick_at(ms);
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 2);
    EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->name, L"07:32");
    EXPECT_EQ(entry_at(f.t.context->recent_log, 1)->name, L"07:35");
    EXPECT_FALSE(alarms_busy(f.t.context)) << "07:38 is not due yet";
}

// The scheduler counts missed minutes from the minute it was created in (07:30), so a 07:31 alarm
// still rings when the first tick comes only at 07:33.
TEST(MissedMinutes, AMinuteThatPassesBeforeTheFirstTickStillRings) {
    SchedulerFixture f; // the scheduler starts at 07:30
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.add_alarm(L"07:31", 1);
    alarm->m_start = 31;
    f.t.now.minute = 33; // start-up was slow, or the machine slept before the first tick
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
}

// A three-hour jump catches up only the sixty minutes before the new time: 06:30 through 07:29.
TEST(MissedMinutes, OnlyTheLastSixtyMinutesOfALongJumpAreCaughtUp) {
    SchedulerFixture f;
    ASSERT_FALSE(f.sound.empty());
    // The alarms at 05:00 and 06:29 fall outside that window; 07:10 and 06:30 fall inside, and
    // 06:30 is added last though it is due first.
    const struct { int32_t hour, minute; } times[] = {{5, 0}, {6, 29}, {7, 10}, {6, 30}};
    std::vector<Alarm*> alarms;
    for (const auto& at : times) {
        alarms.push_back(f.add_alarm(L"", 1));
        alarms.back()->h_start = at.hour, alarms.back()->m_start = at.minute;
    }
    // The first tick at 04:30 sets the last minute seen.
    f.t.now.hour = 4, f.t.now.minute = 30;
    f.tick_at(1000);
    // From 04:30 to 07:30 is 180 minutes, but only 06:30 to 07:29 are caught up.
    f.t.now.hour = 7, f.t.now.minute = 30; // three hours later: 06:30 to 07:29 are caught up
    f.tick_at(2000);
    // 06:30 runs first as the earlier of the two, and 07:10 waits in the queue.
    EXPECT_EQ(f.t.context->running_alarm, alarms[3]);
    ASSERT_EQ(f.t.context->run_queue->ids.size(), 1u);
    EXPECT_EQ(f.t.context->run_queue->ids.front(), alarms[2]->id);
}

// Over a daylight-saving change the catch-up uses the minute count, not the clock reading: the
// spring 02:30 that never shows still rings once, and the autumn 02:30 that shows twice rings
// once.
TEST(MissedMinutes, TheSkippedSpringHourRingsAndTheRepeatedAutumnHourRingsOnce) {
    ZoneClock zone;
    const struct {
        const char* change;
        time_t from, to; // UTC
    } cases[] = {
        // 2026-03-29: 02:00 CET becomes 03:00 CEST; from 01:58 to 03:02 local time.
        {"spring", 1774745880, 1774746120},
        // 2026-10-25: 03:00 CEST becomes 02:00 CET; from 01:58 CEST to 03:02 CET.
        {"autumn", 1792886280, 1792893720},
    };
    // Each case needs its own fixture, so the two changes of offset share no history or fired log.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        SchedulerFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.add_alarm(L"02:30 on Sundays", 1);
        // `DAY_SUNDAY` is used because both changes of offset fall on a Sunday, as the case
        // comments say.
        alarm->h_start = 2, alarm->m_start = 30, alarm->days = DAY_SUNDAY;
        // The count is the number of history entries, so a second run would show up as 2.
        EXPECT_EQ(runs_between(f, c.from, c.to), 1);
    }
}

// `local_minute_number` counts local wall-clock minutes from the epoch's midnight, ignoring zones.
TEST(MissedMinutes, TheWallClockMinuteCountFollowsTheCalendar) {
    const struct {
        LocalTime time;
        int64_t minute;
    } cases[] = {
        {{1970, 1, 1, 4, 0, 0, 0}, 0},           {{1970, 1, 2, 5, 0, 1, 0}, 1441},
        {{2024, 2, 29, 4, 23, 59, 0}, 28487519}, {{2024, 3, 1, 5, 0, 0, 0}, 28487520},
        {{1969, 12, 31, 3, 23, 59, 0}, -1},
    };
    // The second case is 24 × 60 + 1 = 1441, a full day plus a minute; a leap day's last minute
    // and the next day's first differ by exactly one; the minute before the epoch is -1.
    for (const auto& c : cases)
        EXPECT_EQ(local_minute_number(c.time), c.minute)
            << c.time.year << "-" << c.time.month << "-" << c.time.day;
}

} // namespace

// `resume_minutes_since` gives the scheduler the minute at which an earlier session stopped, so
// the minutes from then until now are caught up once.
TEST(MissedMinutes, AfterAnUpdateTheMinutesTheProgramWasDownForRingOnce) {
    SchedulerFixture f; // starts at 07:30; the program quit for the updater at 07:05
    ASSERT_FALSE(f.sound.empty());
    const struct { int32_t hour, minute; } times[] = {{7, 5}, {7, 10}, {7, 25}, {6, 0}};
    std::vector<Alarm*> alarms;
    for (const auto& at : times) {
        alarms.push_back(f.add_alarm(L"", 1));
        alarms.back()->h_start = at.hour, alarms.back()->m_start = at.minute;
    }
    // The last minute of the earlier session is 07:05, taken from the fixture's clock with only
    // the minute changed.
    LocalTime left = f.t.now;
    left.minute = 5;
    // The call comes before the first tick, so that first tick does the catch-up.
    resume_minutes_since(f.t.context, local_minute_number(left));
    f.tick_at(1000);
    // 07:05 had its turn before the program quit; 06:00 was long before.
    EXPECT_EQ(f.t.context->running_alarm, alarms[1]);
    // Ringing: 07:10, with 07:25 queued; 07:05 is excluded as the minute the earlier session
    // already had, and 06:00 lies before it.
    ASSERT_EQ(f.t.context->run_queue->ids.size(), 1u);
    EXPECT_EQ(f.t.context->run_queue->ids.front(), alarms[2]->id);
}

namespace {

// The scheduler fixture with both clocks moved together: tick_after(s) sets the wall clock to s
// seconds after Monday 07:30:00 and the millisecond clock to 1000 + s * 1000, then ticks.
struct SnoozeFixture : SchedulerFixture {
    // The base fixture is built first and has already set `t.now` to 07:30:00 when this member is
    // initialised, so `start` is that moment's second count.
    const int64_t start = local_second_number(t.now);

    // The millisecond clock starts at 1000 ms for second 0, which matches the plain fixture's
    // first `tick_at(1000)`.
    void tick_after(int64_t seconds) {
        t.now = local_time_of_second(start + seconds);
        tick_at(static_cast<uint32_t>(1000 + seconds * 1000));
    }
    // Loads settings from the test folder and changes the snooze length; without this the default
    // length applies.
    void use_snooze_minutes(int32_t minutes) {
        t.context->settings =
            load_settings(t.context->file_system, (t.dir / "settings.xml").wstring(), t.screen);
        // `ASSERT_TRUE` in a void helper only returns from the helper, so the test goes on even if
        // the setting was refused.
        ASSERT_TRUE(set_settings_snooze_minutes(t.context->settings, minutes));
    }
    // Seconds after 07:30:00 at which the alarm's pending snooze rings; -1 when it has none.
    int64_t snooze_second(const Alarm* alarm) const {
        // A null moment means no pending snooze for that id; -1 cannot be confused with a real
        // result here, because snoozes come after 07:30:00.
        const LocalTime* moment = snooze_moment_of(t.context, alarm->id);
        return moment != nullptr ? local_second_number(*moment) - start : -1;
    }
    // A 60-second alarm at 07:30, started by the first tick and snoozed (finished) at 07:30:21.
    Alarm* snoozed_alarm() {
        // Sixty seconds of sound keeps the run going well past second 20, so the snooze comes from
        // the user and not from the run ending.
        Alarm* alarm = add_alarm(L"Wake", 60);
        tick_after(0);
        EXPECT_EQ(t.context->running_alarm, alarm);
        tick_after(20);
        // The snooze request returns true when an alarm is running; the run itself ends on the
        // following tick at 21 s, which is why the snooze is counted from 07:30:21.
        EXPECT_TRUE(snooze_running_alarm(t.context));
        tick_after(21);
        EXPECT_EQ(t.context->running_alarm, nullptr);
        return alarm;
    }
};

// Scans the fired log's entries by alarm id, so the test sees whether the two-minute guard is
// currently holding this alarm.
bool in_fired_log(const AppContext* context, const Alarm* alarm) {
    for (const FiredLog::Entry& entry : context->fired_log->entries)
        if (entry.alarm_id == alarm->id)
            return true;
    return false;
}

// End and Snooze end a run the same way (hidden window, history entry, fired log); only Snooze
// leaves a pending moment that rings again after the set length.
TEST(Snooze, EndsTheRunAsEndDoesAndTheAlarmRingsAgainWholeAfterTheLength) {
    const struct {
        const char* way;
        bool snooze;
        int32_t minutes; // the snooze length set
    } cases[] = {
        {"End", false, 10},
        {"Snooze, shortest", true, 1},
        {"Snooze, default length", true, SNOOZE_MINUTES_DEFAULT},
        {"Snooze, longest", true, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        SnoozeFixture f;
        ASSERT_FALSE(f.sound.empty());
        // Setting 10 minutes for End checks that the setting by itself schedules nothing.
        f.use_snooze_minutes(c.minutes);
        Alarm* alarm = f.add_alarm(L"Wake", 60);
        f.tick_after(0);
        ASSERT_EQ(f.t.context->running_alarm, alarm);
        f.tick_after(20);
        // Both requests leave the run going until the next tick, as the next assertion checks.
        if (c.snooze)
            EXPECT_TRUE(snooze_running_alarm(f.t.context));
        else
            end_running_alarm(f.t.context);
        // At second 20 the request has been made but not yet acted on.
        EXPECT_EQ(f.t.context->running_alarm, alarm) << "ends on the next tick";
        f.tick_after(21);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
        EXPECT_EQ(f.surface->hidden, 1);
        EXPECT_EQ(f.history_shown, 1);
        EXPECT_TRUE(in_fired_log(f.t.context, alarm));
        ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
        EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->name, L"Wake");
        EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->snoozed, c.snooze);
        EXPECT_EQ(any_snooze_pending(f.t.context), c.snooze);
        // For End, a tick 31 minutes later, beyond the longest snooze length, finds nothing to
        // run.
        if (!c.snooze) {
            f.tick_after(21 + 31 * 60);
            EXPECT_FALSE(alarms_busy(f.t.context));
            continue;
        }
        // With the snooze at 07:30:21 and a length of n minutes, the ring is at 21 + 60n seconds,
        // for example 621 for ten minutes.
        const int64_t rings = 21 + int64_t{c.minutes} * 60;
        EXPECT_EQ(f.snooze_second(alarm), rings);
        ASSERT_EQ(pending_snoozes(f.t.context).size(), 1u);
        EXPECT_EQ(pending_snoozes(f.t.context).begin()->first, alarm->id);
        // The pending moment is a LocalTime, and even 30 minutes later it is still Monday.
        EXPECT_EQ(snooze_moment_of(f.t.context, alarm->id)->day_of_week, 1) << "still Monday";
        EXPECT_GE(f.list_changed, 1) << "the row says when it rings again";

        // One second early nothing runs; the ring comes on exactly the due second.
        f.tick_after(rings - 1);
        EXPECT_FALSE(alarms_busy(f.t.context));
        f.tick_after(rings);
        EXPECT_EQ(f.t.context->running_alarm, alarm);
        EXPECT_EQ(f.surface->shown, 2) << "the picture comes back";
        EXPECT_FALSE(any_snooze_pending(f.t.context));
        // Whole: its full 60 seconds again, then an ordinary history entry.
        f.tick_after(rings + 59);
        EXPECT_EQ(f.t.context->running_alarm, alarm);
        // The repeat run lasts its full 60 s from the ring: still on at +59, ended at +61, with a
        // second history entry that is not marked as snoozed.
        f.tick_after(rings + 61);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
        ASSERT_EQ(recent_log_size(f.t.context->recent_log), 2);
        EXPECT_FALSE(entry_at(f.t.context->recent_log, 1)->snoozed);
        EXPECT_FALSE(any_snooze_pending(f.t.context));
    }
}

// With a one-minute snooze the ring (81 s) comes while the fired log still remembers the run that
// ended at 21 s, so the snooze must pass the guard.
TEST(Snooze, TheTwoMinuteGuardDoesNotHoldBackAOneMinuteSnooze) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    f.use_snooze_minutes(1);
    Alarm* alarm = f.snoozed_alarm();
    // At 80 s the run ended 59 s ago, the fired entry is still there, and nothing runs yet.
    f.tick_after(80);
    ASSERT_TRUE(in_fired_log(f.t.context, alarm)) << "finished 59 s ago: the guard still holds it";
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    // At 81 s the snooze rings although the fired entry may still be present.
    f.tick_after(81);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
}

// Snoozing the repeat run replaces the pending moment with one counted from the new snooze; the
// old one does not survive alongside it.
TEST(Snooze, SnoozingTheRingAgainSnoozesAnewFromThen) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.snoozed_alarm(); // rings again at 07:40 AM:21
    // The first snooze (default length) rings at 621 s.
    f.tick_after(621);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    f.tick_after(630);
    EXPECT_TRUE(snooze_running_alarm(f.t.context));
    f.tick_after(631);
    // The second snooze ends that run at 631 s, so the new ring is at 631 + 600 = 1231 s.
    EXPECT_EQ(f.snooze_second(alarm), 631 + 600);
    EXPECT_EQ(pending_snoozes(f.t.context).size(), 1u);
    ASSERT_EQ(recent_log_size(f.t.context->recent_log), 2);
    EXPECT_TRUE(entry_at(f.t.context->recent_log, 1)->snoozed);
    // One second before the new moment nothing runs.
    f.tick_after(1230);
    EXPECT_FALSE(alarms_busy(f.t.context));
    f.tick_after(1231);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
}

// With no alarm running, the snooze request returns false and leaves nothing pending.
TEST(Snooze, NothingIsSnoozedWhenNoAlarmRuns) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    // The alarm is moved to 07:45, so nothing is due at the first tick.
    f.add_alarm(L"Wake", 60)->m_start = 45;
    f.tick_after(0);
    EXPECT_FALSE(snooze_running_alarm(f.t.context));
    f.tick_after(1);
    EXPECT_FALSE(any_snooze_pending(f.t.context));
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 0);
}

// Each way of withdrawing the alarm before 621 s must also drop its pending snooze, leaving only
// the first run's history entry.
TEST(Snooze, APendingSnoozeDoesNotRingOnceCancelledRemovedOrSwitchedOff) {
    const struct {
        const char* how;
        std::function<void(SnoozeFixture&, Alarm*)> apply;
    } cases[] = {
        {"cancelled",
         [](SnoozeFixture& f, Alarm* alarm) {
             // Cancelling returns true only while a snooze is pending for that id; the second call
             // finds none.
             EXPECT_TRUE(cancel_snooze(f.t.context, alarm->id));
             EXPECT_FALSE(cancel_snooze(f.t.context, alarm->id)) << "only one was pending";
         }},
        {"all cancelled", [](SnoozeFixture& f, Alarm*) { EXPECT_EQ(cancel_all_snoozes(f.t.context), 1); }},
        {"switched off", [](SnoozeFixture&, Alarm* alarm) { alarm->active = false; }},
        {"removed from the list",
         [](SnoozeFixture& f, Alarm* alarm) {
             auto& alarms = f.t.context->alarms;
             alarms.erase(std::find(alarms.begin(), alarms.end(), alarm));
             destroy_alarm(alarm);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SnoozeFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.snoozed_alarm();
        // The id is copied now because the "removed" case destroys the alarm, after which
        // `alarm->id` can no longer be read.
        const int32_t id = alarm->id;
        ASSERT_EQ(f.snooze_second(alarm), 621);
        c.apply(f, alarm);
        // The ticks go past the snooze moment (621) and far beyond it, so a late ring would also
        // show.
        for (int64_t second : {300, 621, 622, 2000})
            f.tick_after(second);
        EXPECT_FALSE(alarms_busy(f.t.context));
        EXPECT_EQ(recent_log_size(f.t.context->recent_log), 1);
        EXPECT_EQ(snooze_moment_of(f.t.context, id), nullptr);
        EXPECT_FALSE(any_snooze_pending(f.t.context));
    }
}

// Any run of the alarm, not only the snooze's own ring, fulfils the pending snooze.
TEST(Snooze, AnyRunOfTheAlarmFulfilsItsPendingSnooze) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.snoozed_alarm();
    // The fired entry from the run that ended at 21 s would block a new run within two minutes;
    // forgetting it lets the queued run start at 30 s.
    forget_fired(f.t.context, alarm);
    // Queued straight into the run queue, outside the minute check.
    enqueue_alarm(f.t.context, alarm); // queued by other means before its snooze fell due
    f.tick_after(30);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_FALSE(any_snooze_pending(f.t.context));
    // The 60-second run started at 30 s is over by 91 s.
    f.tick_after(91); // that run is over
    f.tick_after(621);
    EXPECT_FALSE(alarms_busy(f.t.context)) << "the snooze's second brings no second run";
    EXPECT_EQ(recent_log_size(f.t.context->recent_log), 2);
}

// After a gap in ticks, a late snooze rings if it is no more than an hour overdue; beyond that it
// is dropped without a run.
TEST(Snooze, TheMachineAsleepPastTheSnoozeRingsItWithinTheHourAndDropsItAfter) {
    const struct {
        int64_t woke; // seconds after 07:30:00; the snooze was due at 621
        bool rings;
    } cases[] = {{621 + 30 * 60, true}, {621 + 60 * 60, true}, {621 + 60 * 60 + 1, false}};
    // Each case ticks only once after the snooze, at the moment the machine woke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.woke);
        SnoozeFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.snoozed_alarm();
        // One second past the hour the snooze is gone without running.
        f.tick_after(c.woke);
        EXPECT_EQ(f.t.context->running_alarm, c.rings ? alarm : nullptr);
        EXPECT_FALSE(any_snooze_pending(f.t.context));
    }
}

// If the wall clock goes back past a pending snooze while the millisecond clock runs on, the
// snooze rings at once and does not wait for its moment to come round again.
TEST(Snooze, AClockSetBackPastTheSnoozeRingsItAtOnce) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.snoozed_alarm(); // due at 07:40:21
    f.tick_after(200);
    EXPECT_FALSE(alarms_busy(f.t.context));
    f.t.now = local_time_of_second(f.start + 201 - 3600); // set back an hour: 06:33:21
    f.tick_at(202000);                                    // the millisecond clock runs on
    EXPECT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_FALSE(any_snooze_pending(f.t.context));
}

// A pending snooze is written to the saved alarms file at Exit and checked at the next start
// against how far the new start is from its moment.
TEST(Snooze, ASnoozePendingAtExitIsSavedAndHonouredAtTheNextStartWithinTheHour) {
    // The first run: snoozed at 07:30:21 for ten minutes, then everything saved as Exit does.
    SnoozeFixture before;
    ASSERT_FALSE(before.sound.empty());
    before.use_snooze_minutes(10);
    before.snoozed_alarm();
    // `save_all` stands for the save that Exit does; the snooze is saved as a `snoozed_until`
    // attribute in local time to the second.
    ASSERT_TRUE(save_all(before.t.context));
    EXPECT_NE(read_text_file(before.t.dir / "alarms.xml").find("snoozed_until=\"2026-12-14 07:40:21\""),
              std::string::npos);

    // The snooze is kept if the start is up to an hour after its moment, or before it by no more
    // than the longest snooze length (30 minutes); otherwise it is dropped and the drop is logged.
    const struct {
        const char* start;
        int64_t started; // seconds after 07:30:00
        bool kept, rings_at_once;
    } cases[] = {
        {"before its moment", 321, true, false},
        {"half an hour after it", 621 + 30 * 60, true, true},
        {"an hour after it", 621 + 60 * 60, true, true},
        {"past the hour", 621 + 60 * 60 + 1, false, false},
        {"further before it than the longest snooze", 621 - 30 * 60 - 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        SnoozeFixture after;
        // The fixture made a scheduler at 07:30; it is destroyed so that the loaded files and a
        // new scheduler made at the case's start time decide what happens.
        destroy_scheduler_state(after.t.context);
        for (const char* file : {"alarms.xml", "settings.xml"})
            std::filesystem::copy_file(before.t.dir / file, after.t.dir / file);
        // The clock is set before loading because the load decides whether to keep the saved
        // snooze against the current time.
        after.t.now = local_time_of_second(after.start + c.started);
        load_all(after.t.context);
        // Creating the scheduler state after the load follows the order the program uses at
        // start-up.
        create_scheduler_state(after.t.context);
        ASSERT_EQ(after.t.context->alarms.size(), 1u);
        Alarm* alarm = after.t.context->alarms[0];
        EXPECT_EQ(after.snooze_second(alarm), c.kept ? 621 : -1);
        // The log is searched for the drop message by its text and the alarm's name.
        bool dropped_logged = false;
        for (const std::string& message : after.t.log_messages())
            dropped_logged =
                dropped_logged || message.find("Dropped the snooze of Wake") != std::string::npos;
        EXPECT_EQ(dropped_logged, !c.kept);

        // The first tick is at the start moment itself; a snooze kept while overdue rings here.
        after.tick_after(c.started);
        EXPECT_EQ(after.t.context->running_alarm, c.rings_at_once ? alarm : nullptr);
        // A snooze kept from before its moment rings only at 621 s: one second earlier nothing
        // runs.
        if (c.kept && !c.rings_at_once) {
            after.tick_after(620);
            EXPECT_FALSE(alarms_busy(after.t.context));
            after.tick_after(621);
            EXPECT_EQ(after.t.context->running_alarm, alarm);
        }
        EXPECT_FALSE(any_snooze_pending(after.t.context));
    }
}

TEST(Heartbeat, WakesForAPendingSnoozeWhenItComesFirst) {
    SnoozeFixture f;
    Alarm* next_minute = f.add_alarm(L"07:31", 1);
    next_minute->m_start = 31;
    const struct {
        int64_t snooze, now; // seconds after 07:30:00
        int32_t seconds_ahead;
    } cases[] = {
        {40, 10, 30},  // before the preparation at 07:30:55
        {40, 39, 1},   //
        {58, 50, 5},   // the preparation first
        {58, 56, 2},   // prepared: the snooze before the minute
        {900, 0, 55},  // far off: the preparation
        {900, 61, 59}, // far off: the minute
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snooze << " " << c.now);
        f.t.context->pending_snoozes = {{next_minute->id, local_time_of_second(f.start + c.snooze)}};
        const SchedulerWakeup wake =
            next_scheduler_wakeup(f.t.context, local_time_of_second(f.start + c.now));
        EXPECT_FALSE(wake.frames);
        EXPECT_EQ(wake.seconds_ahead, c.seconds_ahead);
    }
    f.t.context->pending_snoozes.clear();
}

TEST(MissedMinutes, TheWallClockSecondCountGoesBothWaysWithTheWeekday) {
    const LocalTime times[] = {
        {1970, 1, 1, 4, 0, 0, 0}, {1970, 1, 1, 4, 0, 0, 59},     {2024, 2, 29, 4, 23, 59, 59},
        {2024, 3, 1, 5, 0, 0, 0}, {2026, 12, 14, 1, 7, 30, 21},  {2000, 2, 29, 2, 12, 0, 1},
        {2100, 3, 1, 1, 0, 0, 0}, {1969, 12, 31, 3, 23, 59, 59},
    };
    for (const LocalTime& time : times) {
        SCOPED_TRACE(testing::Message() << time.year << "-" << time.month << "-" << time.day);
        const int64_t second = local_second_number(time);
        EXPECT_EQ(second, local_minute_number(time) * 60 + time.second);
        const LocalTime back = local_time_of_second(second);
        EXPECT_EQ(back.year, time.year);
        EXPECT_EQ(back.month, time.month);
        EXPECT_EQ(back.day, time.day);
        EXPECT_EQ(back.day_of_week, time.day_of_week);
        EXPECT_EQ(back.hour, time.hour);
        EXPECT_EQ(back.minute, time.minute);
        EXPECT_EQ(back.second, time.second);
    }
}

} // namespace

namespace {

// A later start of the program over the files an earlier one left in its data folder: a fresh
// context (fresh ids) that loads them as start-up does, its clock at `seconds` after Monday
// 07:30:00, and its scheduler made then.
struct Restart : SnoozeFixture {
    // Starts from a complete fixture and then takes down its scheduler, so the state is rebuilt
    // from the earlier fixture's files instead of the empty start.
    Restart(const SchedulerFixture& before, int64_t seconds) {
        // Both files are copied only if the earlier run wrote them; a missing settings file leaves
        // the defaults.
        destroy_scheduler_state(t.context);
        for (const char* file : {"alarms.xml", "settings.xml"})
            if (std::filesystem::exists(before.t.dir / file))
                std::filesystem::copy_file(before.t.dir / file, t.dir / file);
        // The new scheduler is created at `seconds` after 07:30:00, so its catch-up starts from
        // the restart's minute.
        t.now = local_time_of_second(start + seconds);
        load_all(t.context);
        create_scheduler_state(t.context);
    }
    // Alarms loaded into the new context get fresh ids, so tests find them by name.
    Alarm* named(const std::wstring& name) const {
        for (Alarm* alarm : t.context->alarms)
            if (alarm->name == name)
                return alarm;
        return nullptr;
    }
    // Ticks from `from` to `to` seconds after 07:30:00 and names the alarms that started.
    std::vector<std::wstring> runs_between(int64_t from, int64_t to) {
        // Ticks once per second; a run still going on the next second is not listed twice, because
        // the same name at the back is skipped.
        std::vector<std::wstring> started;
        for (int64_t second = from; second <= to; second += 1) {
            tick_after(second);
            const Alarm* running = t.context->running_alarm;
            if (running != nullptr && (started.empty() || started.back() != running->name))
                started.push_back(running->name);
            // Each run is ended as soon as it is seen, so the next queued alarm can start on a
            // following tick.
            if (running != nullptr)
                end_running_alarm(t.context);
        }
        return started;
    }
};

// The last_rung attribute of the named alarm in a saved alarms.xml; empty when it has none.
std::string last_rung_in_file(const std::filesystem::path& file, const std::string& name) {
    // A plain text search rather than an XML parse: the attribute counts as the named alarm's only
    // if it comes before that alarm's closing tag.
    const std::string text = read_text_file(file);
    const size_t alarm = text.find("name=\"" + name + "\"");
    if (alarm == std::string::npos)
        return "";
    const size_t end = text.find("</alarm>", alarm);
    const size_t attribute = text.find("last_rung=\"", alarm);
    // If the next `last_rung` attribute comes after the closing tag, it belongs to a later alarm,
    // and this one has none.
    if (attribute == std::string::npos || attribute > end)
        return "";
    // Eleven is the length of `last_rung="`, so `value` points at the first character inside the
    // quotes.
    const size_t value = attribute + 11;
    return text.substr(value, text.find('"', value) - value);
}

// The minute an alarm last rang is stored in the alarms file when each run ends, so a restart
// within the same minute does not ring it again.
TEST(RestartWithinTheMinute, TheAlarmThatRangDoesNotRingAgainTheOtherOfItsMinuteStillDoes) {
    // Two alarms at 07:30: the first rings and is ended; the program dies while the second
    // rings (killed: nothing is saved but what the ended run wrote).
    SnoozeFixture before;
    ASSERT_FALSE(before.sound.empty());
    before.add_alarm(L"first", 60);
    Alarm* second = before.add_alarm(L"second", 60);
    // The first alarm starts at 07:30:00 and is ended at once.
    before.tick_after(0);
    end_running_alarm(before.t.context);
    // At 5 s the first run ends and is written to disk; at 6 s the second starts, and it is cut
    // short because the fixture is abandoned.
    before.tick_after(5);
    before.tick_after(6);
    ASSERT_EQ(before.t.context->running_alarm, second);
    const auto alarms_xml = before.t.dir / "alarms.xml";
    ASSERT_TRUE(std::filesystem::exists(alarms_xml)) << "written when the run ended, not at Exit";
    // The record is the local minute without seconds.
    EXPECT_EQ(last_rung_in_file(alarms_xml, "first"), "2026-12-14 07:30");
    EXPECT_EQ(last_rung_in_file(alarms_xml, "second"), "") << "a run cut short is not recorded";

    // Started again within the minute: the second rings again, the first does not.
    Restart again(before, 20);
    EXPECT_EQ(again.runs_between(20, 59), std::vector<std::wstring>{L"second"});
    EXPECT_EQ(last_rung_in_file(again.t.dir / "alarms.xml", "second"), "2026-12-14 07:30");

    // And a third start in that minute rings neither.
    Restart third(again, 40);
    EXPECT_TRUE(third.runs_between(40, 59).empty());
    // Both are still due the next day.
    EXPECT_EQ(third.runs_between(24 * 3600, 24 * 3600 + 2), (std::vector<std::wstring>{L"first", L"second"}));
}

// Each of the three ways a run can end writes `last_rung`, so a catch-up after a crash skips that
// minute.
TEST(RestartWithinTheMinute, EveryWayARunEndsIsRecordedAndACatchUpAfterACrashSkipsIt) {
    const struct {
        const char* how;
        std::function<void(SnoozeFixture&)> end;
    } ends[] = {
        {"its effects are over", [](SnoozeFixture& f) { f.tick_after(3); }},
        {"End", [](SnoozeFixture& f) { end_running_alarm(f.t.context), f.tick_after(1); }},
        {"Snooze", [](SnoozeFixture& f) { snooze_running_alarm(f.t.context), f.tick_after(1); }},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.how);
        SnoozeFixture before;
        ASSERT_FALSE(before.sound.empty());
        Alarm* alarm = before.add_alarm(L"Wake", 2);
        // The second alarm rings at 07:31 and is left running when the fixture is abandoned,
        // standing for a crash.
        before.add_alarm(L"Other", 2)->m_start = 31; // rings at 07:31, then the program is killed
        before.tick_after(0);
        ASSERT_EQ(before.t.context->running_alarm, alarm);
        c.end(before);
        ASSERT_EQ(before.t.context->running_alarm, nullptr);
        EXPECT_EQ(last_rung_in_file(before.t.dir / "alarms.xml", "Wake"), "2026-12-14 07:30");
        // At 60 s the other alarm is running, still unrecorded.
        before.tick_after(60);
        ASSERT_NE(before.t.context->running_alarm, nullptr);

        // Back at 07:32 after a crash, catching up from 07:29: 07:30 has rung, 07:31 rings again.
        Restart again(before, 120);
        // The catch-up starts three minutes before 07:32, at 07:29, so both 07:30 and 07:31 are
        // inside it.
        resume_minutes_since(again.t.context, local_minute_number(again.t.now) - 3);
        again.tick_after(120);
        ASSERT_NE(again.t.context->running_alarm, nullptr);
        EXPECT_EQ(again.t.context->running_alarm->name, L"Other");
        EXPECT_TRUE(again.t.context->run_queue->ids.empty()) << "Wake is not queued again";
    }
}

// `forget_fired` also clears the restored minute record, as it does for the fired log in the same
// session.
TEST(RestartWithinTheMinute, AnEditedTimeForgetsTheMinuteRung) {
    SnoozeFixture before;
    ASSERT_FALSE(before.sound.empty());
    before.add_alarm(L"Wake", 60);
    before.tick_after(0);
    end_running_alarm(before.t.context);
    before.tick_after(1);
    Restart again(before, 20);
    Alarm* alarm = again.named(L"Wake");
    ASSERT_NE(alarm, nullptr);
    // The editor changed its time away and back: like the fired log, the record lets it ring.
    forget_fired(again.t.context, alarm);
    again.tick_after(21);
    EXPECT_EQ(again.t.context->running_alarm, alarm);
}

// A once alarm ignores its weekdays, rings the next time its time comes, then switches itself off
// and is saved that way.
TEST(OnceAlarm, RingsTheNextTimeItsTimeComesRoundThenSwitchesOffOnDisk) {
    SnoozeFixture f;
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.add_alarm(L"Once", 60);
    alarm->once = true;
    alarm->days = 0; // a once alarm needs no weekday
    alarm->m_start = 31;
    // Due at 07:31 today, whatever its days say; so say the next alarm and the wake timer.
    const NextAlarmDue next = next_alarm_due(f.t.context, f.t.now);
    EXPECT_EQ(next.alarm, alarm);
    // 07:31 is one minute after the fixture's 07:30.
    EXPECT_EQ(next.minute, local_minute_number(f.t.now) + 1);
    f.tick_after(60);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    end_running_alarm(f.t.context);
    f.tick_after(61);
    // Ending the run switches the alarm off and saves it, so nothing more is due.
    EXPECT_FALSE(alarm->active);
    EXPECT_EQ(next_alarm_due(f.t.context, f.t.now).alarm, nullptr);
    const std::string saved = read_text_file(f.t.dir / "alarms.xml");
    EXPECT_NE(saved.find("active=\"false\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("once=\"true\""), std::string::npos) << saved;
    // The day it rings next is stored for programs that know no once alarms: Tuesday, 07:31
    // having passed.
    EXPECT_NE(saved.find("days=\"4\""), std::string::npos) << saved;
    // Ticking at 07:31 the next day starts nothing.
    f.tick_after(24 * 3600 + 60);
    EXPECT_FALSE(alarms_busy(f.t.context)) << "not the next day";
}

// A once alarm stays switched on while a snooze of it is pending, and goes off only after the
// snooze has rung or been cancelled.
TEST(OnceAlarm, ASnoozedOnceAlarmStaysOnUntilItsSnoozeHasRungOrIsCancelled) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "snooze cancelled" : "snooze rung and ended");
        SnoozeFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.add_alarm(L"Once", 60);
        alarm->once = true;
        // Its days stay at the weekday mask here; due at 07:30 on Monday either way.
        f.tick_after(0);
        ASSERT_TRUE(snooze_running_alarm(f.t.context));
        f.tick_after(1);
        EXPECT_TRUE(alarm->active);
        ASSERT_NE(snooze_moment_of(f.t.context, alarm->id), nullptr);
        if (cancel) {
            EXPECT_EQ(cancel_all_snoozes(f.t.context), 1);
        } else {
            // The default snooze from 07:30:01 rings at 601 s.
            f.tick_after(601);
            ASSERT_EQ(f.t.context->running_alarm, alarm);
            end_running_alarm(f.t.context);
            f.tick_after(602);
        }
        // Both paths end with the alarm switched off.
        EXPECT_FALSE(alarm->active);
    }
}

} // namespace
// In a program folder, where the built-in picture and sound can be had.
TEST(BuiltinStandIn, AMissingPictureOrSoundRingsWithTheBuiltInOneAndTheRunIsRecordedWithWhatFailed) {
    const struct {
        const char* what;
        bool picture_gone, sound_gone;
        const wchar_t* error;
    } cases[] = {
        {"picture gone", true, false,
         L"Failed: Unable to load source image. Rang with the built-in picture."},
        {"sound gone", false, true,
         L"Failed: Unable to load audio file. Rang with the built-in alarm sound."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchedulerFixture f;
        // `ProgramFolder` over the test folder is what makes the built-in picture and sound
        // available in these cases.
        ProgramFolder folder(f.t.dir.path());
        ASSERT_FALSE(f.sound.empty());
        int runs_started = 0, runs_ended = 0;
        // The hooks capture local counters by reference; they are used only inside this loop
        // iteration, while the counters still exist.
        f.t.context->hooks.run_started = [&runs_started](const Alarm*) { ++runs_started; };
        f.t.context->hooks.run_ended = [&runs_ended] { ++runs_ended; };
        Alarm* alarm = f.add_alarm(L"Moved", 2);
        // The picture starts as the built-in one, which always loads, so in the "sound gone" case
        // only the sound is missing.
        alarm->effects->visual->image = BUILTIN_PICTURE_PATH;
        alarm->effects->visual->display = 1;
        if (c.picture_gone)
            alarm->effects->visual->image = (f.t.dir / "moved away.png").wstring();
        if (c.sound_gone)
            alarm->effects->audio->media = (f.t.dir / "moved away.ogg").wstring();

        f.tick_at(1000);
        // It rings: the window is up and the run has begun, with the failure on the alarm.
        EXPECT_EQ(f.t.context->running_alarm, alarm);
        EXPECT_EQ(f.surface->shown, 1);
        EXPECT_EQ(runs_started, 1);
        EXPECT_EQ(alarm->error_text, c.error);
        EXPECT_TRUE(alarm->rang_with_builtin);
        // Only the missing part is recorded, under its own field.
        EXPECT_EQ(alarm->missing_picture.empty(), !c.picture_gone);
        EXPECT_EQ(alarm->missing_sound.empty(), !c.sound_gone);
        EXPECT_EQ(f.list_changed, 1) << "the row shows it at once";
        f.tick_at(3001);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
        // A run like any other in the history, with what failed in its entry.
        EXPECT_EQ(runs_ended, 1);
        ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
        EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->error_text, c.error);
        EXPECT_FALSE(entry_at(f.t.context->recent_log, 0)->snoozed);
    }
}

TEST(BuiltinStandIn, ALaterRunOnTheAlarmsOwnFilesClearsWhatTheStandInLeft) {
    SchedulerFixture f;
    ProgramFolder folder(f.t.dir.path());
    ASSERT_FALSE(f.sound.empty());
    Alarm* alarm = f.add_alarm(L"Back", 1);
    const std::wstring sound = alarm->effects->audio->media;
    alarm->effects->audio->media = (f.t.dir / "away.wav").wstring();
    f.tick_at(1000);
    ASSERT_TRUE(alarm->rang_with_builtin);
    f.tick_at(2001);
    ASSERT_EQ(f.t.context->running_alarm, nullptr);

    alarm->effects->audio->media = sound; // the file is back (as after a restore)
    forget_fired(f.t.context, alarm);
    f.tick_at(2011);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_TRUE(alarm->error_text.empty());
    EXPECT_FALSE(alarm->rang_with_builtin);
}

TEST(BuiltinStandIn, WithoutTheBuiltInFilesTheStartFailsAsBefore) {
    SchedulerFixture f; // the working directory has no data folder
    Alarm* alarm = f.add_alarm(L"Nothing to fall back on", 1);
    alarm->effects->audio->media = (f.t.dir / "away.wav").wstring();
    f.tick_at(1000);
    EXPECT_EQ(f.t.context->running_alarm, nullptr);
    // The error has no "Rang with" suffix because nothing was used in its place.
    EXPECT_EQ(alarm->error_text, L"Failed: Unable to load audio file.");
    EXPECT_FALSE(alarm->rang_with_builtin);
}

namespace {

// Alarms that ring until answered, on the snooze fixture's clocks (seconds after 07:30:00).
struct RingFixture : SnoozeFixture {
    // Every text passed to `hooks.run_missed`, in order; the last test compares its length with
    // what the context kept.
    std::vector<std::wstring> missed; // what hooks.run_missed was given
    int ended = 0;                    // hooks.run_ended

    // Hooks are installed in the constructor, so every test using this fixture counts ended and
    // missed runs from the first tick.
    RingFixture() {
        t.context->hooks.run_missed = [this](const std::wstring& text) { missed.push_back(text); };
        t.context->hooks.run_ended = [this] { ++ended; };
    }
    // Settings are loaded only if absent, so a later snooze-length change acts on the same
    // settings object.
    void use_ring_limit(int32_t minutes) {
        if (t.context->settings == nullptr)
            t.context->settings =
                load_settings(t.context->file_system, (t.dir / "settings.xml").wstring(), t.screen);
        ASSERT_TRUE(set_settings_ring_limit_minutes(t.context->settings, minutes));
    }
    // A weekday 07:30 alarm whose designed run (a one-second sound played for 2 s) is short.
    Alarm* ringing_alarm() {
        Alarm* alarm = add_alarm(L"Wake", 2);
        alarm->ring_until_answered = true;
        return alarm;
    }
    // Reports whether the window is held open past the alarm's designed length.
    bool held() const { return t.context->alarm_window->held; }
    // Asks the run player whether it loops, the second sign of a ring-until-answered run.
    bool looping() const { return engine::WMAudioPlayer::is_looping(t.context->alarm_window->run_player); }
};

} // namespace

// Long past its designed 2 s, and past the file's own end, the run rings on, sound looping,
// until the user answers it; the answer ends it as it ends any run, with no missed mark.
TEST(RingUntilAnswered, HoldsPastTheDesignedLengthUntilEndedOrSnoozed) {
    // Each answer is given at 9:59, one second before the default limit of 10 minutes, so the
    // answer ends the run and not the limit.
    const struct {
        const char* way;
        std::function<void(AppContext*)> answer;
        bool snoozed;
    } cases[] = {
        {"End (tray, notification)", [](AppContext* c) { end_running_alarm(c); }, false},
        {"a press on the picture", [](AppContext* c) { c->alarm_window->clicked = true; }, false},
        {"Snooze", [](AppContext* c) { EXPECT_TRUE(snooze_running_alarm(c)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        RingFixture f;
        ASSERT_FALSE(f.sound.empty());
        Alarm* alarm = f.ringing_alarm();
        f.tick_after(0);
        ASSERT_EQ(f.t.context->running_alarm, alarm);
        EXPECT_TRUE(f.held());
        EXPECT_TRUE(f.looping());
        // The run goes on at 3 and 4 s, past its designed 2 s and the sound's 1 s, and at 60 s and
        // 9:59.
        for (int64_t second : {3, 4, 60, 9 * 60 + 59}) {
            f.tick_after(second);
            EXPECT_EQ(f.t.context->running_alarm, alarm) << second << " s: still ringing";
        }
        EXPECT_TRUE(engine::WMAudioPlayer::is_playing(f.t.context->alarm_window->run_player))
            << "the one-second sound still plays";
        EXPECT_EQ(recent_log_size(f.t.context->recent_log), 0);
        // A press on the picture is only a flag on the window; the tick after it ends the run like
        // End does.
        c.answer(f.t.context);
        // The same second is ticked again so the wall clock does not cross the 10-minute limit.
        f.tick_after(9 * 60 + 59);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
        EXPECT_FALSE(f.held());
        EXPECT_EQ(f.ended, 1);
        ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
        EXPECT_EQ(entry_at(f.t.context->recent_log, 0)->snoozed, c.snoozed);
        EXPECT_FALSE(entry_at(f.t.context->recent_log, 0)->unanswered);
        EXPECT_EQ(any_snooze_pending(f.t.context), c.snoozed);
        EXPECT_TRUE(f.missed.empty());
        EXPECT_TRUE(f.t.context->missed_runs.empty());
    }
}

// Unanswered, the run ends when the limit passes: marked unanswered in the history, one
// "Missed" text for the desktop and the tray. A snoozed alarm that rings again unanswered is
// missed at the time of that ring.
TEST(RingUntilAnswered, TheLimitEndsTheRunAsUnansweredAndLeavesTheMissedText) {
    const struct {
        int32_t limit; // minutes; 0: the setting is missing (the default)
        int64_t ends;  // seconds after 07:30:00
    } cases[] = {{1, 60}, {0, 600}, {60, 3600}};
    // A limit of n minutes ends the unanswered run at n × 60 s; with no setting the limit is 10
    // minutes (600 s).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        RingFixture f;
        ASSERT_FALSE(f.sound.empty());
        // 0 means the setting is left unset, so the default applies.
        if (c.limit > 0)
            f.use_ring_limit(c.limit);
        Alarm* alarm = f.ringing_alarm();
        f.tick_after(0);
        // One second before the limit the run is still going and nothing has been reported missed.
        f.tick_after(c.ends - 1);
        EXPECT_EQ(f.t.context->running_alarm, alarm);
        EXPECT_TRUE(f.missed.empty());
        f.tick_after(c.ends);
        EXPECT_EQ(f.t.context->running_alarm, nullptr);
        EXPECT_EQ(f.ended, 1) << "its ringing notification is withdrawn";
        EXPECT_EQ(f.surface->hidden, 1);
        ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
        EXPECT_TRUE(entry_at(f.t.context->recent_log, 0)->unanswered);
        EXPECT_FALSE(entry_at(f.t.context->recent_log, 0)->snoozed);
        EXPECT_FALSE(any_snooze_pending(f.t.context)) << "unanswered is not snoozed";
        EXPECT_TRUE(in_fired_log(f.t.context, alarm));
        ASSERT_EQ(f.missed.size(), 1u);
        // The missed text gives the alarm's name and the time it started ringing in a 12-hour
        // format.
        EXPECT_EQ(f.missed[0], L"Missed: Wake at 07:30 AM");
        EXPECT_EQ(f.t.context->missed_runs, f.missed);
    }

    // A snoozed ring that is not answered is reported at the time of the repeat ring, not the
    // first.
    RingFixture f;
    ASSERT_FALSE(f.sound.empty());
    f.use_ring_limit(1);
    // The ring limit is set first, which loaded settings; the snooze length is then set on that
    // same object.
    ASSERT_TRUE(set_settings_snooze_minutes(f.t.context->settings, 5));
    f.ringing_alarm();
    f.tick_after(0);
    f.tick_after(10);
    ASSERT_TRUE(snooze_running_alarm(f.t.context));
    f.tick_after(11);
    // Snoozed at 10 s, the run ends at 11 s, so the repeat ring is at 11 + 300 s, 07:35:11; with a
    // one-minute limit it is missed at 07:36:11.
    f.tick_after(11 + 5 * 60); // 07:35:11, rings again
    f.tick_after(11 + 6 * 60);
    ASSERT_EQ(f.missed.size(), 1u);
    EXPECT_EQ(f.missed[0], L"Missed: Wake at 07:35 AM");
}

// With a ring limit set but without `ring_until_answered`, the run is neither held nor looped and
// ends after its 2 s.
TEST(RingUntilAnswered, AnAlarmWithoutTheChoiceKeepsItsDesignedRun) {
    RingFixture f;
    ASSERT_FALSE(f.sound.empty());
    f.use_ring_limit(1);
    Alarm* alarm = f.add_alarm(L"Wake", 2);
    f.tick_after(0);
    ASSERT_EQ(f.t.context->running_alarm, alarm);
    EXPECT_FALSE(f.held());
    EXPECT_FALSE(f.looping());
    // At 2 s the run is still going; the first tick after its 2 s ends it.
    f.tick_after(2);
    EXPECT_EQ(f.t.context->running_alarm, alarm);
    f.tick_after(3);
    EXPECT_EQ(f.t.context->running_alarm, nullptr) << "over after its 2 s, as always";
    ASSERT_EQ(recent_log_size(f.t.context->recent_log), 1);
    EXPECT_FALSE(entry_at(f.t.context->recent_log, 0)->unanswered);
    EXPECT_TRUE(f.missed.empty());
}

// Each missed run is told through the hook, but the context keeps only the newest
// `MISSED_RUNS_KEPT`.
TEST(RingUntilAnswered, OnlyTheNewestMissedRunsAreKept) {
    RingFixture f;
    ASSERT_FALSE(f.sound.empty());
    f.use_ring_limit(1);
    Alarm* alarm = f.ringing_alarm();
    // Runs go at 07:30, 07:40 and so on, each left unanswered, so each adds one missed text.
    for (size_t run = 0; run < MISSED_RUNS_KEPT + 2; ++run) {
        const int64_t at = static_cast<int64_t>(run) * 600; // 07:30, 07:40, ...
        // The hour carries over the minutes: for run 3, 30 + 30 = 60 gives 8:00.
        alarm->h_start = 7 + (30 + static_cast<int32_t>(run) * 10) / 60;
        alarm->m_start = (30 + static_cast<int32_t>(run) * 10) % 60;
        f.tick_after(at);
        ASSERT_EQ(f.t.context->running_alarm, alarm) << run;
        // With a one-minute limit the run ends unanswered at +60 s.
        f.tick_after(at + 60);
        f.tick_after(at + 300); // the fired log lets go of it
    }
    // The two oldest runs, 07:30 and 07:40, have been dropped from the context's list, which holds
    // the rest from 07:50 to 08:30 in order.
    ASSERT_EQ(f.t.context->missed_runs.size(), MISSED_RUNS_KEPT);
    EXPECT_EQ(f.t.context->missed_runs.front(), L"Missed: Wake at 07:50 AM");
    EXPECT_EQ(f.t.context->missed_runs.back(), L"Missed: Wake at 08:30 AM");
    EXPECT_EQ(f.missed.size(), MISSED_RUNS_KEPT + 2) << "each one is told";
}
