// Alarm records: when an alarm fires and the effects it runs, and their node layout in alarms.xml.
#pragma once

#include <cstdint>
#include <string>

#include "vemo_system/config.h"

enum class AlarmType : int32_t { Clock = 1, Countdown = 2 };

// Weekday bits of Alarm::days. Bit 0x01 and bits above 0x80 mean nothing.
constexpr int32_t DAY_MONDAY = 0x02;
constexpr int32_t DAY_SUNDAY = 0x80;
constexpr int32_t DAYS_ALL_WEEK = 0xFE;

struct VisualEffect {
    std::wstring image;                             // empty: no visual effect
    std::wstring mask;                              // blend-mask name; empty: none
    int32_t fade_in = 0, display = 0, fade_out = 0; // whole seconds
};

struct AudioEffect {
    std::wstring media;                                         // empty: no audio effect
    int32_t fade_in = 0, fade_out = 0, start = 0, duration = 0; // whole seconds
};

struct EffectSet {
    VisualEffect* visual = nullptr; // owned
    AudioEffect* audio = nullptr;   // owned
    bool running = false;
};

struct Alarm {
    AlarmType type = AlarmType::Clock;
    std::wstring name;
    std::wstring desc;
    int32_t h_start = 0, m_start = 0, s_start = 0;
    int32_t h_duration = 0, m_duration = 0, s_duration = 0;
    int32_t days = 0;
    bool active = false;
    // Rings the next time its hour and minute come round, whatever days says, and then switches
    // itself off. days then only serves older programs (once_alarm_days).
    bool once = false;
    // Rings on (sound looping, picture held) until the user ends or snoozes the run, or the ring
    // limit passes, instead of the effects' fixed length. Optional in the file: older files lack
    // it and keep their fixed-length runs.
    bool ring_until_answered = false;
    std::wstring error_text; // message of the last failed start; not stored
    int32_t id = -1;         // identity within this run; not stored
    // Not stored either: the alarm's own picture / sound path that the last check could not open
    // (check_alarm_files), and whether the last run rang with the built-in picture or sound
    // because its own failed (error_text then says which).
    std::wstring missing_picture, missing_sound;
    bool rang_with_builtin = false;
    EffectSet* effects = nullptr; // owned
};

// A local wall-clock reading, as the scheduler and the alarm template see it.
struct LocalTime {
    int32_t year = 0, month = 0, day = 0;
    int32_t day_of_week = 0; // 0 Sunday .. 6 Saturday
    int32_t hour = 0, minute = 0, second = 0;
};

Alarm* new_alarm(AlarmType type);
// The template for Create Alarm at the given local time, with the first blend mask's name.
Alarm* default_alarm(const LocalTime& now, const std::wstring& first_mask_name);
Alarm* clone_alarm(const Alarm* alarm);
void destroy_alarm(Alarm*& alarm);

// "clock" / "countdown"; false for any other text (the comparison is exact).
bool alarm_type_from_text(const std::wstring& text, AlarmType& out);
bool read_alarm(const engine::ConfigNode_t* node, Alarm* alarm);
bool write_alarm(engine::ConfigNode_t* node, const Alarm* alarm);

// The weekday bit of the day a once alarm rings next after the given local time: today when its
// hour and minute are still ahead, else tomorrow. Stored as its days, so that an older program,
// which knows no once alarms, still rings it on that day rather than never.
int32_t once_alarm_days(const Alarm* alarm, const LocalTime& now);

// Process-wide id counter; only for tests that need ids from 1 as after a fresh start.
void reset_alarm_ids_for_testing();
