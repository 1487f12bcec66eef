// "Wake Computer for Alarms" as the logic decides it, with injected clocks and a recording
// stand-in for the system's wake timer: which moment the timer is set for (the next alarm or the
// earliest snooze, a minute ahead, then the later steps), when it is set again, cleared and
// closed, and what happens when the system refuses it.
#include "scheduler/wake_schedule.h"

#include "alarm_fixture.h"

#include "model/alarm_store.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The system's side: what was asked of the timer, and what it answers.
struct FakeWakeSystem {
    WakeTimerStatus open_answer;    // what opening gives
    WakeTimerStatus arm_answer;     // what setting gives
    int opened = 0, closed = 0;     // timers made and closed
    std::vector<int64_t> armed;     // every moment it was set to
    int disarmed = 0;               // clearings
    std::optional<int64_t> holding; // what a timer now open holds
    bool open() const { return opened > closed; }
};

class FakeWakeTimer final : public WakeTimer {
  public:
    explicit FakeWakeTimer(FakeWakeSystem* system) : system_(system) {}
    ~FakeWakeTimer() override {
        ++system_->closed;
        system_->holding.reset();
    }
    WakeTimerStatus arm_at(int64_t seconds) override {
        system_->armed.push_back(seconds);
        if (!system_->arm_answer.ok())
            return system_->arm_answer;
        system_->holding = seconds;
        return {};
    }
    void disarm() override {
        ++system_->disarmed;
        system_->holding.reset();
    }

  private:
    FakeWakeSystem* system_;
};

// The local wall clock runs an hour ahead of UTC here (a fixed zone, like Central Europe in winter).
constexpr int64_t ZONE_OFFSET = 3600;

struct WakeContext : TestContext {
    FakeWakeSystem system;
    int64_t zone_offset = ZONE_OFFSET;

    WakeContext() {
        create_scheduler();
        context->settings =
            load_settings(context->file_system, data_file_path(context, L"settings.xml"), screen);
        context->platform.seconds_at_local_time = [this](const LocalTime& t) {
            return local_second_number(t) - zone_offset;
        };
        context->platform.open_wake_timer = [this](WakeTimerStatus& status) -> std::unique_ptr<WakeTimer> {
            status = system.open_answer;
            if (!status.ok())
                return nullptr;
            ++system.opened;
            return std::make_unique<FakeWakeTimer>(&system);
        };
    }
    ~WakeContext() { destroy_wake_schedule(context); }

    // The test clock in seconds since 1970, as the heartbeat reads it.
    int64_t now_seconds() const { return local_second_number(now) - zone_offset; }
    // A local reading of today (the test clock's day) in seconds since 1970.
    int64_t today_at(int32_t hour, int32_t minute, int32_t second = 0) const {
        LocalTime t = now;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        return local_second_number(t) - zone_offset;
    }
    void set_clock(int32_t hour, int32_t minute, int32_t second) {
        now.hour = hour;
        now.minute = minute;
        now.second = second;
    }
    Alarm* add_alarm(int32_t hour, int32_t minute, bool active = true, AlarmType type = AlarmType::Clock) {
        Alarm* alarm = new_alarm(type);
        alarm->name = L"at " + std::to_wstring(hour) + L":" + std::to_wstring(minute);
        alarm->h_start = hour;
        alarm->m_start = minute;
        alarm->days = DAYS_ALL_WEEK;
        alarm->active = active;
        context->alarms.push_back(alarm);
        return alarm;
    }
    void snooze(const Alarm* alarm, int32_t hour, int32_t minute, int32_t second) {
        LocalTime moment = now;
        moment.hour = hour;
        moment.minute = minute;
        moment.second = second;
        context->pending_snoozes[alarm->id] = moment;
    }
    WakeMoment wanted() const { return wanted_wake_moment(context, now, now_seconds()); }
    WakeMoment update() { return update_wake_timer(context, now, now_seconds()); }
    void start_with_option(bool on) {
        set_settings_wake_for_alarms(context->settings, on);
        create_wake_schedule(context);
    }
    bool setting_on_disk(bool on) const {
        return read_text_file(dir / "settings.xml")
                   .find(on ? "wake_for_alarms=\"true\"" : "wake_for_alarms=\"false\"") != std::string::npos;
    }
};

const WakeTimerStatus NOT_PERMITTED{WakeTimerRefusal::NotPermitted,
                                    L"timerfd_create: Operation not permitted"};
const WakeTimerStatus UNAVAILABLE{WakeTimerRefusal::Unavailable, L"timerfd_create: Invalid argument"};

} // namespace

// ---- The moment wanted ----

TEST(WakeMomentWanted, TheNextAlarmOrTheEarliestSnoozeWhicheverComesFirstAMinuteAhead) {
    // The test clock reads Wednesday 2026-12-16, 07:53:00 (local).
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> alarms;               // hour, minute; active, every day
        std::vector<std::tuple<int32_t, int32_t, int32_t>> snoozes;    // of the first alarm: h, m, s
        std::optional<std::tuple<int32_t, int32_t, int32_t>> expected; // the due moment, today
    } cases[] = {
        {"nothing due", {}, {}, std::nullopt},
        {"an alarm later today", {{8, 30}}, {}, std::tuple{8, 30, 0}},
        {"the earlier of two alarms", {{9, 0}, {8, 15}}, {}, std::tuple{8, 15, 0}},
        {"a snooze before the alarm", {{9, 0}}, {{8, 2, 30}}, std::tuple{8, 2, 30}},
        {"an alarm before the snooze", {{8, 0}}, {{8, 20, 10}}, std::tuple{8, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WakeContext t;
        for (const auto& [hour, minute] : c.alarms)
            t.add_alarm(hour, minute);
        for (const auto& [hour, minute, second] : c.snoozes)
            t.snooze(t.context->alarms[0], hour, minute, second);
        const WakeMoment wanted = t.wanted();
        ASSERT_EQ(wanted.armed, c.expected.has_value());
        if (!c.expected)
            continue;
        const auto [hour, minute, second] = *c.expected;
        EXPECT_EQ(wanted.due, t.today_at(hour, minute, second));
        EXPECT_EQ(wanted.at, wanted.due - WAKE_LEAD_SECONDS);
    }
}

TEST(WakeMomentWanted, WithTheLeadPassedTheTimerMovesToThePreparationAndThenToTheMomentItself) {
    WakeContext t;
    t.add_alarm(8, 0);
    const int64_t due = t.today_at(8, 0);
    const struct {
        int32_t minute, second;
        int64_t at;
    } steps[] = {
        {58, 59, due - 60},                   // a minute and a second ahead: the lead
        {59, 0, due - PREPARE_LEAD_SECONDS},  // the lead itself has come: the preparation
        {59, 54, due - PREPARE_LEAD_SECONDS}, // a second before the preparation
        {59, 55, due},                        // the preparation's second: the minute itself
        {59, 59, due},
    };
    for (const auto& s : steps) {
        t.set_clock(7, s.minute, s.second);
        const WakeMoment wanted = t.wanted();
        ASSERT_TRUE(wanted.armed) << s.minute << ":" << s.second;
        EXPECT_EQ(wanted.at, s.at) << s.minute << ":" << s.second;
        EXPECT_EQ(wanted.due, due);
    }
    // In the alarm's minute it rings now; the wake timer turns to the same time tomorrow.
    t.set_clock(8, 0, 0);
    EXPECT_EQ(t.wanted().due, due + 86400);
    EXPECT_EQ(t.wanted().at, due + 86400 - WAKE_LEAD_SECONDS);
}

TEST(WakeMomentWanted, ASnoozeThatIsDueNowGivesWayToTheNextMoment) {
    WakeContext t;
    Alarm* alarm = t.add_alarm(9, 0);
    t.snooze(alarm, 7, 53, 0); // its second has come: the tick queues it
    EXPECT_EQ(t.wanted().due, t.today_at(9, 0));
    t.snooze(alarm, 7, 53, 3); // three seconds ahead: only the moment itself is left
    EXPECT_EQ(t.wanted().at, t.today_at(7, 53, 3));
}

TEST(WakeMomentWanted, OnlyWhatCanRingCounts) {
    WakeContext t;
    Alarm* off = t.add_alarm(8, 0, false);
    t.add_alarm(8, 5, true, AlarmType::Countdown); // nothing fires countdown alarms
    t.snooze(off, 7, 58, 0);                       // the snooze of a switched-off alarm rings never
    Alarm* gone = t.add_alarm(10, 0);
    t.snooze(gone, 7, 59, 0);
    t.context->alarms.pop_back(); // removed from the list (its snooze not yet dropped by a tick)
    EXPECT_FALSE(t.wanted().armed);
    destroy_alarm(gone);

    t.add_alarm(11, 0);
    EXPECT_EQ(t.wanted().due, t.today_at(11, 0));
}

TEST(WakeMomentWanted, TheDueMomentIsConvertedWithTheZoneInForceThen) {
    WakeContext t;
    t.add_alarm(8, 0);
    LocalTime converted{};
    t.context->platform.seconds_at_local_time = [&](const LocalTime& time) {
        converted = time;
        return int64_t{1'000'000'000};
    };
    const WakeMoment wanted = wanted_wake_moment(t.context, t.now, 999'000'000);
    EXPECT_EQ(wanted.due, 1'000'000'000);
    EXPECT_EQ(wanted.at, 1'000'000'000 - WAKE_LEAD_SECONDS);
    EXPECT_EQ(converted.hour, 8);
    EXPECT_EQ(converted.minute, 0);
    EXPECT_EQ(converted.day, 16);

    t.context->platform.seconds_at_local_time = nullptr;
    EXPECT_FALSE(wanted_wake_moment(t.context, t.now, 999'000'000).armed) << "no conversion, no wake-up";
}

// ---- Setting, clearing and closing the timer ----

TEST(WakeTimerUpdate, OffByDefaultNoTimerIsOpenedOrSet) {
    WakeContext t;
    t.add_alarm(8, 0);
    create_wake_schedule(t.context);
    EXPECT_FALSE(wake_for_alarms_in_effect(t.context));
    EXPECT_FALSE(t.update().armed);
    EXPECT_EQ(t.system.opened, 0);
    EXPECT_TRUE(t.system.armed.empty());
}

TEST(WakeTimerUpdate, SetOnceAndAgainOnlyWhenTheWantedMomentChanges) {
    WakeContext t;
    Alarm* late = t.add_alarm(9, 0);
    t.start_with_option(true);
    ASSERT_TRUE(wake_for_alarms_in_effect(t.context));
    EXPECT_EQ(t.system.opened, 1);

    EXPECT_EQ(t.update().at, t.today_at(8, 59));
    EXPECT_EQ(t.system.holding, t.today_at(8, 59));
    // Ticks that change nothing make no system call.
    for (int second = 1; second < 60; second += 7) {
        t.set_clock(7, 53, second);
        t.update();
    }
    EXPECT_EQ(t.system.armed.size(), 1u);

    // The list changes: an earlier alarm, a snooze before it, the snooze cancelled, the alarm removed.
    Alarm* early = t.add_alarm(8, 10);
    EXPECT_EQ(t.update().at, t.today_at(8, 9));
    t.snooze(late, 8, 4, 30);
    EXPECT_EQ(t.update().at, t.today_at(8, 3, 30));
    EXPECT_TRUE(cancel_snooze(t.context, late->id));
    EXPECT_EQ(t.update().at, t.today_at(8, 9));
    early->active = false; // switched off
    EXPECT_EQ(t.update().at, t.today_at(8, 59));
    EXPECT_EQ(t.system.armed, (std::vector<int64_t>{t.today_at(8, 59), t.today_at(8, 9), t.today_at(8, 3, 30),
                                                    t.today_at(8, 9), t.today_at(8, 59)}));

    // Nothing due: cleared once, and left alone after.
    late->active = false;
    EXPECT_FALSE(t.update().armed);
    EXPECT_FALSE(t.update().armed);
    EXPECT_EQ(t.system.disarmed, 1);
    EXPECT_FALSE(t.system.holding);
    EXPECT_EQ(t.system.armed.size(), 5u);
    EXPECT_TRUE(wake_for_alarms_in_effect(t.context)) << "the timer stays open for the next alarm";
}

TEST(WakeTimerUpdate, ASpentTimerIsSetForTheNextStepAndAgainAfterTheClockIsSetBack) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.start_with_option(true);
    t.set_clock(7, 58, 30);
    EXPECT_EQ(t.update().at, t.today_at(7, 59));
    // The tick at the timer's own moment: it has fired (once), the next step is the preparation.
    t.set_clock(7, 59, 0);
    EXPECT_EQ(t.update().at, t.today_at(7, 59, 55));
    // The clock is set back by hand: the lead is ahead again and the timer is set for it anew.
    t.set_clock(7, 30, 0);
    EXPECT_EQ(t.update().at, t.today_at(7, 59));
    // Set forward past the alarm's minute: it rings now (caught up), the timer turns to tomorrow.
    t.set_clock(8, 0, 20);
    EXPECT_EQ(t.update().at, t.today_at(7, 59) + 86400);
    EXPECT_EQ(t.system.armed, (std::vector<int64_t>{t.today_at(7, 59), t.today_at(7, 59, 55),
                                                    t.today_at(7, 59), t.today_at(7, 59) + 86400}));
}

TEST(WakeTimerUpdate, ATimeZoneChangeMovesTheMomentInSecondsAndTheTimerWithIt) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.start_with_option(true);
    const int64_t before = t.update().at;
    // The zone moves an hour west: the same local 08:00 comes an hour later. The heartbeat reads
    // the same instant as a local time an hour earlier.
    t.zone_offset = 0;
    const int64_t instant = local_second_number(t.now) - ZONE_OFFSET;
    t.set_clock(6, 53, 0);
    const WakeMoment after = update_wake_timer(t.context, t.now, instant);
    EXPECT_EQ(after.at, before + 3600);
    EXPECT_EQ(t.system.holding, before + 3600);
}

TEST(WakeTimerUpdate, SwitchingOffClearsAndClosesTheTimerAndSwitchingOnOpensItAgain) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.start_with_option(false);
    EXPECT_TRUE(switch_wake_for_alarms(t.context, true).ok());
    EXPECT_TRUE(settings_wake_for_alarms(t.context->settings));
    EXPECT_TRUE(t.setting_on_disk(true));
    EXPECT_TRUE(t.update().armed);
    EXPECT_TRUE(t.system.holding);

    EXPECT_TRUE(switch_wake_for_alarms(t.context, false).ok());
    EXPECT_FALSE(t.system.open());
    EXPECT_FALSE(t.system.holding);
    EXPECT_EQ(t.system.disarmed, 1);
    EXPECT_FALSE(wake_for_alarms_in_effect(t.context));
    EXPECT_TRUE(t.setting_on_disk(false));
    EXPECT_FALSE(t.update().armed);
    EXPECT_EQ(t.system.armed.size(), 1u);

    EXPECT_TRUE(switch_wake_for_alarms(t.context, true).ok());
    EXPECT_EQ(t.system.opened, 2);
    EXPECT_TRUE(t.update().armed);
    EXPECT_EQ(t.system.armed.size(), 2u) << "a new timer holds nothing: it is set afresh";
}

TEST(WakeTimerUpdate, ExitClosesTheTimer) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.start_with_option(true);
    t.update();
    destroy_wake_schedule(t.context);
    EXPECT_EQ(t.context->wake_schedule, nullptr);
    EXPECT_FALSE(t.system.open());
    EXPECT_FALSE(t.system.holding);
    EXPECT_TRUE(settings_wake_for_alarms(t.context->settings)) << "the option stays for the next start";
}

// ---- Refusals ----

TEST(WakeRefusal, SwitchingOnWhenNotPermittedChangesNothingAndSaysWhy) {
    for (const WakeTimerStatus& answer : {NOT_PERMITTED, UNAVAILABLE}) {
        WakeContext t;
        t.add_alarm(8, 0);
        t.start_with_option(false);
        ASSERT_TRUE(write_settings(t.context->file_system, t.context->settings));
        t.system.open_answer = answer;
        const WakeTimerStatus status = switch_wake_for_alarms(t.context, true);
        EXPECT_EQ(status.refusal, answer.refusal);
        EXPECT_EQ(status.detail, answer.detail);
        EXPECT_FALSE(settings_wake_for_alarms(t.context->settings));
        EXPECT_TRUE(t.setting_on_disk(false));
        EXPECT_FALSE(wake_for_alarms_in_effect(t.context));
        EXPECT_FALSE(t.update().armed);
    }
}

TEST(WakeRefusal, OnAtStartButNotPermittedIsLoggedOnceAndTheOptionStaysOn) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.system.open_answer = NOT_PERMITTED;
    set_settings_wake_for_alarms(t.context->settings, true);
    ASSERT_TRUE(write_settings(t.context->file_system, t.context->settings));
    create_wake_schedule(t.context);
    EXPECT_FALSE(wake_for_alarms_in_effect(t.context));
    EXPECT_TRUE(settings_wake_for_alarms(t.context->settings));
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(t.update().armed);
    EXPECT_TRUE(t.setting_on_disk(true)) << "kept, so that waking works from a start once it is allowed";
    const std::vector<std::string> expected{
        "Wake Computer for Alarms is on, but the system does not allow Tolvane to wake the computer "
        "(timerfd_create: Operation not permitted): alarms will not wake a suspended computer. README, "
        "\"Waking the computer\", says how to allow it."};
    EXPECT_EQ(t.log_messages(), expected);

    // Asked again from the menu, still refused: the stored option is left as it is.
    EXPECT_EQ(switch_wake_for_alarms(t.context, true).refusal, WakeTimerRefusal::NotPermitted);
    EXPECT_TRUE(settings_wake_for_alarms(t.context->settings));
    // Allowed now (say, the session changed): the menu switches it on in effect.
    t.system.open_answer = {};
    EXPECT_TRUE(switch_wake_for_alarms(t.context, true).ok());
    EXPECT_TRUE(wake_for_alarms_in_effect(t.context));
    EXPECT_TRUE(t.update().armed);
}

TEST(WakeRefusal, ASettingRefusedAsNotPermittedClosesTheTimerAndOtherFailuresAreRetried) {
    WakeContext t;
    t.add_alarm(8, 0);
    t.start_with_option(true);
    t.system.arm_answer = UNAVAILABLE;
    EXPECT_FALSE(t.update().armed);
    EXPECT_FALSE(t.update().armed);
    EXPECT_EQ(t.system.armed.size(), 2u) << "each tick tries again";
    EXPECT_TRUE(wake_for_alarms_in_effect(t.context));
    ASSERT_EQ(t.log_messages().size(), 1u) << "said once";
    EXPECT_EQ(t.log_messages()[0].rfind("Unable to set the timer that wakes the computer for alarms "
                                        "(timerfd_create: Invalid argument)",
                                        0),
              0u);

    t.system.arm_answer = {};
    EXPECT_TRUE(t.update().armed);

    t.add_alarm(7, 58);
    t.system.arm_answer = NOT_PERMITTED;
    EXPECT_FALSE(t.update().armed);
    EXPECT_FALSE(wake_for_alarms_in_effect(t.context)) << "no longer allowed: the menu item goes off";
    EXPECT_FALSE(t.system.open());
    EXPECT_TRUE(settings_wake_for_alarms(t.context->settings));
}
