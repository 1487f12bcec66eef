// The run notification on a real session bus (a dbus-daemon of the test's own, which starts no
// service on demand), against a notification service played by the test: what Notify carries,
// replacing and withdrawing, the buttons coming back as actions, signals that must not count
// (another notification, another sender, a run already over), a user's dismissal, a service
// that answers late, and a bus with no service at all.
#include "presentation/run_notification.h"

#include "context/locale_clock.h"
#include "model/alarm.h"

#include "main_loop.h"
#include "private_dbus_daemon.h"
#include "temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One dbus-daemon for the whole test program, with no service directories: a name has an owner
// only when the test gives it one.
class SessionBus : public ::testing::Environment {
  public:
    void SetUp() override {
        config_ = (dir_.path() / "bus.conf").string();
        std::ofstream(config_)
            << "<busconfig><type>session</type><listen>unix:tmpdir=" << dir_.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>";
        daemon_.start("--config-file=" + config_);
        address_ = daemon_.address();
    }
    void TearDown() override { daemon_.stop(); }
    static const std::string& address() { return address_; }

  private:
    TempDir dir_;
    std::string config_;
    PrivateDbusDaemon daemon_;
    static inline std::string address_;
};

const auto* const session_bus = ::testing::AddGlobalTestEnvironment(new SessionBus);

GDBusConnection* new_connection() {
    return connect_to_bus(SessionBus::address());
}

constexpr const char* SERVICE_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

struct NotifyCall {
    std::string app_name;
    uint32_t replaces_id = 0;
    std::string icon, summary, body;
    std::vector<std::string> actions;
    int urgency = -1;
    int32_t expire_timeout = -2;
    uint32_t id = 0; // what the service answered
};

// A desktop's notification service: owns org.freedesktop.Notifications, records every call,
// and sends the signals a real one sends when the user presses a button or dismisses.
class NotificationService {
  public:
    NotificationService() {
        connection_ = new_connection();
        info_ = g_dbus_node_info_new_for_xml(SERVICE_XML, nullptr);
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                    info_->interfaces[0], &vtable, this, nullptr, nullptr);
        owner_ =
            g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, nullptr, this, nullptr);
        EXPECT_TRUE(spin_main_loop_until([this] { return owned_; }, 5s))
            << "the service's name was not granted";
    }
    ~NotificationService() {
        for (GDBusMethodInvocation* held : held_)
            g_dbus_method_invocation_return_value(held, g_variant_new("(u)", 999u));
        // A call the program sent as it went may still wait in the main loop: it must find no
        // object to reach once this one is gone.
        g_dbus_connection_unregister_object(connection_, object_);
        g_bus_unown_name(owner_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(info_);
    }

    // The user pressed a button (key) or closed the notification, as the service tells it: to
    // the client that asked for the notification.
    void invoke_action(uint32_t id, const char* key) {
        emit(connection_, "ActionInvoked", g_variant_new("(us)", id, key));
    }
    void dismiss(uint32_t id) { emit(connection_, "NotificationClosed", g_variant_new("(uu)", id, 2u)); }
    void emit(GDBusConnection* from, const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(from, client_.c_str(), "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", signal, parameters, nullptr);
        g_dbus_connection_flush_sync(from, nullptr, nullptr);
    }

    // Notify calls are kept unanswered until answer_held.
    void hold_answers() { hold_ = true; }
    void answer_held() {
        hold_ = false;
        for (GDBusMethodInvocation* held : held_)
            answer_notify(held);
        held_.clear();
    }

    std::vector<NotifyCall> notified;
    std::vector<uint32_t> closed;
    // What GetCapabilities answers: "body-markup" makes the body markup.
    std::vector<std::string> capabilities{"actions", "body"};
    size_t held_count() const { return held_.size(); }

  private:
    static void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<NotificationService*>(self)->owned_ = true;
    }
    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer data) {
        auto* self = static_cast<NotificationService*>(data);
        self->client_ = sender;
        if (std::string(method) == "GetCapabilities") {
            GVariantBuilder names;
            g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
            for (const std::string& name : self->capabilities)
                g_variant_builder_add(&names, "s", name.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
            return;
        }
        if (std::string(method) == "CloseNotification") {
            uint32_t id = 0;
            g_variant_get(parameters, "(u)", &id);
            self->closed.push_back(id);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        NotifyCall call;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &call.replaces_id, &icon, &summary, &body,
                      &actions, &hints, &call.expire_timeout);
        call.app_name = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        const char* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action))
            call.actions.emplace_back(action);
        g_variant_iter_free(actions);
        guchar urgency = 0;
        if (g_variant_lookup(hints, "urgency", "y", &urgency))
            call.urgency = urgency;
        g_variant_unref(hints);
        self->notified.push_back(call);
        if (self->hold_)
            self->held_.push_back(invocation);
        else
            self->answer_notify(invocation);
    }
    void answer_notify(GDBusMethodInvocation* invocation) {
        // As the protocol says: a replacement keeps the id it replaces.
        NotifyCall& call = notified.at(answered_++);
        call.id = call.replaces_id != 0 ? call.replaces_id : next_id_++;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    bool hold_ = false;
    std::vector<GDBusMethodInvocation*> held_;
    size_t answered_ = 0;
    uint32_t next_id_ = 41;
    std::string client_;
};

// The program's side, every callback recorded.
struct NotificationUnderTest {
    std::vector<RunNotificationAction> actions;
    std::vector<std::string> log;
    RunNotification* notification = nullptr;

    explicit NotificationUnderTest(const std::string& icon = "/opt/tolvane/data/icons/102-48.png") {
        RunNotificationCallbacks callbacks;
        callbacks.action_chosen = [this](RunNotificationAction action) { actions.push_back(action); };
        callbacks.log = [this](const std::string& line) { log.push_back(line); };
        notification = create_run_notification(icon, callbacks);
    }
    ~NotificationUnderTest() { destroy_run_notification(notification); }
};

// Shows a run's notification and waits for the service to have been asked and to have answered.
const NotifyCall& ring(NotificationUnderTest& program, NotificationService& service, const std::string& name,
                       const std::string& body = "07:30") {
    const size_t before = service.notified.size();
    show_run_notification(program.notification, name, body);
    // The service answers at once, and the answer reaches the program before any signal the
    // service sends afterwards: one bus, one order.
    EXPECT_TRUE(spin_main_loop_until([&] { return service.notified.size() > before; }, 10s))
        << "no Notify reached the service";
    return service.notified.back();
}

void withdraw_and_wait(NotificationUnderTest& program, NotificationService& service, size_t closes_expected) {
    withdraw_run_notification(program.notification);
    EXPECT_TRUE(spin_main_loop_until([&] { return service.closed.size() >= closes_expected; }, 10s))
        << "no CloseNotification reached the service";
}

TEST(RunNotification, ShowsTheAlarmWithEndAndSnoozeUntilTheRunEndsThenTheNextReplacesIt) {
    NotificationService service;
    NotificationUnderTest program;
    const NotifyCall first = ring(program, service, "Morning Tea", "07:30\nPut the kettle on");
    EXPECT_EQ(first.app_name, "Tolvane");
    EXPECT_EQ(first.summary, "Morning Tea");
    EXPECT_EQ(first.body, "07:30\nPut the kettle on");
    EXPECT_EQ(first.actions, (std::vector<std::string>{"end", "End", "snooze", "Snooze"}));
    EXPECT_EQ(first.urgency, 2) << "an alarm is critical";
    EXPECT_EQ(first.expire_timeout, 0) << "it stays as long as the run";
    EXPECT_EQ(first.replaces_id, 0u);
    EXPECT_EQ(first.icon, "file:///opt/tolvane/data/icons/102-48.png");

    withdraw_and_wait(program, service, 1);
    EXPECT_EQ(service.closed, (std::vector<uint32_t>{first.id}));

    // The next run's notification takes the place of the last one.
    const NotifyCall second = ring(program, service, "Bus");
    EXPECT_EQ(second.summary, "Bus");
    EXPECT_EQ(second.replaces_id, first.id);
    withdraw_and_wait(program, service, 2);
    EXPECT_EQ(service.closed.back(), second.id);
    // A second withdrawal of the same run asks nothing more.
    withdraw_run_notification(program.notification);
    spin_main_loop_for(200ms);
    EXPECT_EQ(service.closed.size(), 2u);
    EXPECT_TRUE(program.log.empty());
}

// The body is plain text, escaped only for a service that reads it as markup: a description's
// "<" or "&" shows as typed either way.
TEST(RunNotification, TheBodyIsEscapedExactlyForAServiceThatReadsMarkup) {
    const std::string body = "06:45\nBring <papers> & pens";
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "body-markup" : "plain body");
        NotificationService service;
        if (markup)
            service.capabilities.push_back("body-markup");
        NotificationUnderTest program;
        const NotifyCall shown = ring(program, service, "Meeting", body);
        EXPECT_EQ(shown.body, markup ? "06:45\nBring &lt;papers&gt; &amp; pens" : body);
        EXPECT_EQ(shown.summary, "Meeting") << "the summary is never markup";
    }
}

TEST(RunNotificationBody, GivesTheAlarmsTimeAndItsDescriptionCutShortWhenLong) {
    struct Case {
        int h, m;
        std::wstring description;
        std::string body;
    };
    const Case cases[] = {
        {7, 5, L"", "07:05 AM"},
        {23, 59, L"Lights out", "11:59 PM\nLights out"},
        {0, 0, L"Caf\u00e9", "12:00 AM\nCaf\xc3\xa9"},
        {12, 0, std::wstring(400, L'x'), "12:00 PM\n" + std::string(299, 'x') + "\xe2\x80\xa6"},
    };
    for (const Case& c : cases) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->h_start = c.h;
        alarm->m_start = c.m;
        alarm->desc = c.description;
        EXPECT_EQ(run_notification_body(alarm, LocaleClock{}), c.body);
        destroy_alarm(alarm);
    }
    // The time as the locale writes it.
    LocaleClock japanese;
    japanese.hour_24 = true;
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->h_start = 23;
    alarm->m_start = 59;
    EXPECT_EQ(run_notification_body(alarm, japanese), "23:59");
    destroy_alarm(alarm);
}

TEST(RunNotification, TheButtonsOfTheRingingRunsNotificationComeBackAsTheirActions) {
    const struct {
        const char* key;
        RunNotificationAction action;
    } cases[] = {{"end", RunNotificationAction::End}, {"snooze", RunNotificationAction::Snooze}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        NotificationService service;
        NotificationUnderTest program;
        const NotifyCall shown = ring(program, service, "Wake");
        service.invoke_action(shown.id, c.key);
        ASSERT_TRUE(spin_main_loop_until([&] { return !program.actions.empty(); }, 5s))
            << "no action arrived";
        EXPECT_EQ(program.actions, (std::vector<RunNotificationAction>{c.action}));
    }
}

TEST(RunNotification, SignalsOfOtherNotificationsOtherSendersAndEndedRunsDoNothing) {
    NotificationService service;
    NotificationUnderTest program;
    GDBusConnection* impostor = new_connection();
    // Each round sends what must not count, then a real press: the bus keeps the order, so once
    // the real press arrived, anything before it that counted would have too.
    auto real_press_only = [&](uint32_t id, const char* key, std::vector<RunNotificationAction> expected) {
        service.invoke_action(id, key);
        EXPECT_TRUE(spin_main_loop_until([&] { return program.actions.size() >= expected.size(); }, 5s))
            << "the real press did not arrive";
        EXPECT_EQ(program.actions, expected);
    };

    const NotifyCall shown = ring(program, service, "Wake");
    service.invoke_action(shown.id + 1, "end"); // someone else's notification
    service.invoke_action(shown.id, "default"); // no such button
    // Another program on the bus sends the service's signals straight to us.
    service.emit(impostor, "ActionInvoked", g_variant_new("(us)", shown.id, "end"));
    service.emit(impostor, "NotificationClosed", g_variant_new("(uu)", shown.id, 2u));
    real_press_only(shown.id, "snooze", {RunNotificationAction::Snooze});

    // The impostor's NotificationClosed did not count: the run's end still withdraws it.
    withdraw_and_wait(program, service, 1);
    EXPECT_EQ(service.closed, (std::vector<uint32_t>{shown.id}));

    // A button pressed on the notification of a run that is over (still on the screen a moment),
    // then the next run.
    service.invoke_action(shown.id, "end");
    const NotifyCall again = ring(program, service, "Wake");
    service.emit(impostor, "ActionInvoked", g_variant_new("(us)", again.id, "snooze"));
    real_press_only(again.id, "end", {RunNotificationAction::Snooze, RunNotificationAction::End});
    g_dbus_connection_close_sync(impostor, nullptr, nullptr);
    g_object_unref(impostor);
}

TEST(RunNotification, ANotificationTheUserDismissedIsNotWithdrawnAgainAndChangesNothing) {
    NotificationService service;
    NotificationUnderTest program;
    const NotifyCall shown = ring(program, service, "Wake");
    service.dismiss(shown.id);
    spin_main_loop_for(300ms);
    withdraw_run_notification(program.notification);
    spin_main_loop_for(300ms);
    EXPECT_TRUE(service.closed.empty());
    EXPECT_TRUE(program.actions.empty());
    EXPECT_TRUE(program.log.empty());
}

TEST(RunNotification, ARunThatEndsBeforeTheServiceAnswersHasItsNotificationClosedOnTheAnswer) {
    NotificationService service;
    NotificationUnderTest program;
    service.hold_answers();
    show_run_notification(program.notification, "Quick", "07:30");
    ASSERT_TRUE(spin_main_loop_until([&] { return service.held_count() == 1; }, 10s));
    withdraw_run_notification(program.notification);
    service.answer_held();
    ASSERT_TRUE(spin_main_loop_until([&] { return !service.closed.empty(); }, 10s))
        << "the late notification was left on the screen";
    EXPECT_EQ(service.closed, (std::vector<uint32_t>{service.notified.at(0).id}));
}

TEST(RunNotification, ANotificationStillShownAtExitIsWithdrawn) {
    NotificationService service;
    auto program = std::make_unique<NotificationUnderTest>();
    const NotifyCall shown = ring(*program, service, "Wake");
    // A press that comes back shows that the program has the service's answer, and so the id.
    service.invoke_action(shown.id, "end");
    ASSERT_TRUE(spin_main_loop_until([&] { return !program->actions.empty(); }, 5s));
    program.reset();
    ASSERT_TRUE(spin_main_loop_until([&] { return !service.closed.empty(); }, 10s));
    EXPECT_EQ(service.closed, (std::vector<uint32_t>{shown.id}));
}

// A run missed until its limit: a notification of normal urgency without buttons or time-out,
// which neither the next run's notification, its end, nor Exit takes away.
TEST(RunNotification, AMissedRunsNotificationStaysBesideTheNextRunsAndPastExit) {
    NotificationService service;
    auto program = std::make_unique<NotificationUnderTest>();
    const NotifyCall rang = ring(*program, service, "Wake");
    withdraw_and_wait(*program, service, 1);
    show_missed_notification(program->notification, "Missed: Wake at 07:30");
    ASSERT_TRUE(spin_main_loop_until([&] { return service.notified.size() == 2; }, 10s));
    const NotifyCall missed = service.notified.back();
    EXPECT_EQ(missed.app_name, "Tolvane");
    EXPECT_EQ(missed.summary, "Missed: Wake at 07:30");
    EXPECT_EQ(missed.body, "");
    EXPECT_TRUE(missed.actions.empty());
    EXPECT_EQ(missed.urgency, 1) << "normal: nothing is due any more";
    EXPECT_EQ(missed.expire_timeout, 0) << "it stays until dismissed";
    EXPECT_EQ(missed.replaces_id, 0u) << "it replaces nothing";

    const NotifyCall next = ring(*program, service, "Bus");
    EXPECT_EQ(next.replaces_id, rang.id) << "the next run replaces its own kind only";
    service.invoke_action(next.id, "end");
    ASSERT_TRUE(spin_main_loop_until([&] { return !program->actions.empty(); }, 5s));
    withdraw_and_wait(*program, service, 2);
    program.reset(); // Exit
    spin_main_loop_for(300ms);
    EXPECT_EQ(service.closed, (std::vector<uint32_t>{rang.id, next.id})) << "the missed one was closed";
}

TEST(RunNotification, WithoutAServiceTheRunGoesOnAndTheLogSaysSoOnceUntilOneIsThere) {
    NotificationUnderTest program("");
    for (int run = 0; run < 3; ++run) {
        show_run_notification(program.notification, "Nobody Listens", "07:30");
        ASSERT_TRUE(spin_main_loop_until([&] { return !program.log.empty(); }, 10s)) << "nothing was logged";
        spin_main_loop_for(100ms);
        withdraw_run_notification(program.notification);
    }
    ASSERT_EQ(program.log.size(), 1u);
    EXPECT_NE(program.log[0].find("Desktop notifications are not shown"), std::string::npos)
        << program.log[0];
    EXPECT_NE(program.log[0].find("org.freedesktop.Notifications"), std::string::npos) << program.log[0];
    EXPECT_TRUE(program.actions.empty());

    // A service that starts later is used by the next run.
    NotificationService service;
    const NotifyCall shown = ring(program, service, "Now Heard");
    EXPECT_EQ(shown.summary, "Now Heard");
    EXPECT_EQ(shown.icon, "") << "no icon was given";
}

TEST(RunNotification, WithoutASessionBusNothingIsAskedAndTheLogSaysSo) {
    const std::string address = SessionBus::address();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const std::string saved_runtime = runtime != nullptr ? runtime : "";
    TempDir empty_runtime;
    setenv("XDG_RUNTIME_DIR", empty_runtime.path().c_str(), 1);
    {
        NotificationUnderTest program;
        show_run_notification(program.notification, "Alone", "07:30");
        withdraw_run_notification(program.notification);
        show_run_notification(program.notification, "Alone", "07:30");
        EXPECT_EQ(program.log,
                  (std::vector<std::string>{"Desktop notifications are not shown: the session has no bus"}));
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (saved_runtime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

} // namespace
