// The Preferences dialog's logic over a real application context and real files: what it
// shows, and what OK applies, writes and reports.
#include "ui/preferences_dialog.h"

#include "alarm_fixture.h"
#include "scoped_env.h"

#include "model/login_autostart.h"
#include "model/settings_file.h"
#include "scheduler/wake_schedule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A wake timer that remembers only what it holds; the system may refuse it.
struct WakeStandIn {
    WakeTimerStatus answer;
    bool open = false;
    bool holding = false;
    void install(AppContext* context) {
        context->platform.seconds_at_local_time = [](const LocalTime& t) { return local_second_number(t); };
        context->platform.open_wake_timer = [this](WakeTimerStatus& status) -> std::unique_ptr<WakeTimer> {
            status = answer;
            if (!status.ok())
                return nullptr;
            struct Timer : WakeTimer {
                WakeStandIn* owner;
                explicit Timer(WakeStandIn* o) : owner(o) { owner->open = true; }
                ~Timer() override { owner->open = owner->holding = false; }
                WakeTimerStatus arm_at(int64_t) override {
                    owner->holding = true;
                    return {};
                }
                void disarm() override { owner->holding = false; }
            };
            return std::make_unique<Timer>(this);
        };
    }
};

// A context with settings.xml loaded from the test's folder and the autostart folder under it.
struct PreferencesContext : TestContext {
    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
    WakeStandIn wake;
    std::filesystem::path settings_file = dir / "settings.xml";
    std::filesystem::path autostart_entry = config / "autostart" / "tolvane.desktop";
    PreferencesContext() {
        wake.install(context);
        context->settings =
            load_settings(context->file_system, data_file_path(context, L"settings.xml"), screen);
        create_wake_schedule(context);
    }
    ~PreferencesContext() { destroy_wake_schedule(context); }
};

const WindowPlacement PLACEMENT{WindowShowState::Normal, 33, 44, 555, 666};

} // namespace

TEST(Preferences, ShowTheSettingsInEffectWithTheirDefaults) {
    PreferencesContext t;
    const Preferences shown = current_preferences(t.context);
    EXPECT_EQ(shown.check_updates, settings_check_updates(t.context->settings));
    EXPECT_FALSE(shown.start_at_login);
    EXPECT_EQ(shown.snooze_minutes, SNOOZE_MINUTES_DEFAULT);
    EXPECT_EQ(shown.ring_limit_minutes, RING_LIMIT_MINUTES_DEFAULT);
    EXPECT_FALSE(shown.wake_for_alarms);
    EXPECT_TRUE(shown.warn_on_exit) << "a fresh settings file warns on Exit";
}

TEST(Preferences, OkStoresWhatChangedInOneWriteAndNothingWhenNothingDid) {
    struct Case {
        const char* what;
        std::function<void(Preferences&)> change;
        const char* written; // the attribute expected in settings.xml; null: the file is untouched
    };
    const std::vector<Case> cases{
        {"nothing", [](Preferences&) {}, nullptr},
        {"the snooze length", [](Preferences& p) { p.snooze_minutes = 25; }, "snooze_minutes=\"25\""},
        {"the ring limit", [](Preferences& p) { p.ring_limit_minutes = 1; }, "ring_limit_minutes=\"1\""},
        {"a ring limit outside its range", [](Preferences& p) { p.ring_limit_minutes = 61; }, nullptr},
        {"the update check", [](Preferences& p) { p.check_updates = !p.check_updates; }, "check_updates="},
        {"the warning on Exit", [](Preferences& p) { p.warn_on_exit = false; }, "warn_on_exit=\"false\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesContext t;
        const std::string before = read_text_file(t.settings_file);
        const Preferences shown = current_preferences(t.context);
        Preferences chosen = shown;
        c.change(chosen);
        const PreferencesOutcome outcome = apply_preferences(t.context, shown, chosen, PLACEMENT);
        EXPECT_TRUE(outcome.failures.empty());
        const std::string after = read_text_file(t.settings_file);
        if (c.written == nullptr) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_NE(after.find(c.written), std::string::npos) << after;
        SettingsFile* reread = load_settings(t.context->file_system, t.settings_file.wstring(), t.screen);
        EXPECT_EQ(settings_window_x(reread, SettingsWindow::Main), 33)
            << "written with the window's placement";
        const Preferences stored = [&] {
            SettingsFile* live = t.context->settings;
            t.context->settings = reread;
            const Preferences p = current_preferences(t.context);
            t.context->settings = live;
            return p;
        }();
        EXPECT_EQ(stored.snooze_minutes, chosen.snooze_minutes);
        EXPECT_EQ(stored.check_updates, chosen.check_updates);
        EXPECT_EQ(stored.warn_on_exit, chosen.warn_on_exit);
        release_settings(reread);
    }
}

TEST(Preferences, StartAtLoginWritesAndRemovesTheEntryOnlyWhenChangedAndSaysWhenItCannot) {
    PreferencesContext t;
    t.context->current_directory = L"/opt/tolvane/lib/tolvane";
    Preferences shown = current_preferences(t.context);
    Preferences chosen = shown;
    chosen.start_at_login = true;
    EXPECT_TRUE(apply_preferences(t.context, shown, chosen, PLACEMENT).failures.empty());
    EXPECT_NE(read_text_file(t.autostart_entry).find("Exec=\"/opt/tolvane/lib/tolvane/Tolvane\""),
              std::string::npos);
    EXPECT_TRUE(current_preferences(t.context).start_at_login) << "the dialog shows the entry that is there";

    // An entry the user edited by hand is left alone while the box stays ticked.
    write_text_file(t.autostart_entry, "edited by hand");
    shown = current_preferences(t.context);
    chosen = shown;
    chosen.snooze_minutes = 5;
    apply_preferences(t.context, shown, chosen, PLACEMENT);
    EXPECT_EQ(read_text_file(t.autostart_entry), "edited by hand");

    chosen.start_at_login = false;
    EXPECT_TRUE(apply_preferences(t.context, shown, chosen, PLACEMENT).failures.empty());
    EXPECT_FALSE(std::filesystem::exists(t.autostart_entry));

    // A file where the folder belongs: the entry cannot be written, and the user is told so.
    std::filesystem::remove_all(t.config / "autostart");
    write_text_file(t.config / "autostart", "a file where the folder belongs");
    shown = current_preferences(t.context);
    chosen = shown;
    chosen.start_at_login = true;
    const PreferencesOutcome failed = apply_preferences(t.context, shown, chosen, PLACEMENT);
    ASSERT_EQ(failed.failures.size(), 1u);
    EXPECT_EQ(failed.failures[0].caption, L"Start at Login");
    EXPECT_EQ(failed.failures[0].text.rfind(L"Unable to write the login entry ", 0), 0u);
    EXPECT_NE(failed.failures[0].text.find(L"Tolvane will not start at login."), std::wstring::npos);
    EXPECT_FALSE(current_preferences(t.context).start_at_login);
}

TEST(Preferences, WakeComputerSwitchesTheTimerAndWhatIsInEffectIsShown) {
    PreferencesContext t;
    Preferences shown = current_preferences(t.context);
    Preferences chosen = shown;
    chosen.wake_for_alarms = true;
    PreferencesOutcome outcome = apply_preferences(t.context, shown, chosen, PLACEMENT);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(outcome.wake_changed);
    EXPECT_TRUE(current_preferences(t.context).wake_for_alarms);
    EXPECT_TRUE(t.wake.open);
    EXPECT_NE(read_text_file(t.settings_file).find("wake_for_alarms=\"true\""), std::string::npos);

    shown = current_preferences(t.context);
    chosen = shown;
    chosen.wake_for_alarms = false;
    apply_preferences(t.context, shown, chosen, PLACEMENT);
    EXPECT_FALSE(t.wake.open) << "off: the timer is closed";
    EXPECT_NE(read_text_file(t.settings_file).find("wake_for_alarms=\"false\""), std::string::npos);
}

TEST(Preferences, AWakeRefusalLeavesItOffAndSaysWhyAndWhatToDo) {
    struct Case {
        WakeTimerStatus refusal;
        const wchar_t* text_start;
        const wchar_t* also_says;
    };
    const Case cases[] = {
        {{WakeTimerRefusal::NotPermitted, L"timerfd_create: Operation not permitted"},
         L"The system does not allow Tolvane to wake the computer",
         L"README, \"Waking the computer\""},
        {{WakeTimerRefusal::Unavailable, L"timerfd_create: Invalid argument"},
         L"Tolvane cannot set a timer that wakes this computer (timerfd_create: Invalid argument)",
         L"power settings"},
    };
    for (const Case& c : cases) {
        PreferencesContext t;
        t.wake.answer = c.refusal;
        const Preferences shown = current_preferences(t.context);
        Preferences chosen = shown;
        chosen.wake_for_alarms = true;
        const PreferencesOutcome outcome = apply_preferences(t.context, shown, chosen, PLACEMENT);
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(outcome.failures[0].caption, L"Wake Computer for Alarms");
        EXPECT_EQ(outcome.failures[0].text.rfind(c.text_start, 0), 0u);
        EXPECT_NE(outcome.failures[0].text.find(c.also_says), std::wstring::npos);
        EXPECT_FALSE(current_preferences(t.context).wake_for_alarms);
        EXPECT_FALSE(settings_wake_for_alarms(t.context->settings));
    }
}
