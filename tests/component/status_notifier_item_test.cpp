// The tray's StatusNotifierItem on a real session bus (a dbus-daemon of the test's own), seen from
// a StatusNotifierWatcher and host played by the test, as a panel would: registration, the
// properties a host reads, clicks, the dbusmenu, and watchers that come late, go and come back.
#include "ui/status_notifier_item.h"

#include "main_loop.h"
#include "private_dbus_daemon.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One dbus-daemon for the whole test program: the item connects to whatever
// DBUS_SESSION_BUS_ADDRESS names when it is created.
class SessionBus : public ::testing::Environment {
  public:
    // Runs once before the first test and stores the private daemon's address in the static, so
    // new_connection can reach that bus without holding the environment object.
    void SetUp() override {
        daemon_.start("--session");
        address_ = daemon_.address();
    }
    void TearDown() override { daemon_.stop(); }
    // Static so free functions such as new_connection can read it; it stays empty until SetUp has
    // run.
    static const std::string& address() { return address_; }

  private:
    PrivateDbusDaemon daemon_;
    static inline std::string address_;
};

// Registering at static initialisation puts the daemon in place before any test runs; gtest takes
// ownership of the environment, and the pointer is kept only so the call has somewhere to go.
const auto* const session_bus = ::testing::AddGlobalTestEnvironment(new SessionBus);

// Every Watcher connects through here, to the test daemon's address rather than to whatever bus
// the environment names.
GDBusConnection* new_connection() {
    return connect_to_bus(SessionBus::address());
}

// Only what the item touches: the one method it calls, the one property it reads and the signal it
// waits for. The constructor registers interfaces[0], so this must stay a single interface.
constexpr const char* WATCHER_XML = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The panel's side: owns org.kde.StatusNotifierWatcher on a connection of its own, takes
// registrations, and calls the item the way a host does.
class Watcher {
  public:
    // host_registered_ defaults to true so most tests see the icon at once; passing false keeps
    // the icon hidden until announce_host.
    explicit Watcher(bool host_registered = true) : host_registered_(host_registered) {
        connection_ = new_connection();
        info_ = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
        // No set_property slot, so the property is read-only; on_call serves the single method and
        // on_get the single property.
        static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
        // this is passed as user data, and the static callbacks cast it back, so the Watcher must
        // outlive its registration; quit closes the connection before the object goes.
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
        owner_ =
            g_bus_own_name_on_connection(connection_, "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, nullptr, this, nullptr);
        // Spins the main loop inside the constructor until on_acquired fires, so an item created
        // afterwards finds the watcher's name already owned.
        EXPECT_TRUE(spin_main_loop_until([this] { return owned_; }, 5s))
            << "the watcher's name was not granted";
    }
    // quit is idempotent, so a test that calls quit explicitly and then lets the object go does
    // not tear down twice.
    ~Watcher() { quit(); }

    // The panel goes away: its name and connection with it.
    void quit() {
        // A null connection_ marks a watcher that has already quit.
        if (connection_ == nullptr)
            return;
        g_bus_unown_name(owner_);
        // Closing the connection drops its unique name from the bus, which is what lets the item
        // see the panel vanish.
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
        // Freed last, after nothing can dispatch into the interface it describes.
        g_dbus_node_info_unref(info_);
    }

    void announce_host() {
        // Set before the signal goes out, so an item that reads IsStatusNotifierHostRegistered
        // after hearing it gets true.
        host_registered_ = true;
        g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                      nullptr, nullptr);
    }

    // "sender/path" of each registration, as the watcher lists items.
    const std::vector<std::string>& registrations() const { return registrations_; }

    // Always calls the first registered item; with no registration, at() throws std::out_of_range.
    // A record such as ":1.5/StatusNotifierItem" is cut at the first '/' to give ":1.5", the bus
    // name the call goes to. The caller owns the returned reply, which is null on failure.
    GVariant* call_item(const char* interface, const char* method, GVariant* parameters, const char* path) {
        const std::string& item = registrations_.at(0);
        const std::string sender = item.substr(0, item.find('/'));
        // Asked without blocking: the item answers from this thread's main loop.
        struct Answer {
            bool done = false;
            GVariant* reply = nullptr;
            std::string error;
        } answer;
        // Asynchronous, with a 5000 ms timeout, and the 10 s spin below outlasts it, so a silent
        // item normally ends in a timeout error rather than in "no answer".
        g_dbus_connection_call(
            connection_, sender.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The lambda captures nothing, so it converts to a plain GAsyncReadyCallback; the
                // Answer arrives through the data pointer.
                auto* a = static_cast<Answer*>(data);
                GError* error = nullptr;
                a->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error != nullptr) {
                    a->error = error->message;
                    g_error_free(error);
                }
                a->done = true;
            },
            &answer);
        spin_main_loop_until([&] { return answer.done; }, 10s);
        // The failure is recorded but the test carries on; every caller checks for null before
        // using the reply.
        if (answer.reply == nullptr)
            ADD_FAILURE() << method << ": " << (answer.done ? answer.error : "no answer");
        return answer.reply;
    }

    // Properties.Get replies with (v); the inner value is unwrapped and handed to the caller, who
    // must unref it. It is null when the call failed.
    GVariant* item_property(const char* name) {
        GVariant* reply =
            call_item("org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "/StatusNotifierItem");
        GVariant* value = nullptr;
        if (reply != nullptr) {
            g_variant_get(reply, "(v)", &value);
            g_variant_unref(reply);
        }
        return value;
    }

    // The same unwrapping as item_property, but for the dbusmenu interface on the menu's object
    // path.
    GVariant* menu_property(const char* name) {
        GVariant* reply = call_item("org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "com.canonical.dbusmenu", name), "/MenuBar");
        GVariant* value = nullptr;
        if (reply != nullptr) {
            g_variant_get(reply, "(v)", &value);
            g_variant_unref(reply);
        }
        return value;
    }

    GDBusConnection* connection() const { return connection_; }

  private:
    static void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<Watcher*>(self)->owned_ = true;
    }
    // Serves RegisterStatusNotifierItem, the only method declared. The sender and service are
    // joined with no separator, so the "sender/path" form holds only when the item sends a path
    // starting with '/'. The nullptr return value means an empty reply.
    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<Watcher*>(self)->registrations_.push_back(std::string(sender) + service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GError**, gpointer self) {
        // Read at call time, so a Get made after announce_host sees true.
        return g_variant_new_boolean(static_cast<Watcher*>(self)->host_registered_);
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint owner_ = 0;
    bool owned_ = false;
    // Has no default initializer; the constructor always sets it.
    bool host_registered_;
    std::vector<std::string> registrations_;
};

// The program's side: a two-size icon, a menu the test can change, and every callback recorded.
struct ItemUnderTest {
    // The label uses dbusmenu's underscore mnemonic. menu_entries returns a copy of this vector on
    // each call, so a test changes the menu by assigning here and then refreshing.
    std::vector<StatusNotifierMenuEntry> menu{{40002, "E_xit"}};
    std::vector<std::string> calls;
    std::vector<bool> shown_changes;
    StatusNotifierItem* item = nullptr;

    ItemUnderTest() {
        StatusNotifierCallbacks callbacks;
        callbacks.activate = [this](int32_t x, int32_t y) {
            calls.push_back("activate " + std::to_string(x) + "," + std::to_string(y));
        };
        callbacks.context_menu = [this](int32_t x, int32_t y) {
            calls.push_back("menu " + std::to_string(x) + "," + std::to_string(y));
        };
        callbacks.menu_entries = [this] { return menu; };
        callbacks.menu_entry_chosen = [this](int32_t id) { calls.push_back("chosen " + std::to_string(id)); };
        callbacks.shown_changed = [this](bool shown) { shown_changes.push_back(shown); };
        std::vector<StatusNotifierPixmap> icon;
        // Two sizes; every pixel is the bytes FF,10,20 followed by the size itself, so the first
        // four bytes tell the pixmaps apart. 16x16 gives 1024 bytes and 32x32 gives 4096.
        for (int32_t size : {16, 32}) {
            StatusNotifierPixmap pixmap{size, size, {}};
            for (int32_t i = 0; i < size * size; ++i)
                pixmap.argb.insert(pixmap.argb.end(), {0xFF, 0x10, 0x20, static_cast<uint8_t>(size)});
            icon.push_back(pixmap);
        }
        // Null when no bus can be reached; the tests assert on that before using it.
        item = create_status_notifier_item("tolvane", "Tolvane", icon, callbacks);
    }
    ~ItemUnderTest() { destroy_status_notifier_item(item); }
    bool shown() const { return status_notifier_item_shown(item); }
};

// GetLayout from root 0 with depth -1 and an empty property list. The nullptr-terminated array
// becomes an empty "as". Only the root's direct children (its field 2) are read; their own
// children are skipped.
std::vector<std::pair<int32_t, std::string>> menu_layout(Watcher& watcher, uint32_t* revision = nullptr) {
    const char* no_names[] = {nullptr};
    GVariant* reply = watcher.call_item("com.canonical.dbusmenu", "GetLayout",
                                        g_variant_new("(ii^as)", 0, -1, no_names), "/MenuBar");
    std::vector<std::pair<int32_t, std::string>> entries;
    if (reply == nullptr)
        return entries;
    GVariant* root = nullptr;
    uint32_t got_revision = 0;
    g_variant_get(reply, "(u@(ia{sv}av))", &got_revision, &root);
    if (revision != nullptr)
        *revision = got_revision;
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        // Each child arrives boxed in a variant and is unwrapped before it is read.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        int32_t id = 0;
        GVariant* properties = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &properties, nullptr);
        // A separator reads "-", a disabled entry its label and " (off)".
        const char* label = "";
        const char* type = "";
        // g_variant_lookup leaves a missing key untouched, so an entry without "enabled" reads as
        // enabled.
        gboolean enabled = TRUE;
        g_variant_lookup(properties, "label", "&s", &label);
        g_variant_lookup(properties, "type", "&s", &type);
        g_variant_lookup(properties, "enabled", "b", &enabled);
        // label and type point into properties, so they are copied into std::string here, before
        // properties is unreffed below.
        entries.emplace_back(id, std::string(type) == "separator"
                                     ? std::string("-")
                                     : std::string(label) + (enabled ? "" : " (off)"));
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
}

// The Event arguments are the id, "clicked", an int32 0 as data and a timestamp of 0. call_item
// already reports errors, so the reply is only released.
void click_menu_entry(Watcher& watcher, int32_t id) {
    GVariant* reply =
        watcher.call_item("com.canonical.dbusmenu", "Event",
                          g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), "/MenuBar");
    if (reply != nullptr)
        g_variant_unref(reply);
}

} // namespace

TEST(StatusNotifierItem, IsNotCreatedWhereTheSessionHasNoBus) {
    TempDir runtime;
    // No address, and a runtime directory that is an empty fresh folder: neither route to a
    // session bus exists.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(create_status_notifier_item("tolvane", "Tolvane", {}, {}), nullptr)
        << "no address and no runtime bus: a bus must not be started for the icon";
}

TEST(StatusNotifierItem, RegistersWithTheWatcherAndGivesAHostWhatItReads) {
    // The watcher exists before the item, so registration happens as the item starts up.
    Watcher watcher;
    ItemUnderTest t;
    ASSERT_NE(t.item, nullptr);
    ASSERT_TRUE(spin_main_loop_until([&] { return t.shown(); }, 5s));
    EXPECT_EQ(t.shown_changes, std::vector<bool>{true});
    ASSERT_EQ(watcher.registrations().size(), 1u);
    EXPECT_EQ(watcher.registrations()[0].substr(watcher.registrations()[0].find('/')), "/StatusNotifierItem");

    struct Expected {
        const char* property;
        const char* printed; // g_variant_print of the value
    };
    // Printed with type annotations, so strings come out quoted and the object path carries the
    // "objectpath" prefix.
    for (const Expected& e : std::vector<Expected>{{"Id", "'tolvane'"},
                                                   {"Title", "'Tolvane'"},
                                                   {"Status", "'Active'"},
                                                   {"Category", "'ApplicationStatus'"},
                                                   {"ItemIsMenu", "false"},
                                                   {"Menu", "objectpath '/MenuBar'"}}) {
        GVariant* value = watcher.item_property(e.property);
        ASSERT_NE(value, nullptr) << e.property;
        gchar* printed = g_variant_print(value, TRUE);
        EXPECT_STREQ(printed, e.printed) << e.property;
        g_free(printed);
        g_variant_unref(value);
    }

    // The icon: each size whole, its words in network byte order (alpha first).
    GVariant* pixmaps = watcher.item_property("IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 2u);
    for (gsize i = 0; i < 2; ++i) {
        int32_t width = 0, height = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
        gsize length = 0;
        const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
        EXPECT_EQ(width, i == 0 ? 16 : 32);
        EXPECT_EQ(height, width);
        // Every pixel is whole: for example 16 * 16 * 4 = 1024 bytes for the first pixmap.
        ASSERT_EQ(length, static_cast<gsize>(width * height * 4));
        EXPECT_EQ((std::vector<uint8_t>(data, data + 4)),
                  (std::vector<uint8_t>{0xFF, 0x10, 0x20, static_cast<uint8_t>(width)}));
        g_variant_unref(bytes);
    }
    g_variant_unref(pixmaps);

    // The tooltip, and a host told when it changes (and only then).
    int tooltip_signals = 0;
    const guint subscription = g_dbus_connection_signal_subscribe(
        watcher.connection(), nullptr, "org.kde.StatusNotifierItem", "NewToolTip", "/StatusNotifierItem",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer count) { ++*static_cast<int*>(count); },
        &tooltip_signals, nullptr);
    // The same tooltip is set twice; only the first call may emit NewToolTip. The 100 ms wait
    // after the first signal gives a second one time to arrive and fail the count.
    set_status_notifier_tooltip(t.item, "Tolvane", "Next: Wake up, 07:00 Mon");
    set_status_notifier_tooltip(t.item, "Tolvane", "Next: Wake up, 07:00 Mon");
    EXPECT_TRUE(spin_main_loop_until([&] { return tooltip_signals >= 1; }, 5s));
    spin_main_loop_for(100ms);
    EXPECT_EQ(tooltip_signals, 1);
    g_dbus_connection_signal_unsubscribe(watcher.connection(), subscription);
    GVariant* tooltip = watcher.item_property("ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const char *title = nullptr, *text = nullptr;
    // The icon name and the icon pixmaps are skipped by passing nullptr; only the title and the
    // text are checked.
    g_variant_get(tooltip, "(&sa(iiay)&s&s)", nullptr, nullptr, &title, &text);
    EXPECT_STREQ(title, "Tolvane");
    EXPECT_STREQ(text, "Next: Wake up, 07:00 Mon");
    g_variant_unref(tooltip);

    // Clicks on the icon, as a host passes them on.
    for (const char* method : {"Activate", "ContextMenu", "SecondaryActivate"}) {
        GVariant* reply = watcher.call_item("org.kde.StatusNotifierItem", method,
                                            g_variant_new("(ii)", 12, 34), "/StatusNotifierItem");
        if (reply != nullptr)
            g_variant_unref(reply);
    }
    EXPECT_TRUE(spin_main_loop_until([&] { return t.calls.size() >= 2; }, 5s));
    spin_main_loop_for(50ms);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"activate 12,34", "menu 12,34"}));
}

TEST(StatusNotifierItem, TheMenuIsTheProgramsAsItIsNowAndOnlyItsEntriesCanBeChosen) {
    Watcher watcher;
    ItemUnderTest t;
    ASSERT_TRUE(spin_main_loop_until([&] { return t.shown(); }, 5s));
    // Kept so the LayoutUpdated revision can be shown to have moved past it.
    uint32_t first_revision = 0;
    EXPECT_EQ(menu_layout(watcher, &first_revision),
              (std::vector<std::pair<int32_t, std::string>>{{40002, "E_xit"}}));

    // An alarm starts: the menu grows, and a host that draws it is told.
    std::vector<uint32_t> announced;
    const guint subscription = g_dbus_connection_signal_subscribe(
        watcher.connection(), nullptr, "com.canonical.dbusmenu", "LayoutUpdated", "/MenuBar", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer revisions) {
            uint32_t revision = 0;
            int32_t parent = -1;
            g_variant_get(parameters, "(ui)", &revision, &parent);
            static_cast<std::vector<uint32_t>*>(revisions)->push_back(revision);
        },
        &announced, nullptr);
    t.menu = {{50101, "End Running Alarm"}, {40002, "E_xit"}};
    refresh_status_notifier_menu(t.item);
    // The second refresh finds no change and must not announce; the single signal is checked
    // below.
    refresh_status_notifier_menu(t.item);
    EXPECT_TRUE(spin_main_loop_until([&] { return !announced.empty(); }, 5s));
    spin_main_loop_for(50ms);
    ASSERT_EQ(announced.size(), 1u) << "a refresh without a change says nothing";
    EXPECT_GT(announced[0], first_revision);
    uint32_t revision = 0;
    EXPECT_EQ(menu_layout(watcher, &revision),
              (std::vector<std::pair<int32_t, std::string>>{{50101, "End Running Alarm"}, {40002, "E_xit"}}));
    // The revision a host reads back equals the one it was told about.
    EXPECT_EQ(revision, announced[0]);
    g_dbus_connection_signal_unsubscribe(watcher.connection(), subscription);

    click_menu_entry(watcher, 50101);
    EXPECT_TRUE(spin_main_loop_until([&] { return !t.calls.empty(); }, 5s));
    EXPECT_EQ(t.calls, std::vector<std::string>{"chosen 50101"});

    // The alarm ended before the host's click arrived: the stale entry does nothing.
    t.menu = {{40002, "E_xit"}};
    click_menu_entry(watcher, 50101);
    click_menu_entry(watcher, 12345);
    click_menu_entry(watcher, 40002);
    EXPECT_TRUE(spin_main_loop_until([&] { return t.calls.size() >= 2; }, 5s));
    spin_main_loop_for(50ms);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"chosen 50101", "chosen 40002"}));

    // Groups parted by separators, and a line that only informs: neither can be chosen.
    t.menu = {{50105, "Next: Tea, 07:30 Thu", false},
              {50104, "Show Tolvane"},
              {1, "", false, true},
              {40002, "E_xit"}};
    refresh_status_notifier_menu(t.item);
    EXPECT_EQ(
        menu_layout(watcher),
        (std::vector<std::pair<int32_t, std::string>>{
            {50105, "Next: Tea, 07:30 Thu (off)"}, {50104, "Show Tolvane"}, {1, "-"}, {40002, "E_xit"}}));
    click_menu_entry(watcher, 50105);
    click_menu_entry(watcher, 1);
    click_menu_entry(watcher, 50104);
    EXPECT_TRUE(spin_main_loop_until([&] { return t.calls.size() >= 3; }, 5s));
    spin_main_loop_for(50ms);
    EXPECT_EQ(t.calls.back(), "chosen 50104");
    // Two calls came earlier, so 3 means only 50104 was added from these three clicks.
    EXPECT_EQ(t.calls.size(), 3u) << "the disabled line and the separator were not chosen";

    // A right-to-left language: the host lays the menu out from the right.
    const auto direction = [&watcher] {
        GVariant* value = watcher.menu_property("TextDirection");
        // An empty string stands for a failed Get, which makes the comparisons below fail.
        const std::string text = value != nullptr ? g_variant_get_string(value, nullptr) : "";
        if (value != nullptr)
            g_variant_unref(value);
        return text;
    };
    EXPECT_EQ(direction(), "ltr");
    set_status_notifier_menu_direction(t.item, true);
    EXPECT_EQ(direction(), "rtl");
}

TEST(StatusNotifierItem, FollowsAWatcherThatComesLateGoesAndComesBack) {
    // The item is made with no watcher on the bus; it must stay hidden and pick up a watcher that
    // appears later.
    ItemUnderTest t;
    ASSERT_NE(t.item, nullptr);
    spin_main_loop_for(200ms);
    EXPECT_FALSE(t.shown()) << "no tray yet";
    {
        Watcher late;
        ASSERT_TRUE(spin_main_loop_until([&] { return t.shown(); }, 5s));
        EXPECT_EQ(late.registrations().size(), 1u);
        // Quit inside the scope, so the wait for the icon to hide runs while the Watcher still
        // exists; its destructor then does nothing.
        late.quit();
        ASSERT_TRUE(spin_main_loop_until([&] { return !t.shown(); }, 5s));
    }
    Watcher again;
    ASSERT_TRUE(spin_main_loop_until([&] { return t.shown(); }, 5s));
    EXPECT_EQ(again.registrations().size(), 1u) << "registered again with the new watcher";
    // Each visibility change is reported exactly once, in order.
    EXPECT_EQ(t.shown_changes, (std::vector<bool>{true, false, true}));
}

TEST(StatusNotifierItem, AWatcherWithoutAHostDoesNotShowTheIconUntilOneRegisters) {
    Watcher watcher(false);
    ItemUnderTest t;
    // The item registers even without a host, but it is not shown yet.
    ASSERT_TRUE(spin_main_loop_until([&] { return watcher.registrations().size() == 1; }, 5s));
    spin_main_loop_for(200ms);
    EXPECT_FALSE(t.shown());
    watcher.announce_host();
    EXPECT_TRUE(spin_main_loop_until([&] { return t.shown(); }, 5s));
}

TEST(StatusNotifierItem, CanBeDestroyedWhileItsConnectionIsUnderWay) {
    Watcher watcher;
    // Each item is destroyed right after creation, while its bus connection may still be opening.
    for (int i = 0; i < 5; ++i) {
        ItemUnderTest t;
        ASSERT_NE(t.item, nullptr);
        // Destroyed at once: no callback may reach the freed item afterwards.
    }
    // Lets any callbacks still pending from the destroyed items run; a later item must then work
    // normally.
    spin_main_loop_for(300ms);
    ItemUnderTest last;
    EXPECT_TRUE(spin_main_loop_until([&] { return last.shown(); }, 5s));
}

TEST(DbusmenuLabel, TurnsTheToolkitsMnemonicMarkIntoDbusmenus) {
    struct Case {
        const char* toolkit;
        const char* dbusmenu;
    };
    // "&" before a letter becomes "_", "&&" a literal "&", "_" is doubled to "__", and a lone "&"
    // also becomes "_".
    for (const Case& c : std::vector<Case>{{"E&xit", "E_xit"},
                                           {"End Running Alarm", "End Running Alarm"},
                                           {"Fish && Chips", "Fish & Chips"},
                                           {"snake_case", "snake__case"},
                                           {"&", "_"}})
        EXPECT_EQ(dbusmenu_label(c.toolkit), c.dbusmenu) << c.toolkit;
}
