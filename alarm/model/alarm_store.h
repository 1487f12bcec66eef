// The alarm list on disk: alarms.xml is read at start and written only by save_all.
#pragma once

#include <cstdint>

struct AppContext;
struct Alarm;

// Loads settings.xml and then alarms.xml from the data directory. Never fails.
void load_all(AppContext* context);
// False only when the file cannot be loaded; bad alarms are skipped and logged.
bool load_alarms(AppContext* context);
bool save_alarms(AppContext* context);
// Settings, then alarms; true only when both were written.
bool save_all(AppContext* context);
Alarm* find_alarm(AppContext* context, int32_t id);
