// An autostart entry is a desktop entry that session managers run at login:
//
//   [Desktop Entry]
//   Type=Application
//   Name=Tolvane
//   Exec="/usr/lib/tolvane/Tolvane"
//   ...
//
// It names the program file itself, so that it starts exactly this installation.
#include "model/login_autostart.h"

#include "vemo_system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

using namespace engine;

namespace {

// An argument of an Exec line, quoted as desktop entries require: inside double quotes, the
// characters " ` $ and \ are escaped with a backslash; in the file every backslash is then
// written twice, since the whole value is itself an escaped string.
std::string quoted_exec_argument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::wstring program_file_in(const std::wstring& program_folder) {
    return Files::make_valid_path(program_folder, L"Tolvane");
}

std::wstring watched_start_in(const std::wstring& program_folder) {
    const std::wstring watcher = Files::make_valid_path(program_folder, L"tolvane-watch");
    return Files::does_file_exist(watcher) ? watcher : program_file_in(program_folder);
}

std::wstring login_autostart_path() {
    // Where get_application_directory would put an "autostart" folder, whether or not it exists.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (config_home != nullptr && config_home[0] == '/')
        folder = config_home;
    else if (home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.config";
    else
        return L"";
    return Files::make_valid_path(Files::make_valid_path(Files::from_utf8(folder), L"autostart"),
                                  L"tolvane.desktop");
}

bool login_autostart_exists() {
    const std::wstring path = login_autostart_path();
    return !path.empty() && Files::does_file_exist(path);
}

std::string login_autostart_text(const std::wstring& program_path) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tolvane\n"
           "Comment=Starts the Tolvane alarm clock with your session, so that your alarms ring\n"
           "Exec=" +
           quoted_exec_argument(Files::to_utf8(program_path)) +
           "\n"
           "Icon=tolvane\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool write_login_autostart(const std::wstring& program_path) {
    std::wstring folder;
    if (!Files::get_application_directory(L"autostart", folder, true))
        return false;
    return Files::replace_file_atomically(Files::make_valid_path(folder, L"tolvane.desktop"),
                                          login_autostart_text(program_path));
}

bool remove_login_autostart() {
    const std::wstring path = login_autostart_path();
    if (path.empty())
        return false;
    return std::remove(Files::to_utf8(path).c_str()) == 0 || errno == ENOENT;
}

bool is_installed_program_folder(const std::wstring& program_folder) {
    std::wstring folder = program_folder;
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    const std::wstring tail = L"/lib/tolvane";
    if (folder.size() <= tail.size() || folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::wstring prefix = folder.substr(0, folder.size() - tail.size());
    return Files::does_file_exist(prefix + L"/share/applications/tolvane.desktop");
}
