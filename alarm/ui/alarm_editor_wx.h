// The modal "Alarm Effect Editor" dialog.
#pragma once

struct AlarmEditor;
struct Alarm;
struct AppContext;
class wxWindow;

// Opens the editor on clone_alarm(source). True on OK. Either way working_copy holds the copy
// afterwards and the caller owns it.
bool edit_alarm_copy(AlarmEditor* editor, const Alarm* source, Alarm*& working_copy, wxWindow* owner);

// Creates the context's editor record and points its edit_alarm_copy hook at the editor, owned
// by the main window. The record is released with destroy_alarm_editor(context->editor).
void install_alarm_editor(AppContext* context);
