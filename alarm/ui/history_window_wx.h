// The history window: the recent-alarm log, two lines a run.
#pragma once

struct AppContext;
struct HistoryWindow;
class wxWindow;

// Created hidden at its stored placement. Null on failure.
HistoryWindow* create_history_window(AppContext* context);
void destroy_history_window(HistoryWindow*& history);
// Shows (laid out and refilled, and with activate in front and focused) or hides the window,
// then updates the main window's check mark.
void set_history_visible(HistoryWindow* history, bool visible, bool activate);
bool history_window_visible(const HistoryWindow* history);
wxWindow* history_window_handle(HistoryWindow* history);
