// tolvane-watch on Windows: a GUI-subsystem program (no console window flashes up), entered
// through wmain so that paths arrive whole as UTF-16. Tolvane.exe is started with CreateProcessW,
// the path as the application name and the arguments quoted for CommandLineToArgvW, inheriting no
// handle; its process handle is waited on. An exit code of the form 0xC....... (an exception
// nobody handled: access violation, stack overflow, a failed fast-fail check) or 3 (abort()) is
// abnormal; any other is an ending (Exit, the end of the session, an update, the Task Manager).
//
// Restart Manager's RegisterApplicationRestart is not used: it restarts only after a crash that
// Windows Error Reporting handles, only for a program that ran at least 60 seconds, and never
// after a kill.
#include "watch/watch.h"

#include "engine/text_conversion_win.h"
#include "engine/windows_command_line.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <ctime>

namespace {

std::wstring own_folder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string hex(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

} // namespace

std::string watched_program() {
    return engine::wide_to_utf8(own_folder() + L"Tolvane.exe");
}

ProgramEnd run_and_wait(const std::vector<std::string>& argv) {
    ProgramEnd end;
    std::vector<std::wstring> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(engine::utf8_to_wide(argument));
    std::wstring command_line = engine::windows_command_line(arguments);
    if (command_line.empty()) {
        end.how = "no program to start";
        return end;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started) == 0) {
        end.how = engine::windows_error_text(GetLastError());
        return end;
    }
    CloseHandle(started.hThread);
    end.started = true;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    end.abnormal = (code & 0xF0000000u) == 0xC0000000u || code == 3;
    end.exit_code = static_cast<int>(code);
    end.how = "exit code " + (end.abnormal ? hex(code) : std::to_string(code));
    return end;
}

bool session_ending() {
    return false; // Windows ends a process without windows at logoff; Tolvane itself exits 0 then
}

int64_t wall_seconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t steady_seconds() {
    return static_cast<int64_t>(GetTickCount64() / 1000);
}

bool write_data_file(const std::string& name, const std::string& text) {
    PWSTR roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        return false;
    std::wstring folder = roaming;
    CoTaskMemFree(roaming);
    folder += L"\\Tolvane";
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    const std::wstring path = folder + L"\\" + engine::utf8_to_wide(name);
    const std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size() && FlushFileBuffers(file) != 0;
    CloseHandle(file);
    if (!ok || MoveFileExW(temporary.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

void report(const std::string& text) {
    std::fprintf(stderr, "tolvane-watch: %s\n", text.c_str());
    std::fflush(stderr);
}

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(engine::wide_to_utf8(argv[i]));
    return watch_main(arguments);
}
