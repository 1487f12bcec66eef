// The alarm editor's record and decisions: the working copy, the "Enable Alarm" question, the
// refusals while fired alarms run or wait, and when a preview starts and ends.
#pragma once

#include <cstdint>

struct AppContext;
struct Alarm;

enum class EditorPage : int32_t { Time = 0, Visual = 1, Audio = 2 };

struct AlarmEditor {
    AppContext* context = nullptr;
    Alarm* alarm = nullptr; // the working copy; the caller owns it once the dialog has returned
    bool previewing = false;
    bool enabled_touched = false;
    int32_t current_page = 0;
    bool missing_image_warned = false; // the visual page warns once per opening
};

AlarmEditor* create_alarm_editor(AppContext* context);
void destroy_alarm_editor(AlarmEditor*& editor);
