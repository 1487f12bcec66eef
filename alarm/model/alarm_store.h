// The alarm list on disk: alarms.xml is read at start and written only when the whole
// program state is saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vemo_system/files.h"

struct Alarm;

// Appends the readable alarms of the file at path to alarms. False only when the file cannot
// be loaded; bad alarms are skipped and logged.
bool load_alarms(engine::FileSystem_t* fs, const std::wstring& path, std::vector<Alarm*>& alarms);
bool save_alarms(engine::FileSystem_t* fs, const std::wstring& path, const std::vector<Alarm*>& alarms);
Alarm* find_alarm(const std::vector<Alarm*>& alarms, int32_t id);
