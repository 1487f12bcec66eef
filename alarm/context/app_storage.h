// The program's whole state on disk: settings.xml and alarms.xml in the data directory.
#pragma once

struct AppContext;

// Loads settings.xml and then alarms.xml (with the snoozes pending when the program last quit)
// from the data directory. Never fails.
void load_all(AppContext* context);
// Settings, then alarms; true only when both were written.
bool save_all(AppContext* context);
