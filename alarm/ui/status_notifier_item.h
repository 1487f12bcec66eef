// The tray icon of today's desktops: a StatusNotifierItem on the session bus, shown by whatever
// tray host (a Wayland panel, KDE's tray, a bar) registers with org.kde.StatusNotifierWatcher.
// Its menu is exported as a com.canonical.dbusmenu object, which the host draws itself.
//
// Everything runs on the thread whose default main loop is running (the toolkit's); nothing
// here touches the window system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One size of the icon: ARGB32 words in network byte order, as the protocol carries them.
struct StatusNotifierPixmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> argb;
};

struct StatusNotifierMenuEntry {
    int32_t id = 0;
    std::string label; // UTF-8; "_" marks the mnemonic, as dbusmenu expects
    bool enabled = true;
    bool separator = false; // a line between groups: no label, never clicked
};

struct StatusNotifierCallbacks {
    // A primary click on the icon (Activate), and a request for a menu from a host that draws
    // none itself (ContextMenu); x and y are the host's guess of the screen position.
    std::function<void(int32_t x, int32_t y)> activate;
    std::function<void(int32_t x, int32_t y)> context_menu;
    // The menu as it is now; asked each time a host opens it.
    std::function<std::vector<StatusNotifierMenuEntry>()> menu_entries;
    // A menu entry the host says was clicked; only ids of the current entries arrive here.
    std::function<void(int32_t id)> menu_entry_chosen;
    // A host now shows the icon (true), or there is none any more (false).
    std::function<void(bool shown)> shown_changed;
    // A line for the system log: what went wrong with the bus.
    std::function<void(const std::string& line)> log;
};

struct StatusNotifierItem;

// Null when the session has no bus (no address and no $XDG_RUNTIME_DIR/bus): a bus is never
// started for us. Otherwise the item connects in the background and registers with every
// watcher that appears on the bus, for as long as it lives.
StatusNotifierItem* create_status_notifier_item(const std::string& id, const std::string& title,
                                                std::vector<StatusNotifierPixmap> icon,
                                                StatusNotifierCallbacks callbacks);
// Leaves the bus at once: no callback runs afterwards.
void destroy_status_notifier_item(StatusNotifierItem*& item);

// True while a watcher with a registered host has taken the item.
bool status_notifier_item_shown(const StatusNotifierItem* item);
// The tooltip a host shows over the icon; hosts are told only when it changed.
void set_status_notifier_tooltip(StatusNotifierItem* item, const std::string& title, const std::string& text);
// The menu's text direction as hosts read it: right to left for Hebrew, Arabic...
void set_status_notifier_menu_direction(StatusNotifierItem* item, bool right_to_left);
// Asks menu_entries again and tells hosts when the menu changed.
void refresh_status_notifier_menu(StatusNotifierItem* item);

// "E&xit" -> "E_xit": the toolkit's mnemonic mark to dbusmenu's (a literal "_" is doubled).
std::string dbusmenu_label(const std::string& toolkit_label);
