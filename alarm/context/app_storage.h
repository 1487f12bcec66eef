// The program's whole state on disk: settings.xml and alarms.xml in the data directory.
#pragma once

struct AppContext;

// Loads settings.xml and then alarms.xml (with the snoozes pending when the program last quit)
// from the data directory. Never fails.
void load_all(AppContext* context);
// Settings, then alarms; true only when both were written.
bool save_all(AppContext* context);
// alarms.xml alone, with the pending snoozes and the minutes last rung; a failure is logged. The
// scheduler calls it when a run ends, so that what rang is on disk before anything can kill the
// program. Nothing is written without a file system. A once alarm's days are brought up to the
// day it rings next first (once_alarm_days), for older programs.
bool save_alarm_list(AppContext* context);
