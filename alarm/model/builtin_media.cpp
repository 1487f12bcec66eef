/*
 * Recognises the built-in picture and sound by their stored paths, and records which of an alarm's
 * own media files cannot be opened. Backslashes become slashes before comparing, so either
 * separator matches. check_alarm_files overwrites missing_picture and missing_sound on every call
 * and reports whether either changed.
 */
#include "model/builtin_media.h"

#include "model/alarm.h"

#include "vemo_system/files.h"

namespace {

bool same_relative_path(std::wstring path, const wchar_t* wanted) {
    // The path is taken by value, so this rewrite leaves the caller's string alone;
    // "data\alarm_sound.wav" becomes "data/alarm_sound.wav" and matches.
    for (wchar_t& ch : path)
        if (ch == L'\\')
            ch = L'/';
    return path == wanted;
}

// The path when its file cannot be opened for reading; empty when it can or when none is set.
std::wstring unreadable(const std::wstring& path) {
    return path.empty() || engine::Files::is_file_readable(path) ? std::wstring() : path;
}

} // namespace

bool is_builtin_picture(const std::wstring& path) {
    return same_relative_path(path, BUILTIN_PICTURE_PATH);
}

bool is_builtin_sound(const std::wstring& path) {
    return same_relative_path(path, BUILTIN_SOUND_PATH);
}

bool check_alarm_files(Alarm* alarm) {
    if (alarm == nullptr || alarm->effects == nullptr)
        return false;
    const std::wstring picture =
        alarm->effects->visual != nullptr ? unreadable(alarm->effects->visual->image) : std::wstring();
    const std::wstring sound =
        alarm->effects->audio != nullptr ? unreadable(alarm->effects->audio->media) : std::wstring();
    // This compares against the old records before they are overwritten; assigning first would
    // always give false.
    const bool changed = picture != alarm->missing_picture || sound != alarm->missing_sound;
    alarm->missing_picture = picture;
    alarm->missing_sound = sound;
    return changed;
}
