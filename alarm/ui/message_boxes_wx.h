// The program's message boxes, file picker and About box. Every box opens centred over its
// owner and kept on the screen.
#pragma once

#include <wx/string.h>

class wxDialog;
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
// Exit's warning: the text with "Exit" and "Cancel" and a "Do not ask again" check box. True
// for Exit; do_not_ask_again tells whether the box was ticked.
bool ask_exit(wxWindow* owner, const wxString& text, const wxString& caption, bool& do_not_ask_again);
// Moves a top-level window over the centre of its parent, kept on the primary screen.
void center_over_parent(wxWindow* window);
// Centres a dialog over its parent now and again once the window manager has framed it.
void keep_centred_over_parent(wxDialog* dialog);
// An open-file picker for an existing file; false (path untouched) when cancelled.
// filter is wx's "Text|pattern" form, e.g. "Image Files (*.png, *.jpg, *.tga)|*.png;*.jpg;*.tga".
bool choose_file(wxWindow* owner, const wxString& initial_directory, const wxString& title, wxString& path,
                 const wxString& filter);
void show_about_box(wxWindow* owner);
// Opens the user guide (a page installed with the program) in the desktop's browser; a warning
// names the page when it is missing or no browser could be started.
void show_user_guide(wxWindow* owner, const wxString& page_path);
