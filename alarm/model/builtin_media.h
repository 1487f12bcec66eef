// The built-in alarm picture and sound: files of the program's data folder that new alarms use
// and that stand in for an alarm's own picture or sound when that cannot be loaded at its minute.
//
// An alarm names them by these relative paths, which resolve against the program folder (the
// working directory from start to exit), so alarms.xml keeps working when the program is updated
// or its folder moves, and older programs read the same paths as ordinary file names.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ui_text.h"

struct Alarm;

constexpr const wchar_t* BUILTIN_PICTURE_PATH = L"data/alarm_picture.png";
constexpr const wchar_t* BUILTIN_SOUND_PATH = L"data/alarm_sound.wav";
// Whole seconds of the built-in sound: what a new alarm plays for, as if chosen on the audio page.
constexpr int32_t BUILTIN_SOUND_SECONDS = 3;

// What the editor shows instead of the path.
inline std::wstring builtin_picture_name() {
    return tr(L"Built-in picture");
}
inline std::wstring builtin_sound_name() {
    return tr(L"Built-in alarm sound");
}

// Whether a stored path names the built-in file (either separator).
bool is_builtin_picture(const std::wstring& path);
bool is_builtin_sound(const std::wstring& path);

// Checks that the alarm's own picture and sound files can be opened (no decoding) and records
// the paths that cannot in its missing_picture / missing_sound. Cheap: two opens per alarm.
// Gives true when it changed what the alarm records.
bool check_alarm_files(Alarm* alarm);
