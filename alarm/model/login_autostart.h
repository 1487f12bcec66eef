// Starting Tolvane with the user's session: an entry that starts this installation of the
// program at login. On Linux it is "tolvane.desktop" in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart); on Windows the value "Tolvane" under
// the user's Run key.
#pragma once

#include <string>

// The program file in a program folder: "Tolvane", or "Tolvane.exe" on Windows.
std::wstring program_file_in(const std::wstring& program_folder);
// What a start of the user's (at login, from the menu, after an update) runs in a program folder:
// the watcher, "tolvane-watch" ("tolvane-watch.exe"), which starts Tolvane and starts it again
// should it crash; the program file itself in a folder without one.
std::wstring watched_start_in(const std::wstring& program_folder);

// Where the entry is, as the user would look for it; empty when no configuration folder can be
// found (no home).
std::wstring login_autostart_path();
bool login_autostart_exists();
// Writes the entry (on Linux atomically, making the folder when needed) to start the program at
// program_path. False when it cannot be written.
bool write_login_autostart(const std::wstring& program_path);
// Removes the entry; true when none is left.
bool remove_login_autostart();
// The entry's text for the program at program_path.
std::string login_autostart_text(const std::wstring& program_path);

// Whether the program folder is an installed one, as opposed to a build folder or a copy: on
// Linux <prefix>/lib/tolvane beside <prefix>/share/applications/tolvane.desktop, on Windows a
// folder with the installer's uninstaller in it.
bool is_installed_program_folder(const std::wstring& program_folder);
