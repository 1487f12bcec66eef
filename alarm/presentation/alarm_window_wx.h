// The alarm window as a real top-level window: borderless, out of the taskbar, on top while
// shown, with a transparent background so the image's own alpha shapes it on screen.
#pragma once

#include <wx/string.h>

struct AlarmWindow;
struct AppContext;

// Hidden until an effect set starts; null when the window cannot be made.
AlarmWindow* create_alarm_window(AppContext* context, const wxString& name);
void destroy_alarm_window(AlarmWindow*& window);
