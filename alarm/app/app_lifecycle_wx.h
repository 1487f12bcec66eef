// The application context as the window layer builds and ends it.
#pragma once

#include <cstdint>
#include <string>

struct AppContext;

// Builds the whole context in the program's start-up order; null when a required piece
// cannot be made. Once the event loop runs, the start's notices (ui/start_notices.h) are shown.
AppContext* create_app_context();

// Before create_app_context: this start is tolvane-watch's after an abnormal end at that moment
// (seconds since 1970), ended as `how` says; the alarms of the minutes it was down ring.
void note_restart_after_abnormal_end(int64_t ended_at, const std::string& how);
void destroy_app_context(AppContext*& context);

// What Exit does: save settings and alarms, remove the tray icon, end the message loop with 0.
// When the save fails and ask_if_unsaved is set, a warning over the main window asks whether to
// quit anyway; No keeps the program running and gives false. Without it (a session that is
// ending) what could be saved is saved, the failure logged, and the program ends.
bool exit_program(AppContext* context, bool ask_if_unsaved);
// The question of that warning.
std::wstring unsaved_changes_text(const std::wstring& data_directory);
