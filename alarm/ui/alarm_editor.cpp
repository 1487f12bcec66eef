// The alarm editor works on a copy of one alarm: its pages change the copy at once, OK hands it to
// the caller and Cancel throws it away. The editor shares the one alarm window with the scheduler,
// so it never starts a preview or saves while a fired alarm runs or waits, and a preview gives way
// as soon as one does. The dialog itself only applies what is decided here, through EditorView.
#include "ui/alarm_editor.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "presentation/alarm_window.h"
#include "scheduler/scheduler.h"

#include "engine/ui_text.h"

#include <algorithm>
#include <cwctype>

namespace {

UserMessage busy_preview_message() {
    return {tr(L"Alarms Running..."),
            tr(L"You must wait for running alarms to finish before previewing an alarm.")};
}

UserMessage busy_save_message() {
    return {tr(L"Alarms Running..."),
            tr(L"You must wait for running alarms to finish before saving your changes.")};
}

UserMessage enable_message() {
    return {tr(L"Enable Alarm"), tr(L"This alarm is currently disabled.  Would you like to enable it now?")};
}

UserMessage no_day_message() {
    return {
        tr(L"No Day Chosen"),
        tr(L"This alarm has no day to ring on.  Should it ring once, the next time its hour and minute come "
           "round, and then switch itself off?\r\n\r\nChoose No to pick its days instead.")};
}

// What OK calls an alarm the user left without a name.
std::wstring unnamed_alarm_name() {
    // TRANSLATORS: the name OK gives an alarm whose name the user left empty.
    return tr_ctx(L"name of an alarm", L"Alarm");
}

bool blank(const std::wstring& text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c) != 0; });
}

bool busy(const AlarmEditor* editor) {
    const AppContext* context = editor->context;
    return context != nullptr && context->run_queue != nullptr && alarms_busy(context);
}

AlarmWindow* alarm_window(const AlarmEditor* editor) {
    return editor->context != nullptr ? editor->context->alarm_window : nullptr;
}

EffectSet* working_effects(const AlarmEditor* editor) {
    return editor->alarm != nullptr ? editor->alarm->effects : nullptr;
}

void tell_view(AlarmEditor* editor) {
    if (editor->view != nullptr)
        editor->view->preview_changed();
}

} // namespace

AlarmEditor* create_alarm_editor(AppContext* context) {
    auto* editor = new AlarmEditor;
    editor->context = context;
    return editor;
}

void destroy_alarm_editor(AlarmEditor*& editor) {
    if (editor == nullptr)
        return;
    // A copy nobody took (the program ended with the editor open) would otherwise be lost memory.
    destroy_alarm(editor->alarm);
    delete editor;
    editor = nullptr;
}

bool begin_editing(AlarmEditor* editor, const Alarm* source) {
    if (editor == nullptr)
        return false;
    destroy_alarm(editor->alarm);
    editor->previewing = false;
    editor->enabled_touched = false;
    editor->current_page = static_cast<int32_t>(EditorPage::Time);
    editor->missing_image_warned = false;
    if (source == nullptr)
        return false;
    editor->alarm = clone_alarm(source);
    return true;
}

Alarm* take_working_copy(AlarmEditor* editor) {
    if (editor == nullptr)
        return nullptr;
    Alarm* copy = editor->alarm;
    editor->alarm = nullptr;
    return copy;
}

void set_alarm_enabled(AlarmEditor* editor, bool checked) {
    if (editor->alarm == nullptr)
        return;
    editor->alarm->active = checked;
    editor->enabled_touched = true;
}

void toggle_preview(AlarmEditor* editor) {
    if (editor->previewing)
        stop_preview(editor);
    else
        start_preview(editor);
}

bool start_preview(AlarmEditor* editor) {
    if (editor->previewing || working_effects(editor) == nullptr)
        return editor->previewing;
    if (busy(editor)) {
        if (editor->view != nullptr)
            editor->view->show_info(busy_preview_message());
        return false;
    }
    editor->previewing = true;
    tell_view(editor);
    // The reason is not shown: the visual and audio pages already report files they cannot load.
    std::wstring error_text;
    name_alarm_window(alarm_window(editor), editor->alarm != nullptr ? editor->alarm->name : std::wstring());
    if (!start_effects(alarm_window(editor), working_effects(editor), error_text)) {
        stop_preview(editor);
        return false;
    }
    return true;
}

void tick_preview(AlarmEditor* editor) {
    if (!editor->previewing)
        return;
    EffectSet* effects = working_effects(editor);
    AlarmWindow* window = alarm_window(editor);
    if (effects->running && !update_effects(window, effects)) {
        stop_preview(editor);
        return;
    }
    if ((window != nullptr && window->clicked) || busy(editor))
        stop_preview(editor);
}

void stop_preview(AlarmEditor* editor) {
    if (!editor->previewing)
        return;
    editor->previewing = false;
    // A fired alarm that runs or waits keeps the window: the preview's end must not hide it.
    stop_effects(alarm_window(editor), working_effects(editor), busy(editor));
    tell_view(editor);
}

std::wstring preview_button_text(const AlarmEditor* editor) {
    return editor->previewing ? tr(L"Stop Alarm Effect") : tr(L"Preview Alarm Effect");
}

bool tabs_enabled(const AlarmEditor* editor) {
    return !editor->previewing;
}

bool close_editor(AlarmEditor* editor, bool save) {
    if (save && busy(editor)) {
        if (editor->view != nullptr)
            editor->view->show_info(busy_save_message());
        return false;
    }
    stop_preview(editor);
    Alarm* alarm = editor->alarm;
    if (!save || alarm == nullptr)
        return true;
    // A clock alarm with no weekday would never ring: it rings once, or the user picks its days.
    if (alarm->type == AlarmType::Clock && !alarm->once && (alarm->days & DAYS_ALL_WEEK) == 0) {
        if (editor->view == nullptr || !editor->view->ask_yes_no(no_day_message()))
            return false;
        alarm->once = true;
    }
    if (!alarm->active && !editor->enabled_touched && editor->view != nullptr &&
        editor->view->ask_yes_no(enable_message()))
        alarm->active = true;
    if (blank(alarm->name))
        alarm->name = unnamed_alarm_name();
    return true;
}

void select_page(AlarmEditor* editor, int32_t index) {
    editor->current_page = index;
}

EditorPageVisibility visible_pages(const AlarmEditor* editor) {
    EditorPageVisibility pages;
    switch (static_cast<EditorPage>(editor->current_page)) {
    case EditorPage::Time:
        pages.time = editor->alarm != nullptr && editor->alarm->type == AlarmType::Clock;
        break;
    case EditorPage::Visual:
        pages.visual = !editor->previewing;
        break;
    case EditorPage::Audio:
        pages.audio = true;
        break;
    }
    return pages;
}
