// Every fixed window, menu and timer id of the program, in one place. Everything else is
// created with the toolkit's automatic ids.
//
// An id is fixed only where an event is matched by it: timers are bound on their owner
// window by id, so two timers of one owner need two ids, and menu and button commands travel
// as numbers between the logic and the window layer. The numbers are the ones the alarm
// program has always used, so logs and notes about them stay readable.
#pragma once

#include <cstdint>

// wxWidgets reserves ids from wxID_LOWEST to wxID_HIGHEST for its stock items, and menu ids
// must fit in 15 bits. ui_resources_wx.cpp checks these two figures against the toolkit's own.
constexpr int TOOLKIT_RESERVED_FIRST_ID = 4999;
constexpr int TOOLKIT_RESERVED_LAST_ID = 5999;
constexpr int TOOLKIT_MAX_MENU_ID = 0x7fff;

constexpr bool is_usable_fixed_id(int id) {
    return id > 0 && id < TOOLKIT_MAX_MENU_ID &&
           (id < TOOLKIT_RESERVED_FIRST_ID || id > TOOLKIT_RESERVED_LAST_ID);
}

// Timers, each bound by id on the window that owns it.
constexpr int SCHEDULER_TIMER_ID = 9009;      // main window: the scheduler's heartbeat
constexpr int PLACEMENT_TIMER_ID = 9010;      // main window: stores the placement once a drag settles
constexpr int EDITOR_PREVIEW_TIMER_ID = 1001; // alarm editor: advances the effect preview
constexpr int TIME_REPEAT_TIMER_ID = 2003;    // time page: repeats a held digit click
constexpr int MEDIA_LOADING_TIMER_ID = 9901;  // "Loading Media..." dialog: opens the chosen file

// The history window's controls; its frame binds their events by id.
constexpr int HISTORY_LIST_ID = 1077;
constexpr int CLEAR_HISTORY_ID = 1090;
constexpr int REMOVE_SELECTED_ID = 1091;

// The main window's commands keep their numbers from the logic (MainCommand); the menu ones,
// numbered from 40000, move down by this much to fit the toolkit's menu ids.
constexpr int MENU_COMMAND_ID_SHIFT = 20000;

constexpr int menu_id_of_command(int32_t command) {
    return command >= 40000 ? command - MENU_COMMAND_ID_SHIFT : command;
}
constexpr int32_t command_of_menu_id(int id) {
    return id >= 40000 - MENU_COMMAND_ID_SHIFT ? id + MENU_COMMAND_ID_SHIFT : id;
}

static_assert(is_usable_fixed_id(SCHEDULER_TIMER_ID) && is_usable_fixed_id(PLACEMENT_TIMER_ID) &&
              is_usable_fixed_id(EDITOR_PREVIEW_TIMER_ID) && is_usable_fixed_id(TIME_REPEAT_TIMER_ID) &&
              is_usable_fixed_id(MEDIA_LOADING_TIMER_ID) && is_usable_fixed_id(HISTORY_LIST_ID) &&
              is_usable_fixed_id(CLEAR_HISTORY_ID) && is_usable_fixed_id(REMOVE_SELECTED_ID));
// The highest command (End Running Alarm, 50101) and the lowest menu command (Exit, 40002).
static_assert(is_usable_fixed_id(menu_id_of_command(50101)) && is_usable_fixed_id(menu_id_of_command(40002)));
static_assert(command_of_menu_id(menu_id_of_command(40013)) == 40013 && command_of_menu_id(1078) == 1078);
