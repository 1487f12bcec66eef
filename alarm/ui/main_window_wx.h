// The main window with the alarm list, and the tray icon.
#pragma once

struct AppContext;
struct MainWindow;
struct Alarm;
class wxWindow;

// Creates the window at its stored placement (hidden until shown by the caller), adds the tray
// icon and starts the scheduler's timer. Null on failure.
MainWindow* create_main_window(AppContext* context);
void destroy_main_window(MainWindow*& main);
// Start-up: lay out, fill the list, show the window (maximised when stored so) in front.
void show_main_window_at_start(MainWindow* main);
// The frame, as owner of the dialogs opened for the alarm list.
wxWindow* main_window_frame(MainWindow* main);
// Shows the window and selects the alarm's row (nothing selected when it is not listed).
void reveal_alarm(MainWindow* main, const Alarm* alarm);
// Brings the two check-mark menu items up to date.
void update_history_item(MainWindow* main);
void update_updates_item(MainWindow* main);
void refresh_alarm_rows(MainWindow* main);
void stop_scheduler_timer(MainWindow* main);
void restart_scheduler_timer(MainWindow* main);
void remove_tray_icon(MainWindow* main);
// Shows the window, restored and raised, wherever it was (hidden to the tray, minimised): a
// second start of the program asks for this.
void bring_main_window_back(MainWindow* main);
