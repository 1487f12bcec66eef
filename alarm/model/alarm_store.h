// The alarm list on disk: alarms.xml is read at start and written only when the whole
// program state is saved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/alarm.h"

#include "vemo_system/files.h"

// Snoozed alarms and the local wall-clock time each rings again, by alarm id. Kept in alarms.xml
// as the alarm's snoozed_until attribute, so a snooze stays with its alarm whatever the list order.
using SnoozeMoments = std::map<int32_t, LocalTime>;

// The local wall-clock minute (seconds 0) for which each alarm last rang, by alarm id: the minute
// it was due, recorded when that run ended. Kept in alarms.xml as the alarm's last_rung
// attribute, so a restart within that minute does not ring it a second time.
using RungMinutes = std::map<int32_t, LocalTime>;

// Appends the readable alarms of the file at path to alarms, and, when snoozes is given, the
// snooze moment of each that has one (and likewise the minute it last rang, into rung). False
// only when the file cannot be loaded; bad alarms are skipped and logged; a snooze moment or
// minute that cannot be read is dropped and logged, its alarm kept.
bool load_alarms(engine::FileSystem_t* fs, const std::wstring& path, std::vector<Alarm*>& alarms,
                 SnoozeMoments* snoozes = nullptr, RungMinutes* rung = nullptr);
// Writes the list; an alarm with an entry in snoozes carries its moment, one in rung its minute.
bool save_alarms(engine::FileSystem_t* fs, const std::wstring& path, const std::vector<Alarm*>& alarms,
                 const SnoozeMoments* snoozes = nullptr, const RungMinutes* rung = nullptr);
// "2026-12-14 07:40:30"; false for anything else, or a date or time that cannot be.
bool snooze_moment_from_text(const std::wstring& text, LocalTime& out);
std::wstring snooze_moment_text(const LocalTime& moment);
// "2026-12-17 07:30"; false for anything else, or a date or time that cannot be.
bool rung_minute_from_text(const std::wstring& text, LocalTime& out);
std::wstring rung_minute_text(const LocalTime& minute);
Alarm* find_alarm(const std::vector<Alarm*>& alarms, int32_t id);
