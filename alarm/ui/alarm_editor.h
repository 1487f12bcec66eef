// The alarm editor's record and decisions: the working copy, the "Enable Alarm" question, the
// refusals while fired alarms run or wait, and when a preview starts and ends.
#pragma once

#include "ui/user_message.h"

#include <cstdint>
#include <string>

struct AppContext;
struct Alarm;

enum class EditorPage : int32_t { Time = 0, Visual = 1, Audio = 2 };

// The preview advances at the rate a fired alarm does: a finer timer shows nothing more (the
// alpha has 256 steps) but wakes the program a thousand times a second.
constexpr int32_t EDITOR_PREVIEW_PERIOD_MS = 10;

// What the editor's decisions ask of the open dialog.
class EditorView {
  public:
    virtual ~EditorView() = default;
    virtual void show_info(const UserMessage& message) = 0;
    // True only for Yes.
    virtual bool ask_yes_no(const UserMessage& message) = 0;
    // `previewing` changed: the button text, the preview timer, the tabs and the pages follow it.
    virtual void preview_changed() = 0;
};

struct AlarmEditor {
    AppContext* context = nullptr;
    Alarm* alarm = nullptr;     // the working copy; the caller owns it once the dialog has returned
    EditorView* view = nullptr; // the open dialog; null while closed
    bool previewing = false;
    bool enabled_touched = false;
    int32_t current_page = 0;
    bool missing_image_warned = false; // the visual page warns once per opening
};

AlarmEditor* create_alarm_editor(AppContext* context);
void destroy_alarm_editor(AlarmEditor*& editor);

// A new session on clone_alarm(source) (new id, no error text), showing the first tab. False,
// with no working copy, when there is no source.
bool begin_editing(AlarmEditor* editor, const Alarm* source);
// Hands the working copy to the caller; the record keeps none afterwards.
Alarm* take_working_copy(AlarmEditor* editor);

// The "Alarm Enabled" box was clicked.
void set_alarm_enabled(AlarmEditor* editor, bool checked);

// The preview button: stops a running preview, else starts one.
void toggle_preview(AlarmEditor* editor);
// Refused with a message while fired alarms run or wait. A set that cannot start (missing image
// or sound) ends at once without a message. True when the preview runs.
bool start_preview(AlarmEditor* editor);
// One tick of the preview timer: ends the preview when its effects are over, when the alarm
// window was clicked, or as soon as a fired alarm runs or waits.
void tick_preview(AlarmEditor* editor);
void stop_preview(AlarmEditor* editor);
std::wstring preview_button_text(const AlarmEditor* editor);
bool tabs_enabled(const AlarmEditor* editor);

// OK (save) or Cancel / close box. True when the dialog ends; false when it stays open with every
// edit kept (saving while fired alarms run or wait; a clock alarm with no weekday and not once,
// when the user declines to make it a once alarm). OK names a nameless alarm "Alarm".
bool close_editor(AlarmEditor* editor, bool save);

// Which page windows a tab shows: a Countdown alarm has no page under the first tab, and the
// visual page steps aside while a preview runs on its tab.
struct EditorPageVisibility {
    bool time = false;
    bool visual = false;
    bool audio = false;
};
void select_page(AlarmEditor* editor, int32_t index);
EditorPageVisibility visible_pages(const AlarmEditor* editor);
