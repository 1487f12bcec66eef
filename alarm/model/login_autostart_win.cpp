// Starting at login on Windows: the value "Tolvane" under the user's Run key names the program
// file, quoted, so that Windows starts exactly this installation. Per user, so no administrator
// rights are needed.
#include "model/login_autostart.h"

#include "vemo_system/files.h"

#include <windows.h>

using namespace engine;

namespace {

const wchar_t* const RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const VALUE_NAME = L"Tolvane";
// The name of the uninstaller the installer leaves in the program folder.
const wchar_t* const UNINSTALLER = L"Uninstall Tolvane.exe";

std::wstring run_value(const std::wstring& program_path) {
    return L"\"" + program_path + L"\"";
}

} // namespace

std::wstring program_file_in(const std::wstring& program_folder) {
    return Files::make_valid_path(program_folder, L"Tolvane.exe");
}

std::wstring watched_start_in(const std::wstring& program_folder) {
    const std::wstring watcher = Files::make_valid_path(program_folder, L"tolvane-watch.exe");
    return Files::does_file_exist(watcher) ? watcher : program_file_in(program_folder);
}

std::wstring login_autostart_path() {
    return std::wstring(L"HKEY_CURRENT_USER\\") + RUN_KEY + L"\\" + VALUE_NAME;
}

bool login_autostart_exists() {
    return RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, VALUE_NAME, RRF_RT_REG_SZ, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

std::string login_autostart_text(const std::wstring& program_path) {
    return Files::to_utf8(run_value(program_path));
}

bool write_login_autostart(const std::wstring& program_path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring value = run_value(program_path);
    const LONG result =
        RegSetValueExW(key, VALUE_NAME, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool remove_login_autostart() {
    const LONG result = RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, VALUE_NAME);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool is_installed_program_folder(const std::wstring& program_folder) {
    return Files::does_file_exist(Files::make_valid_path(program_folder, UNINSTALLER));
}
