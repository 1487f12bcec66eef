// The program's message boxes, file picker and About box. Every box opens centred over its
// owner and kept on the screen.
#pragma once

#include <wx/string.h>

class wxWindow;

// owner may be null (the desktop).
void show_warning(wxWindow* owner, const wxString& text, const wxString& caption);
void show_info(wxWindow* owner, const wxString& text, const wxString& caption);
// True only for Yes; closing the box counts as No.
bool ask_yes_no(wxWindow* owner, const wxString& text, const wxString& caption);
// The same question with a warning's icon, for a choice that can lose the user's data.
bool ask_yes_no_warning(wxWindow* owner, const wxString& text, const wxString& caption);
// A question whose buttons say what they do ("&Remove", "&Cancel"), with a warning's icon; the
// cancelling one is preset, and Esc and the close box cancel. True only for the confirming one.
bool ask_to_confirm(wxWindow* owner, const wxString& text, const wxString& caption, const wxString& confirm,
                    const wxString& cancel);
// Moves a top-level window over the centre of its parent, kept on the primary screen.
void center_over_parent(wxWindow* window);
// An open-file picker for an existing file; false (path untouched) when cancelled.
// filter is wx's "Text|pattern" form, e.g. "Image Files (*.png, *.jpg, *.tga)|*.png;*.jpg;*.tga".
bool choose_file(wxWindow* owner, const wxString& initial_directory, const wxString& title, wxString& path,
                 const wxString& filter);
void show_about_box(wxWindow* owner);
