// The updater's message boxes; without an owner they are centred on the screen.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace engine {

void show_error_box(const wxString& message, wxWindow* owner, const wxString& caption);
// An error box with Retry and Cancel; true when the user chose Retry.
bool ask_retry_box(const wxString& message, wxWindow* owner, const wxString& caption);
void show_notice_box(const wxString& message, wxWindow* owner, const wxString& caption);
// True when the user chose Yes.
bool ask_yes_no_box(const wxString& message, wxWindow* owner, const wxString& caption);

} // namespace engine
