// The run notification through the desktop's notification service (org.freedesktop.Notifications,
// the Desktop Notifications protocol), over GLib's GDBus like the tray's StatusNotifierItem: no
// library of its own.
//
// Every call is asynchronous on a connection of our own, so a service that is missing, slow or
// hung never holds up the user-interface thread, and its failures stay apart from the tray's.
// A button press arrives as the service's ActionInvoked signal. Anyone on the bus may send a
// signal naming that interface, so one counts only when it comes from the unique name that owns
// org.freedesktop.Notifications now, and names the notification of the run that rings now.
#include "presentation/run_notification.h"

#include "context/session_bus.h"

#include "engine/ui_text.h"
#include "vemo_system/files.h"

#include <gio/gio.h>

#include <cstdint>
#include <vector>

namespace {

constexpr const char* SERVICE_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.Notifications";
// Long enough for a service started on demand by the bus; the calls never block anyway.
constexpr int CALL_TIMEOUT_MS = 10000;
// What the notification's buttons say, by the action keys that come back.
constexpr const char* END_KEY = "end";
constexpr const char* SNOOZE_KEY = "snooze";

} // namespace

struct RunNotification {
    RunNotificationCallbacks callbacks;
    std::string icon_uri;
    bool no_bus = false;

    GCancellable* cancellable = nullptr;
    GDBusConnection* connection = nullptr;
    guint service_watch = 0;
    guint action_signal = 0, closed_signal = 0;
    std::string service_owner; // the unique name owning the service now; empty: none

    bool ringing = false;     // a run rings: between show and withdraw
    std::string alarm_name;   // of that run
    std::string body;         // its time and description, plain text
    bool ready = false;       // connected, and the service's capabilities asked
    bool body_markup = false; // the service reads the body as markup, so it is escaped
    uint64_t run_serial = 0;  // counts shows and withdrawals, so a late reply knows its run is over
    uint32_t shown_id = 0;    // the service's id of the notification on the screen now; 0: none
    uint32_t replaced_id = 0; // the last id the service gave us, which the next one replaces
    bool unavailable_logged = false;
    std::vector<std::string> missed_waiting; // missed texts asked for while still connecting
};

namespace {

void log_unavailable(RunNotification* notification, const std::string& why) {
    if (notification->unavailable_logged)
        return;
    notification->unavailable_logged = true;
    if (notification->callbacks.log)
        notification->callbacks.log("Desktop notifications are not shown: " + why);
}

bool cancelled_error(GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void close_on_service(RunNotification* notification, uint32_t id) {
    if (notification->connection == nullptr || id == 0)
        return;
    // The answer does not matter: a notification the user dismissed meanwhile is gone anyway.
    g_dbus_connection_call(notification->connection, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE,
                           "CloseNotification", g_variant_new("(u)", id), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, nullptr, nullptr);
}

// One Notify in flight, with the run it was asked for.
struct NotifyRequest {
    RunNotification* notification;
    uint64_t run_serial;
};

void on_notified(GObject* source, GAsyncResult* result, gpointer user_data) {
    auto* request = static_cast<NotifyRequest*>(user_data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        if (!cancelled_error(error)) {
            g_dbus_error_strip_remote_error(error);
            log_unavailable(request->notification, error->message);
        }
        g_error_free(error);
        delete request;
        return;
    }
    RunNotification* notification = request->notification;
    uint32_t id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    notification->unavailable_logged = false;
    notification->replaced_id = id;
    if (notification->ringing && request->run_serial == notification->run_serial)
        notification->shown_id = id;
    else
        close_on_service(notification, id); // its run ended before the service answered
    delete request;
}

// A service that reads markup in the body would take a "<" of the description for a tag.
std::string body_for_service(const RunNotification* notification) {
    if (!notification->body_markup)
        return notification->body;
    gchar* escaped = g_markup_escape_text(notification->body.c_str(), -1);
    std::string body = escaped;
    g_free(escaped);
    return body;
}

void send_notify(RunNotification* notification) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // TRANSLATORS: the buttons of a ringing alarm's desktop notification.
    const std::string end_label = engine::Files::to_utf8(tr(L"End"));
    const std::string snooze_label = engine::Files::to_utf8(tr(L"Snooze"));
    for (const char* word : {END_KEY, end_label.c_str(), SNOOZE_KEY, snooze_label.c_str()})
        g_variant_builder_add(&actions, "s", word);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Critical: an alarm is due now, so the service keeps it up and shows it even while the user
    // asked not to be disturbed, as an alarm clock's own ringing does.
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("tolvane"));
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("x-tolvane.alarm"));
    // No time-out: it stays for as long as the run, which withdraws it.
    const int32_t expire_timeout = 0;
    auto* request = new NotifyRequest{notification, notification->run_serial};
    g_dbus_connection_call(notification->connection, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "Notify",
                           g_variant_new("(susssasa{sv}i)", "Tolvane", notification->replaced_id,
                                         notification->icon_uri.c_str(), notification->alarm_name.c_str(),
                                         body_for_service(notification).c_str(), &actions, &hints,
                                         expire_timeout),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS,
                           notification->cancellable, on_notified, request);
}

void on_missed_notified(GObject* source, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    if (!cancelled_error(error)) {
        g_dbus_error_strip_remote_error(error);
        log_unavailable(static_cast<RunNotification*>(user_data), error->message);
    }
    g_error_free(error);
}

// Replaces nothing and is never withdrawn: it is the user's to dismiss.
void send_missed_notify(RunNotification* notification, const std::string& text) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Normal: nothing is due any more, so a do-not-disturb the user chose holds it back.
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("tolvane"));
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("x-tolvane.missed"));
    // A server that keeps notifications in a history may drop transient ones; this is not one.
    g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
    const int32_t never_expires = 0;
    g_dbus_connection_call(notification->connection, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "Notify",
                           g_variant_new("(susssasa{sv}i)", "Tolvane", 0u, notification->icon_uri.c_str(),
                                         text.c_str(), "", &actions, &hints, never_expires),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS,
                           notification->cancellable, on_missed_notified, notification);
}

// ActionInvoked (u id, s key) and NotificationClosed (u id, u reason), subscribed for the
// service's name; checked here against the name's owner and the notification shown.
void on_service_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                       GVariant* parameters, gpointer user_data) {
    auto* notification = static_cast<RunNotification*>(user_data);
    if (sender == nullptr || notification->service_owner.empty() || notification->service_owner != sender ||
        notification->shown_id == 0)
        return;
    const std::string name = signal;
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        uint32_t id = 0;
        const char* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        if (id != notification->shown_id || !notification->ringing)
            return;
        const std::string action = key;
        const auto chosen = notification->callbacks.action_chosen;
        if (!chosen)
            return;
        if (action == END_KEY)
            chosen(RunNotificationAction::End);
        else if (action == SNOOZE_KEY)
            chosen(RunNotificationAction::Snooze);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        uint32_t id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Dismissed (or expired, or closed after a button): nothing to withdraw any more.
        if (id == notification->shown_id)
            notification->shown_id = 0;
    }
}

void on_service_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer user_data) {
    static_cast<RunNotification*>(user_data)->service_owner = owner;
}

void on_service_vanished(GDBusConnection*, const gchar*, gpointer user_data) {
    auto* notification = static_cast<RunNotification*>(user_data);
    // Its notifications went with it.
    notification->service_owner.clear();
    notification->shown_id = 0;
}

// Takes over the reference to the connection given to the flush.
void on_flushed_before_close(GObject* source, GAsyncResult* result, gpointer) {
    auto* connection = G_DBUS_CONNECTION(source);
    g_dbus_connection_flush_finish(connection, result, nullptr);
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
}

// Whether the body is markup is known now (a service that does not say takes plain text): what
// waited for the connection goes out.
void on_capabilities(GObject* source, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        const bool cancelled = cancelled_error(error);
        g_error_free(error);
        if (cancelled)
            return; // the notification is gone
    }
    auto* notification = static_cast<RunNotification*>(user_data);
    if (reply != nullptr) {
        GVariantIter* capabilities = nullptr;
        g_variant_get(reply, "(as)", &capabilities);
        const char* capability = nullptr;
        while (g_variant_iter_next(capabilities, "&s", &capability))
            if (std::string(capability) == "body-markup")
                notification->body_markup = true;
        g_variant_iter_free(capabilities);
        g_variant_unref(reply);
    }
    notification->ready = true;
    for (const std::string& text : notification->missed_waiting)
        send_missed_notify(notification, text);
    notification->missed_waiting.clear();
    if (notification->ringing)
        send_notify(notification); // the run began while the connection was being made
}

void on_connected(GObject*, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (connection == nullptr) {
        if (!cancelled_error(error)) {
            auto* notification = static_cast<RunNotification*>(user_data);
            log_unavailable(notification, std::string("no session bus: ") + error->message);
        }
        g_error_free(error);
        return;
    }
    auto* notification = static_cast<RunNotification*>(user_data);
    notification->connection = connection;
    // The bus going away must not end the program (GDBus's default for the shared connection).
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    guint* subscriptions[] = {&notification->action_signal, &notification->closed_signal};
    const char* signals[] = {"ActionInvoked", "NotificationClosed"};
    for (int i = 0; i < 2; ++i)
        *subscriptions[i] = g_dbus_connection_signal_subscribe(
            connection, SERVICE_NAME, SERVICE_INTERFACE, signals[i], SERVICE_PATH, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal, notification, nullptr);
    notification->service_watch =
        g_bus_watch_name_on_connection(connection, SERVICE_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_service_appeared, on_service_vanished, notification, nullptr);
    g_dbus_connection_call(connection, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS,
                           notification->cancellable, on_capabilities, notification);
}

} // namespace

RunNotification* create_run_notification(const std::string& icon_path, RunNotificationCallbacks callbacks) {
    auto* notification = new RunNotification;
    notification->callbacks = std::move(callbacks);
    if (!icon_path.empty()) {
        gchar* uri = g_filename_to_uri(icon_path.c_str(), nullptr, nullptr);
        if (uri != nullptr)
            notification->icon_uri = uri;
        g_free(uri);
    }
    notification->cancellable = g_cancellable_new();
    gchar* address =
        session_bus_known() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    if (address == nullptr) {
        notification->no_bus = true; // said in the log when a run would have shown one
        return notification;
    }
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, notification->cancellable, on_connected, notification);
    g_free(address);
    return notification;
}

void destroy_run_notification(RunNotification*& notification) {
    if (notification == nullptr)
        return;
    g_cancellable_cancel(notification->cancellable);
    if (notification->service_watch != 0)
        g_bus_unwatch_name(notification->service_watch);
    if (notification->connection != nullptr) {
        for (guint signal : {notification->action_signal, notification->closed_signal})
            if (signal != 0)
                g_dbus_connection_signal_unsubscribe(notification->connection, signal);
        // A notification left behind would offer buttons nobody answers. Closing a connection
        // drops what it has not sent yet, so it is closed once the request is out: the flush runs
        // on GDBus's own thread and nothing here waits for it.
        close_on_service(notification, notification->shown_id);
        g_dbus_connection_flush(notification->connection, nullptr, on_flushed_before_close, nullptr);
    }
    g_object_unref(notification->cancellable);
    delete notification;
    notification = nullptr;
}

void show_run_notification(RunNotification* notification, const std::string& alarm_name,
                           const std::string& body) {
    if (notification == nullptr)
        return;
    notification->ringing = true;
    notification->alarm_name = alarm_name;
    notification->body = body;
    ++notification->run_serial;
    if (notification->ready)
        send_notify(notification);
    else if (notification->no_bus)
        log_unavailable(notification, "the session has no bus");
    // Still connecting: on_capabilities sends it.
}

void withdraw_run_notification(RunNotification* notification) {
    if (notification == nullptr || !notification->ringing)
        return;
    notification->ringing = false;
    ++notification->run_serial;
    close_on_service(notification, notification->shown_id);
    notification->shown_id = 0;
}

void show_missed_notification(RunNotification* notification, const std::string& text) {
    if (notification == nullptr)
        return;
    if (notification->ready)
        send_missed_notify(notification, text);
    else if (notification->no_bus)
        log_unavailable(notification, "the session has no bus");
    else
        notification->missed_waiting.push_back(text); // on_capabilities sends it
}
