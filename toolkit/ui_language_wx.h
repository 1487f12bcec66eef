// The user's language for both programs: the texts from our catalog "tolvane" and the toolkit's
// own ("wxstd", its stock buttons and dialogs), the same for code without the toolkit through
// tr() (engine/ui_text.h), and the windows' direction (mirrored for right-to-left languages).
//
// The language is the user's: on Linux that of LC_ALL, else LC_MESSAGES, else LANG (the toolkit
// does not read gettext's LANGUAGE list); on Windows the user's display language. Without such a catalog the
// program speaks English, its own texts and the toolkit's alike. The C library's locale follows
// the environment too (dates, collation), except LC_NUMERIC, which stays "C": numbers written to
// files keep their "." whatever the user's language.
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

#include <vector>

// The folder of a program's catalogs beside it: <program folder>/locale on Linux,
// <program folder>/data/locale on Windows; each holds <language>/LC_MESSAGES/tolvane.mo.
wxString catalog_folder_beside_program();

// Call once, before the toolkit starts (before wxEntry), so that its first texts are already in
// the user's language. `catalog_folders` are searched in order; the toolkit's own catalog is
// also looked for in the system's folder (Linux).
void choose_ui_language(const std::vector<wxString>& catalog_folders);

// The language whose catalog was loaded ("de", "pt_BR"), or empty for English.
wxString ui_language();

// Right-to-left for the user's language (Hebrew, Arabic...) even when no catalog of it is
// installed, else left-to-right.
wxLayoutDirection ui_layout_direction();

// Call in OnInit, before the first window: makes the toolkit lay every window out in
// ui_layout_direction().
void apply_ui_layout_direction();
