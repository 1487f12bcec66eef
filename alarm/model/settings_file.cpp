// settings.xml keeps window placement and the update option. A fresh file on a 1024 x 520
// desktop:
//
//   <config>
//     <window>
//       <position x="192" y="52"/>
//       <size x="640" y="416" maximized="false"/>
//     </window>
//     <history>
//       <position x="248" y="116"/>
//       <size x="300" y="400" maximized="false"/>
//     </history>
//     <options build_number="0" check_updates="true" snooze_minutes="10" wake_for_alarms="false"
//              ring_limit_minutes="10"/>
//   </config>
//
// snooze_minutes came later: a file without it reads as the default, and so does a value the
// program never writes (not a number, or outside 1..30). Such a value is not clamped: 0 or 500
// says nothing about the length the user wanted, and the default is the one the menu offers
// first. Loading puts the length in use into the tree, so the next save writes it; the log says
// when a stored value was not usable.
//
// wake_for_alarms came later still: a file without it reads as false (waking is never switched
// on behind the user's back), and so does a damaged value (anything but true, false, 1 or 0, as
// check_updates reads them): only the menu switches it on. Loading puts false into the tree for
// such a value and for a missing one, so the next save writes it; the log says when a stored
// value was not usable.
//
// wake_refusal_told, when present, names the refusal of waking last told at start (the kind and
// the permission file's identity), so that the same refusal is told once.
// ring_limit_minutes (1..60) came with alarms that ring until answered and is read like
// snooze_minutes: missing or unusable, it reads and is written back as the default.
//
// When the program quits for the updater, options also carry left_for_update_minute, the local
// minute it quit in, so the next start rings the alarms that fell due meanwhile; 0 once done.
//
// alarm_list (sort_column, sort_descending, column_widths "200,60,120,130,90") keeps how the
// main window's list is sorted and how wide its columns are; it came later still and is optional:
// older programs leave the element alone, and a missing or unusable value reads as the default.
//
// A file missing any placement value is replaced as a whole, since half a placement could put
// a window off screen.
#include "model/settings_file.h"

#include "release_version.h"

#include "model/file_backup.h"

#include "vemo_system/misc.h"

#include <algorithm>

using namespace engine;

namespace {

const wchar_t* window_node_name(SettingsWindow window) {
    return window == SettingsWindow::Main ? L"window" : L"history";
}

ConfigNode_t* root_of(const SettingsFile* settings) {
    return settings != nullptr && settings->file != nullptr ? ConfigFile::get_root(settings->file) : nullptr;
}

// "window"/"position" or "history"/"size" and so on; null when a node on the way is missing.
ConfigNode_t* window_part(const SettingsFile* settings, SettingsWindow window, const wchar_t* part) {
    ConfigNode_t* node = ConfigNode::get_child_by_name(root_of(settings), window_node_name(window), 0);
    return ConfigNode::get_child_by_name(node, part, 0);
}

int32_t read_int(const ConfigNode_t* node, const wchar_t* name) {
    int32_t value = 0;
    return ConfigNode::get_value_int(node, name, value) ? value : 0;
}

bool read_bool(const ConfigNode_t* node, const wchar_t* name) {
    bool value = false;
    return ConfigNode::get_value_bool(node, name, value) && value;
}

void write_int(ConfigNode_t* node, const wchar_t* name, int32_t value) {
    if (node != nullptr)
        ConfigNode::set_value_int(node, name, value);
}

bool has_values(const ConfigNode_t* node, std::initializer_list<const wchar_t*> names) {
    if (node == nullptr)
        return false;
    for (const wchar_t* name : names)
        if (!ConfigNode::check_value_exists(node, name))
            return false;
    return true;
}

ConfigNode_t* options_of(const SettingsFile* settings) {
    return ConfigNode::get_child_by_name(root_of(settings), L"options", 0);
}

bool valid_snooze_minutes(int32_t minutes) {
    return minutes >= SNOOZE_MINUTES_MIN && minutes <= SNOOZE_MINUTES_MAX;
}

bool valid_ring_limit_minutes(int32_t minutes) {
    return minutes >= RING_LIMIT_MINUTES_MIN && minutes <= RING_LIMIT_MINUTES_MAX;
}

// An option counted in minutes within a range: an older file gets the attribute; an unusable
// value is replaced by the default it reads as.
void settle_minutes(SettingsFile* settings, const wchar_t* name, int32_t least, int32_t most,
                    int32_t fallback) {
    ConfigNode_t* options = options_of(settings);
    std::wstring stored;
    const bool present = ConfigNode::get_value_string(options, name, stored);
    int32_t minutes = 0;
    if (present && ConfigNode::get_value_int(options, name, minutes) && minutes >= least && minutes <= most)
        return;
    if (present)
        SystemLog::write(L"settings.xml: " + std::wstring(name) + L" \"" + stored +
                             L"\" is not a number of minutes from " + std::to_wstring(least) + L" to " +
                             std::to_wstring(most) + L"; using " + std::to_wstring(fallback) + L".",
                         true);
    ConfigNode::set_value_int(options, name, fallback);
}

void settle_snooze_minutes(SettingsFile* settings) {
    settle_minutes(settings, L"snooze_minutes", SNOOZE_MINUTES_MIN, SNOOZE_MINUTES_MAX,
                   SNOOZE_MINUTES_DEFAULT);
}

// An older file gets the attribute; a value that is neither true nor false reads and is kept as false.
void settle_wake_for_alarms(SettingsFile* settings) {
    ConfigNode_t* options = options_of(settings);
    std::wstring stored;
    const bool present = ConfigNode::get_value_string(options, L"wake_for_alarms", stored);
    bool on = false;
    if (present && ConfigNode::get_value_bool(options, L"wake_for_alarms", on))
        return;
    if (present)
        SystemLog::write(L"settings.xml: wake_for_alarms \"" + stored +
                             L"\" is neither true nor false; waking the computer for alarms stays off.",
                         true);
    ConfigNode::set_value_bool(options, L"wake_for_alarms", false);
}

void add_window_defaults(ConfigNode_t* root, const wchar_t* name, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
    ConfigNode_t* window = ConfigNode::create_child(root, name);
    ConfigNode_t* position = ConfigNode::create_child(window, L"position");
    ConfigNode::set_value_int(position, L"x", x);
    ConfigNode::set_value_int(position, L"y", y);
    ConfigNode_t* size = ConfigNode::create_child(window, L"size");
    ConfigNode::set_value_int(size, L"x", w);
    ConfigNode::set_value_int(size, L"y", h);
    ConfigNode::set_value_bool(size, L"maximized", false);
}

} // namespace

bool settings_complete(const ConfigNode_t* root) {
    auto* r = const_cast<ConfigNode_t*>(root);
    for (const wchar_t* window : {L"window", L"history"}) {
        ConfigNode_t* node = ConfigNode::get_child_by_name(r, window, 0);
        if (!has_values(ConfigNode::get_child_by_name(node, L"position", 0), {L"x", L"y"}) ||
            !has_values(ConfigNode::get_child_by_name(node, L"size", 0), {L"x", L"y", L"maximized"}))
            return false;
    }
    return ConfigNode::check_child_exists(root, L"options");
}

void fill_default_settings(ConfigNode_t* root, ScreenSize full_screen) {
    const int32_t cx = full_screen.width, cy = full_screen.height;
    // Wide enough for the list's five columns where the desktop has room, never wider than 90%
    // of it nor narrower than the smallest size a drag may give.
    const int32_t width = std::max(400, std::min(MAIN_WINDOW_DEFAULT_WIDTH, static_cast<int32_t>(0.9 * cx)));
    // 540 high where that leaves a fifth of the desktop free (a scaled desktop can be barely taller).
    const int32_t height = 540 > 0.8 * cy ? std::max(static_cast<int32_t>(0.8 * cy), 400) : 540;
    const int32_t x = (cx - width) / 2, y = (cy - height) / 2;
    add_window_defaults(root, L"window", x, y, width, height);
    add_window_defaults(root, L"history", x - 64, y + 64, cx < 300 ? 400 : 300, 400);
    ConfigNode_t* options = ConfigNode::create_child(root, L"options");
    ConfigNode::set_value_int(options, L"build_number", 0);
    ConfigNode::set_value_bool(options, L"check_updates", TOLVANE_UPDATE_CHECK_DEFAULT);
    ConfigNode::set_value_int(options, L"snooze_minutes", SNOOZE_MINUTES_DEFAULT);
    ConfigNode::set_value_bool(options, L"wake_for_alarms", false);
    ConfigNode::set_value_int(options, L"ring_limit_minutes", RING_LIMIT_MINUTES_DEFAULT);
}

SettingsFile* load_settings(FileSystem_t* fs, const std::wstring& path, ScreenSize full_screen) {
    auto* settings = new SettingsFile;
    settings->path = path;
    settings->file = ConfigFile::load_xml(fs, path);
    if (settings->file != nullptr && settings_complete(ConfigFile::get_root(settings->file))) {
        settle_snooze_minutes(settings);
        settle_wake_for_alarms(settings);
        settle_minutes(settings, L"ring_limit_minutes", RING_LIMIT_MINUTES_MIN, RING_LIMIT_MINUTES_MAX,
                       RING_LIMIT_MINUTES_DEFAULT);
        return settings;
    }

    ConfigFile::release(settings->file);
    keep_backup_of_damaged_file(path);
    settings->file = ConfigFile::create_empty();
    fill_default_settings(ConfigFile::get_root(settings->file), full_screen);
    write_settings(fs, settings);
    return settings;
}

void release_settings(SettingsFile*& settings) {
    if (settings == nullptr)
        return;
    ConfigFile::release(settings->file);
    delete settings;
    settings = nullptr;
}

bool write_settings(FileSystem_t* fs, const SettingsFile* settings) {
    return settings != nullptr && settings->file != nullptr &&
           ConfigFile::save_xml(fs, settings->file, settings->path);
}

int32_t settings_window_x(const SettingsFile* s, SettingsWindow w) {
    return read_int(window_part(s, w, L"position"), L"x");
}
int32_t settings_window_y(const SettingsFile* s, SettingsWindow w) {
    return read_int(window_part(s, w, L"position"), L"y");
}
int32_t settings_window_width(const SettingsFile* s, SettingsWindow w) {
    return read_int(window_part(s, w, L"size"), L"x");
}
int32_t settings_window_height(const SettingsFile* s, SettingsWindow w) {
    return read_int(window_part(s, w, L"size"), L"y");
}
bool settings_window_maximized(const SettingsFile* s, SettingsWindow w) {
    return read_bool(window_part(s, w, L"size"), L"maximized");
}
bool settings_check_updates(const SettingsFile* s) {
    return read_bool(ConfigNode::get_child_by_name(root_of(s), L"options", 0), L"check_updates");
}

void set_settings_window_x(SettingsFile* s, SettingsWindow w, int32_t v) {
    write_int(window_part(s, w, L"position"), L"x", v);
}
void set_settings_window_y(SettingsFile* s, SettingsWindow w, int32_t v) {
    write_int(window_part(s, w, L"position"), L"y", v);
}
void set_settings_window_width(SettingsFile* s, SettingsWindow w, int32_t v) {
    write_int(window_part(s, w, L"size"), L"x", v);
}
void set_settings_window_height(SettingsFile* s, SettingsWindow w, int32_t v) {
    write_int(window_part(s, w, L"size"), L"y", v);
}
void set_settings_window_maximized(SettingsFile* s, SettingsWindow w, bool v) {
    if (ConfigNode_t* size = window_part(s, w, L"size"))
        ConfigNode::set_value_bool(size, L"maximized", v);
}
int32_t settings_left_for_update_minute(const SettingsFile* s) {
    return read_int(ConfigNode::get_child_by_name(root_of(s), L"options", 0), L"left_for_update_minute");
}
void set_settings_left_for_update_minute(SettingsFile* s, int32_t minute) {
    if (ConfigNode_t* options = ConfigNode::get_child_by_name(root_of(s), L"options", 0))
        ConfigNode::set_value_int(options, L"left_for_update_minute", minute);
}
int32_t settings_snooze_minutes(const SettingsFile* s) {
    int32_t minutes = 0;
    if (ConfigNode::get_value_int(options_of(s), L"snooze_minutes", minutes) && valid_snooze_minutes(minutes))
        return minutes;
    return SNOOZE_MINUTES_DEFAULT;
}
bool set_settings_snooze_minutes(SettingsFile* s, int32_t minutes) {
    ConfigNode_t* options = options_of(s);
    if (options == nullptr || !valid_snooze_minutes(minutes))
        return false;
    ConfigNode::set_value_int(options, L"snooze_minutes", minutes);
    return true;
}
int32_t settings_ring_limit_minutes(const SettingsFile* s) {
    int32_t minutes = 0;
    if (ConfigNode::get_value_int(options_of(s), L"ring_limit_minutes", minutes) &&
        valid_ring_limit_minutes(minutes))
        return minutes;
    return RING_LIMIT_MINUTES_DEFAULT;
}
bool set_settings_ring_limit_minutes(SettingsFile* s, int32_t minutes) {
    ConfigNode_t* options = options_of(s);
    if (options == nullptr || !valid_ring_limit_minutes(minutes))
        return false;
    ConfigNode::set_value_int(options, L"ring_limit_minutes", minutes);
    return true;
}
bool settings_wake_for_alarms(const SettingsFile* s) {
    return read_bool(options_of(s), L"wake_for_alarms");
}
void set_settings_wake_for_alarms(SettingsFile* s, bool on) {
    if (ConfigNode_t* options = options_of(s))
        ConfigNode::set_value_bool(options, L"wake_for_alarms", on);
}
std::wstring settings_wake_refusal_told(const SettingsFile* s) {
    std::wstring told;
    ConfigNode::get_value_string(options_of(s), L"wake_refusal_told", told);
    return told;
}
void set_settings_wake_refusal_told(SettingsFile* s, const std::wstring& refusal) {
    if (ConfigNode_t* options = options_of(s))
        ConfigNode::set_value_string(options, L"wake_refusal_told", refusal);
}
void set_settings_check_updates(SettingsFile* s, bool v) {
    if (ConfigNode_t* options = ConfigNode::get_child_by_name(root_of(s), L"options", 0))
        ConfigNode::set_value_bool(options, L"check_updates", v);
}

AlarmListSettings settings_alarm_list(const SettingsFile* s) {
    AlarmListSettings list;
    ConfigNode_t* node = ConfigNode::get_child_by_name(root_of(s), L"alarm_list", 0);
    if (node == nullptr)
        return list;
    ConfigNode::get_value_string(node, L"sort_column", list.sort_column);
    list.sort_descending = read_bool(node, L"sort_descending");
    std::wstring widths;
    ConfigNode::get_value_string(node, L"column_widths", widths);
    // "200,60,120": each a whole number of pixels; anything else in a place reads as 0 there.
    size_t start = 0;
    while (!widths.empty() && start <= widths.size()) {
        const size_t comma = std::min(widths.find(L',', start), widths.size());
        const std::wstring part = widths.substr(start, comma - start);
        int32_t width = 0;
        if (!part.empty() && part.size() <= 6 && part.find_first_not_of(L"0123456789") == std::wstring::npos)
            width = static_cast<int32_t>(std::stol(part));
        list.column_widths.push_back(width >= ALARM_LIST_WIDTH_MIN && width <= ALARM_LIST_WIDTH_MAX ? width
                                                                                                    : 0);
        start = comma + 1;
    }
    return list;
}

void set_settings_alarm_list(SettingsFile* s, const AlarmListSettings& list) {
    ConfigNode_t* root = root_of(s);
    if (root == nullptr)
        return;
    ConfigNode_t* node = ConfigNode::get_child_by_name(root, L"alarm_list", 0);
    if (node == nullptr)
        node = ConfigNode::create_child(root, L"alarm_list");
    ConfigNode::set_value_string(node, L"sort_column", list.sort_column);
    ConfigNode::set_value_bool(node, L"sort_descending", list.sort_descending);
    std::wstring widths;
    for (const int32_t width : list.column_widths)
        widths += (widths.empty() ? L"" : L",") + std::to_wstring(width);
    ConfigNode::set_value_string(node, L"column_widths", widths);
}

WindowPlacement window_placement_of(bool shown, bool minimized, bool maximized, const WindowRect& outer) {
    if (!shown)
        return {WindowShowState::Hidden};
    if (minimized)
        return {WindowShowState::Minimized};
    if (maximized)
        return {WindowShowState::Maximized};
    return {WindowShowState::Normal, outer.x, outer.y, outer.width, outer.height};
}

void record_window_placement(FileSystem_t* fs, SettingsFile* settings, SettingsWindow window,
                             const WindowPlacement& placement) {
    switch (placement.state) {
    case WindowShowState::Normal:
        set_settings_window_maximized(settings, window, false);
        set_settings_window_width(settings, window, placement.width);
        set_settings_window_height(settings, window, placement.height);
        set_settings_window_x(settings, window, placement.x);
        set_settings_window_y(settings, window, placement.y);
        break;
    case WindowShowState::Maximized:
        set_settings_window_maximized(settings, window, true);
        break;
    case WindowShowState::Minimized:
    case WindowShowState::Hidden:
        break;
    }
    write_settings(fs, settings);
}
