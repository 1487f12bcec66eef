// The program's message boxes.
#pragma once

#include <wx/string.h>

class wxWindow;

// A modal warning with one OK button over its owner (or the desktop when owner is null).
void show_warning(wxWindow* owner, const wxString& text, const wxString& caption);
