// Starting Tolvane with the user's session: an autostart entry, "tolvane.desktop" in the
// desktop's autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), that starts
// this installation of the program.
#pragma once

#include <string>

// The entry's path; empty when no configuration folder can be found (no home).
std::wstring login_autostart_path();
bool login_autostart_exists();
// Writes the entry (atomically, making the folder when needed) to start the program at
// program_path. False when it cannot be written.
bool write_login_autostart(const std::wstring& program_path);
// Removes the entry; true when none is left.
bool remove_login_autostart();
// The entry's text for the program at program_path.
std::string login_autostart_text(const std::wstring& program_path);

// Whether the program folder is an installed one (<prefix>/lib/tolvane beside
// <prefix>/share/applications/tolvane.desktop), as opposed to a build folder or a copy.
bool is_installed_program_folder(const std::wstring& program_folder);
