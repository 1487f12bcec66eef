// The application context as the window layer builds and ends it.
#pragma once

struct AppContext;

// Builds the whole context in the program's start-up order; null when a required piece
// cannot be made.
AppContext* create_app_context();
void destroy_app_context(AppContext*& context);

// What Exit does: save settings and alarms, remove the tray icon, end the message loop with 0.
void exit_program(AppContext* context);
