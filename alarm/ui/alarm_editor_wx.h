// The modal "Alarm Effect Editor" dialog.
#pragma once

struct AlarmEditor;
struct Alarm;
struct AppContext;
class wxWindow;

// Opens the editor on clone_alarm(source). True on OK. Either way working_copy holds the copy
// afterwards and the caller owns it.
bool edit_alarm_copy(AlarmEditor* editor, const Alarm* source, Alarm*& working_copy, wxWindow* owner);
