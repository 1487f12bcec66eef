// StatusNotifierItem and its dbusmenu, over GLib's GDBus (already loaded with the toolkit, so the
// icon costs no library of its own).
//
// The item lives at /StatusNotifierItem (interface org.kde.StatusNotifierItem) and registers
// with that object path: watchers then take the caller's unique bus name with it, so no
// well-known name is claimed. The menu lives at /MenuBar. The item watches the name
// org.kde.StatusNotifierWatcher and registers again whenever a watcher appears, so a panel
// that restarts, or starts after Tolvane, gets the icon.
//
// Method calls are answered at once; what they ask for runs from an idle callback afterwards, so
// a callback that ends the program never tears the item down under its own method call.
#include "ui/status_notifier_item.h"

#include "context/session_bus.h"

#include <gio/gio.h>

#include <deque>

namespace {

// The watcher's well-known name, which also serves as the interface name for the registration call
// and for the host signals subscribed in on_connected.
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
// The path, not a bus name, is what on_watcher_appeared sends to the watcher when it registers the
// item.
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
// Given to hosts as the item's Menu property, so they look for the menu at this path on the same
// connection.
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

// Parsed once per item in create_status_notifier_item; on_connected looks up each interface by
// name and registers it at its own path with the same vtable, so method_call tells them apart by
// interface and get_property by path.
constexpr const char* INTROSPECTION = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// What a host asked for, run once its method call has been answered.
struct PendingRequest {
    // Activate and ContextMenu use x and y; MenuEntry uses only id.
    enum Kind { Activate, ContextMenu, MenuEntry } kind;
    int32_t x = 0, y = 0, id = 0;
};

// Compares the four fields a host can see; two empty lists count as the same, so an empty menu
// never advances the revision.
bool same_entries(const std::vector<StatusNotifierMenuEntry>& a,
                  const std::vector<StatusNotifierMenuEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].label != b[i].label || a[i].enabled != b[i].enabled ||
            a[i].separator != b[i].separator)
            return false;
    return true;
}

} // namespace

// Allocated by create_status_notifier_item and freed only by destroy_status_notifier_item; every
// GDBus callback gets this pointer as user_data.
struct StatusNotifierItem {
    std::string id, title;
    std::vector<StatusNotifierPixmap> icon;
    StatusNotifierCallbacks callbacks;
    std::string tooltip_title, tooltip_text;

    // Cancelled first in destroy, so calls still in flight finish with G_IO_ERROR_CANCELLED and
    // their callbacks return without touching the item.
    GCancellable* cancellable = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    // GDBus ids, zero while nothing is registered or subscribed; destroy and refresh check them
    // before use.
    guint item_object = 0, menu_object = 0;
    guint watcher_watch = 0;
    guint host_registered_signal = 0, host_unregistered_signal = 0;
    // shown is kept equal to registered && host_present by update_shown, so shown_changed fires
    // only on a real change.
    bool registered = false, host_present = false, shown = false;

    // GetLayout, GetGroupProperties and GetProperty answer from this snapshot; take_current_menu
    // replaces it.
    std::vector<StatusNotifierMenuEntry> menu; // as last given to a host
    // Goes up by one each time the menu changes; an empty first menu keeps 1, a first non-empty
    // menu makes it 2.
    uint32_t menu_revision = 1;
    bool menu_right_to_left = false; // the user's language reads from the right

    // Requests in arrival order; pending_source is non-zero while an idle source is scheduled to
    // run them.
    std::deque<PendingRequest> pending;
    guint pending_source = 0;
};

namespace {

// Without a log callback the line is dropped.
void log_line(StatusNotifierItem* item, const std::string& line) {
    if (item->callbacks.log)
        item->callbacks.log(line);
}

// Called after every change of registered or host_present; the callback runs only when their
// conjunction differs from the cached value.
void update_shown(StatusNotifierItem* item) {
    const bool shown = item->registered && item->host_present;
    if (shown == item->shown)
        return;
    item->shown = shown;
    if (item->callbacks.shown_changed)
        item->callbacks.shown_changed(shown);
}

// Without a connection the signal cannot be sent, so a floating parameters variant is sunk and
// released here to free it; the null destination broadcasts to every listener.
void emit(StatusNotifierItem* item, const char* path, const char* interface, const char* signal,
          GVariant* parameters) {
    if (item->connection == nullptr) {
        if (parameters != nullptr)
            g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(item->connection, nullptr, path, interface, signal, parameters, nullptr);
}

// ---- Properties ----

GVariant* pixmaps_variant(const std::vector<StatusNotifierPixmap>& pixmaps) {
    // Each pixmap becomes width, height and its bytes; an empty vector gives an empty array, which
    // is how the overlay, attention and tooltip icons are reported.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const StatusNotifierPixmap& pixmap : pixmaps) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                    pixmap.argb.size(), sizeof(uint8_t));
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// Category and Status are fixed; any name not matched, including the icon names listed below, gets
// an empty string.
GVariant* item_property(StatusNotifierItem* item, const char* name) {
    const std::string property = name;
    if (property == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (property == "Id")
        return g_variant_new_string(item->id.c_str());
    if (property == "Title")
        return g_variant_new_string(item->title.c_str());
    if (property == "Status")
        return g_variant_new_string("Active");
    if (property == "WindowId")
        return g_variant_new_int32(0);
    if (property == "IconPixmap")
        return pixmaps_variant(item->icon);
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
        return pixmaps_variant({});
    // The tooltip has no icon name and no pixmaps, only the title and text set by
    // set_status_notifier_tooltip.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps_variant({}), item->tooltip_title.c_str(),
                             item->tooltip_text.c_str());
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    if (property == "Menu")
        return g_variant_new_object_path(MENU_PATH);
    // IconThemePath, IconName, OverlayIconName, AttentionIconName, AttentionMovieName
    return g_variant_new_string("");
}

// Any name other than the three matched gets an empty string array, the type of IconThemePath.
GVariant* menu_property(const StatusNotifierItem* item, const char* name) {
    const std::string property = name;
    if (property == "Version")
        return g_variant_new_uint32(3);
    if (property == "TextDirection")
        return g_variant_new_string(item->menu_right_to_left ? "rtl" : "ltr");
    if (property == "Status")
        return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0); // IconThemePath
}

// Serves both objects; the object path decides which property set answers, and no error is ever
// set.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                       GError**, gpointer user_data) {
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    return std::string(path) == MENU_PATH ? menu_property(item, name) : item_property(item, name);
}

// ---- The menu ----

std::vector<StatusNotifierMenuEntry> current_entries(StatusNotifierItem* item) {
    // Without a menu_entries callback the menu is empty.
    return item->callbacks.menu_entries ? item->callbacks.menu_entries()
                                        : std::vector<StatusNotifierMenuEntry>{};
}

// Takes the menu as it is now; a changed menu gets a new revision.
bool take_current_menu(StatusNotifierItem* item) {
    // Runs before every answer that describes the menu and from refresh; its result is what
    // AboutToShow reports as needUpdate.
    std::vector<StatusNotifierMenuEntry> entries = current_entries(item);
    if (same_entries(entries, item->menu))
        return false;
    item->menu = std::move(entries);
    ++item->menu_revision;
    return true;
}

// nullptr stands for the root (id 0), which only says it has children; a separator gets type and
// visible, any other entry label, enabled and visible.
GVariant* entry_properties(const StatusNotifierMenuEntry* entry) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (entry == nullptr) {
        g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else if (entry->separator) {
        g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
        g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    } else {
        g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(entry->label.c_str()));
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(entry->enabled));
        g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&builder);
}

// Linear search of the snapshot; an id not in it gives nullptr.
const StatusNotifierMenuEntry* find_entry(const StatusNotifierItem* item, int32_t id) {
    for (const StatusNotifierMenuEntry& entry : item->menu)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// The menu is flat: only the root has children, each with an empty child list, so asking for an
// entry's id returns that entry alone; the current revision leads the reply.
GVariant* menu_layout(StatusNotifierItem* item, int32_t parent) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0)
        for (const StatusNotifierMenuEntry& entry : item->menu)
            g_variant_builder_add(&children, "v",
                                  g_variant_new("(i@a{sv}@av)", entry.id, entry_properties(&entry),
                                                g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
    const StatusNotifierMenuEntry* entry = parent == 0 ? nullptr : find_entry(item, parent);
    return g_variant_new("(u(i@a{sv}@av))", item->menu_revision, parent, entry_properties(entry),
                         g_variant_builder_end(&children));
}

// Ids that are neither 0 nor in the snapshot are left out; for ids 0, 5 and 99 with only 5 in the
// menu, two records come back.
GVariant* group_properties(StatusNotifierItem* item, GVariant* ids) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    int32_t id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
        const StatusNotifierMenuEntry* entry = find_entry(item, id);
        if (id == 0 || entry != nullptr)
            g_variant_builder_add(&builder, "(i@a{sv})", id, entry_properties(entry));
    }
    // Wrapped in a one-element tuple, the form a method reply takes.
    return g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder));
}

// ---- Requests, run after their call was answered ----

gboolean run_pending(gpointer user_data) {
    // Cleared before any callback runs, so a queue() from inside a callback schedules a new
    // source, which the check after the switch detects.
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    item->pending_source = 0;
    // A request may end the program and destroy the item: take them one at a time, and stop
    // when the item is going (destroy removes this source and clears the queue first).
    while (!item->pending.empty()) {
        // The request and the callbacks are copied before use, so a callback that changes
        // item->callbacks still runs to its end.
        const PendingRequest request = item->pending.front();
        item->pending.pop_front();
        const StatusNotifierCallbacks callbacks = item->callbacks;
        switch (request.kind) {
        case PendingRequest::Activate:
            if (callbacks.activate)
                callbacks.activate(request.x, request.y);
            break;
        case PendingRequest::ContextMenu:
            if (callbacks.context_menu)
                callbacks.context_menu(request.x, request.y);
            break;
        case PendingRequest::MenuEntry:
            if (callbacks.menu_entry_chosen)
                callbacks.menu_entry_chosen(request.id);
            break;
        }
        // The new idle source drains what is left, so this one stops rather than run requests
        // twice.
        if (item->pending_source != 0)
            break; // queued again from inside the callback; that source takes the rest
    }
    // One-shot: every queue() that finds no source adds a new one.
    return G_SOURCE_REMOVE;
}

// At most one idle source exists at a time; later requests join the queue it will drain.
void queue(StatusNotifierItem* item, PendingRequest request) {
    item->pending.push_back(request);
    if (item->pending_source == 0)
        item->pending_source = g_idle_add(run_pending, item);
}

// A click on an entry counts only for an enabled entry the menu holds now: a host may still show a
// menu from before an alarm ended.
void menu_event(StatusNotifierItem* item, int32_t id, const char* event_id) {
    // Any event other than "clicked" is ignored.
    if (std::string(event_id) != "clicked")
        return;
    // Checked against entries asked for now, not the snapshot, so an entry removed or disabled
    // since the host last read the menu is refused.
    const std::vector<StatusNotifierMenuEntry> entries = current_entries(item);
    for (const StatusNotifierMenuEntry& entry : entries)
        if (entry.id == id && entry.enabled && !entry.separator) {
            queue(item, {PendingRequest::MenuEntry, 0, 0, id});
            return;
        }
}

// Every call is answered before this returns; Activate, ContextMenu and clicks are only queued and
// run later from run_pending.
void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    const std::string name = method;
    // Every item-interface method gets an empty reply, whichever it was.
    if (std::string(interface) == ITEM_INTERFACE) {
        if (name == "Activate" || name == "ContextMenu") {
            int32_t x = 0, y = 0;
            g_variant_get(parameters, "(ii)", &x, &y);
            queue(item,
                  {name == "Activate" ? PendingRequest::Activate : PendingRequest::ContextMenu, x, y, 0});
        }
        // SecondaryActivate and Scroll mean nothing to an alarm clock.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "GetLayout") {
        int32_t parent = 0, depth = 0;
        // Property names are not extracted; the reply always carries every property of each entry.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
        // A non-zero parent that is not in the snapshot gets NoSuchItem.
        if (parent != 0 && find_entry(item, parent) == nullptr) {
            g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.NoSuchItem",
                                                       "no such menu item");
            return;
        }
        // The snapshot is refreshed first, so the layout and its revision describe the menu as it
        // is now.
        take_current_menu(item);
        g_dbus_method_invocation_return_value(invocation, menu_layout(item, parent));
    } else if (name == "GetGroupProperties") {
        // A new reference to the id array, released once the reply is built.
        GVariant* ids = g_variant_get_child_value(parameters, 0);
        take_current_menu(item);
        g_dbus_method_invocation_return_value(invocation, group_properties(item, ids));
        g_variant_unref(ids);
    } else if (name == "GetProperty") {
        int32_t id = 0;
        const char* property = nullptr;
        // &s borrows the string from parameters, valid for the rest of this call.
        g_variant_get(parameters, "(i&s)", &id, &property);
        const StatusNotifierMenuEntry* entry = find_entry(item, id);
        GVariant* value = nullptr;
        // Only type (for separators), label, enabled and visible are answered; any other name, or
        // an id not in the snapshot, gets NoSuchProperty.
        if (entry != nullptr && entry->separator && std::string(property) == "type")
            value = g_variant_new_string("separator");
        else if (entry != nullptr && std::string(property) == "label")
            value = g_variant_new_string(entry->label.c_str());
        else if (entry != nullptr && std::string(property) == "enabled")
            value = g_variant_new_boolean(entry->enabled);
        else if (entry != nullptr && std::string(property) == "visible")
            value = g_variant_new_boolean(TRUE);
        if (value == nullptr)
            g_dbus_method_invocation_return_dbus_error(
                invocation, "com.canonical.dbusmenu.Error.NoSuchProperty", "no such property");
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    } else if (name == "Event") {
        int32_t id = 0;
        const char* event_id = nullptr;
        // The event data and timestamp are skipped.
        g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
        menu_event(item, id, event_id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        // Each event is handled as a single Event call would be; idErrors always comes back empty.
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        int32_t id = 0;
        const char* event_id = nullptr;
        while (g_variant_iter_loop(events, "(i&svu)", &id, &event_id, nullptr, nullptr))
            menu_event(item, id, event_id);
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else if (name == "AboutToShow") {
        // True exactly when the menu changed since it was last given to a host, which also
        // advanced the revision.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", take_current_menu(item)));
    } else if (name == "AboutToShowGroup") {
        GVariantBuilder updates;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        // A change is reported on the root (0), whichever ids were asked about, since the whole
        // flat menu hangs from it.
        if (take_current_menu(item))
            g_variant_builder_add(&updates, "i", 0);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", g_variant_builder_end(&updates),
                                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        // Reached only for unknown methods on the menu interface.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "unknown method");
    }
}

// No set_property handler: every property is read-only.
const GDBusInterfaceVTable VTABLE = {method_call, get_property, nullptr, {}};

// ---- The watcher ----

void on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                    GVariant*, gpointer user_data) {
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    // Only the two host signals are subscribed, so any signal other than Registered means
    // Unregistered.
    item->host_present = std::string(signal) == "StatusNotifierHostRegistered";
    update_shown(item);
}

// Reply to the Properties.Get of IsStatusNotifierHostRegistered sent by on_registered; a value
// that is not a boolean also counts as a host.
void on_host_present_read(GObject* source, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // A cancelled call means destroy ran, so user_data is not read before this check.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (cancelled)
            return; // the item is gone
        // A watcher that does not say whether a host runs is taken to have one: it is the host.
        auto* item = static_cast<StatusNotifierItem*>(user_data);
        item->host_present = true;
        update_shown(item);
        return;
    }
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    item->host_present =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(value) : true;
    g_variant_unref(value);
    g_variant_unref(reply);
    update_shown(item);
}

// On success the item counts as registered, but shown changes only once the host question asked
// here is answered.
void on_registered(GObject* source, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const std::string message = error->message;
        g_error_free(error);
        if (!cancelled)
            log_line(static_cast<StatusNotifierItem*>(user_data),
                     "The tray (StatusNotifierWatcher) refused the icon: " + message);
        return;
    }
    g_variant_unref(reply);
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    item->registered = true;
    g_dbus_connection_call(item->connection, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, item->cancellable,
                           on_host_present_read, item);
}

// Runs when the watcher name gets an owner, at the start if it already has one and again after
// each restart, so registration is repeated.
void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer user_data) {
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    g_dbus_connection_call(connection, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", ITEM_PATH), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           item->cancellable, on_registered, item);
}

// Both are cleared, so shown turns false until the watcher appears again and registration
// succeeds.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer user_data) {
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    item->registered = false;
    item->host_present = false;
    update_shown(item);
}

// Stores the connection, registers both objects, subscribes the host signals, then watches the
// watcher; the watch comes last because its appeared callback registers the item, which needs the
// objects in place.
void on_connected(GObject*, GAsyncResult* result, gpointer user_data) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (connection == nullptr) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const std::string message = error->message;
        g_error_free(error);
        if (!cancelled)
            log_line(static_cast<StatusNotifierItem*>(user_data), "No tray on the session bus: " + message);
        return;
    }
    auto* item = static_cast<StatusNotifierItem*>(user_data);
    item->connection = connection;
    // The bus going away must not end the program (GDBus's default for the shared connection).
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    GError* register_error = nullptr;
    item->item_object = g_dbus_connection_register_object(
        connection, ITEM_PATH, g_dbus_node_info_lookup_interface(item->introspection, ITEM_INTERFACE),
        &VTABLE, item, nullptr, &register_error);
    // The menu object is tried only after the item object is in place; both share register_error.
    if (item->item_object != 0)
        item->menu_object = g_dbus_connection_register_object(
            connection, MENU_PATH, g_dbus_node_info_lookup_interface(item->introspection, MENU_INTERFACE),
            &VTABLE, item, nullptr, &register_error);
    // On any failure the item is never registered with a watcher, so it is never shown; ids
    // already set are undone by destroy.
    if (item->item_object == 0 || item->menu_object == 0) {
        log_line(item, std::string("The tray icon could not be offered on the session bus: ") +
                           (register_error != nullptr ? register_error->message : "unknown error"));
        if (register_error != nullptr)
            g_error_free(register_error);
        return;
    }
    // Each subscription is limited to the watcher's name, interface and path.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        const guint id = g_dbus_connection_signal_subscribe(connection, WATCHER_NAME, WATCHER_NAME, signal,
                                                            WATCHER_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            on_host_signal, item, nullptr);
        (std::string(signal) == "StatusNotifierHostRegistered" ? item->host_registered_signal
                                                               : item->host_unregistered_signal) = id;
    }
    // Its appeared callback starts the chain on_registered and on_host_present_read that ends in
    // update_shown.
    item->watcher_watch =
        g_bus_watch_name_on_connection(connection, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, item, nullptr);
}

} // namespace

// Returns nullptr without a session bus; otherwise the item comes back at once while the
// connection completes asynchronously, so it is not shown yet, and it must be freed with
// destroy_status_notifier_item.
StatusNotifierItem* create_status_notifier_item(const std::string& id, const std::string& title,
                                                std::vector<StatusNotifierPixmap> icon,
                                                StatusNotifierCallbacks callbacks) {
    if (!session_bus_known())
        return nullptr;
    // Lookup errors are not reported; a null address means no item.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr)
        return nullptr;
    auto* item = new StatusNotifierItem;
    item->id = id;
    item->title = title;
    item->icon = std::move(icon);
    item->callbacks = std::move(callbacks);
    item->tooltip_title = title;
    // The XML is fixed, so parse errors are not collected.
    item->introspection = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    item->cancellable = g_cancellable_new();
    // A connection of its own: the icon's lifetime and failures stay apart from anything else in
    // the process that may use the bus.
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, item->cancellable, on_connected, item);
    g_free(address);
    return item;
}

// Order matters: cancel first so replies in flight leave the item alone, drop the idle source and
// queue so no request runs afterwards, stop watching and subscriptions, unregister, close, and
// only then free; the caller's pointer is cleared and a null one is ignored.
void destroy_status_notifier_item(StatusNotifierItem*& item) {
    if (item == nullptr)
        return;
    g_cancellable_cancel(item->cancellable);
    if (item->pending_source != 0)
        g_source_remove(item->pending_source);
    item->pending.clear();
    if (item->watcher_watch != 0)
        g_bus_unwatch_name(item->watcher_watch);
    if (item->connection != nullptr) {
        for (guint signal : {item->host_registered_signal, item->host_unregistered_signal})
            if (signal != 0)
                g_dbus_connection_signal_unsubscribe(item->connection, signal);
        if (item->item_object != 0)
            g_dbus_connection_unregister_object(item->connection, item->item_object);
        if (item->menu_object != 0)
            g_dbus_connection_unregister_object(item->connection, item->menu_object);
        // Closing tells every watcher at once that the item is gone.
        g_dbus_connection_close_sync(item->connection, nullptr, nullptr);
        g_object_unref(item->connection);
    }
    g_object_unref(item->cancellable);
    g_dbus_node_info_unref(item->introspection);
    delete item;
    item = nullptr;
}

// False for a null item, and for one no host has yet confirmed.
bool status_notifier_item_shown(const StatusNotifierItem* item) {
    return item != nullptr && item->shown;
}

void set_status_notifier_tooltip(StatusNotifierItem* item, const std::string& title,
                                 const std::string& text) {
    // An unchanged tooltip sends no signal.
    if (item == nullptr || (item->tooltip_title == title && item->tooltip_text == text))
        return;
    item->tooltip_title = title;
    item->tooltip_text = text;
    // NewToolTip has no arguments; hosts read the ToolTip property again.
    emit(item, ITEM_PATH, ITEM_INTERFACE, "NewToolTip", nullptr);
}

// No signal is sent; the value is seen at the next TextDirection read.
void set_status_notifier_menu_direction(StatusNotifierItem* item, bool right_to_left) {
    if (item != nullptr)
        item->menu_right_to_left = right_to_left;
}

// Does nothing before the menu object exists; otherwise LayoutUpdated with the new revision and
// root 0 goes out only when the entries changed.
void refresh_status_notifier_menu(StatusNotifierItem* item) {
    if (item == nullptr || item->menu_object == 0)
        return;
    if (take_current_menu(item))
        emit(item, MENU_PATH, MENU_INTERFACE, "LayoutUpdated", g_variant_new("(ui)", item->menu_revision, 0));
}

// Turns toolkit mnemonics into the underscore form: "Save && &Quit_now" becomes "Save &
// _Quit__now"; a literal underscore is doubled so it is not read as a mnemonic, and a trailing
// lone "&" becomes "_".
std::string dbusmenu_label(const std::string& toolkit_label) {
    std::string label;
    for (size_t i = 0; i < toolkit_label.size(); ++i) {
        const char c = toolkit_label[i];
        if (c == '&') {
            // "&&" is a literal ampersand; a lone "&" marks the mnemonic.
            if (i + 1 < toolkit_label.size() && toolkit_label[i + 1] == '&') {
                label += '&';
                ++i;
            } else {
                label += '_';
            }
        } else if (c == '_') {
            label += "__";
        } else {
            label += c;
        }
    }
    return label;
}
