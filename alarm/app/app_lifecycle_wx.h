// The application context as the window layer builds and ends it.
#pragma once

#include <string>

struct AppContext;

// Builds the whole context in the program's start-up order; null when a required piece
// cannot be made.
AppContext* create_app_context();
void destroy_app_context(AppContext*& context);

// What Exit does: save settings and alarms, remove the tray icon, end the message loop with 0.
// When the save fails and ask_if_unsaved is set, a warning over the main window asks whether to
// quit anyway; No keeps the program running and gives false. Without it (a session that is
// ending) what could be saved is saved, the failure logged, and the program ends.
bool exit_program(AppContext* context, bool ask_if_unsaved);
// The question of that warning.
std::wstring unsaved_changes_text(const std::wstring& data_directory);
