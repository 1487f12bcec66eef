// The Preferences dialog (File > "Preferences...", Ctrl+,).
#pragma once

#include "model/settings_file.h"

struct AppContext;
class wxWindow;

// Shows the dialog over owner with the settings in effect; OK applies what the user changed
// and then tells what could not be done. True on OK.
bool show_preferences_dialog(wxWindow* owner, AppContext* context, const WindowPlacement& main_placement);
