// Updater launch on Windows. The copy goes to a temporary name in the data directory first
// (CopyFileW) and is then moved over the old copy, so a failed copy leaves neither a half-written
// updater nor a stray file. Windows keeps a running program's file from being replaced: while an
// updater runs from the old copy, the move fails and the user is told, as the message says.
//
// The copy is started with CreateProcessW (the path as the application name, never searched for;
// the arguments quoted for CommandLineToArgvW), the data directory as its working directory,
// without inheriting a single handle, and its handles are closed at once: this program never
// waits for it. Where this program runs in a job (a launcher, a terminal), the updater is asked
// to break away from it, so that the job's end does not take the updater along; a job that
// forbids that still gets the updater started inside it.
#include "update/updater_launch.h"

#include "engine/windows_command_line.h"

#include "vemo_system/files.h"

#include <windows.h>

#include <string>
#include <vector>

std::wstring program_file_name(const std::wstring& name) {
    return name + L".exe";
}

bool is_program_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool copy_updater(const std::wstring& program_dir, const std::wstring& data_dir) {
    using engine::Files::make_valid_path;
    const std::wstring source = make_valid_path(program_dir, program_file_name(updater_file_name));
    const std::wstring target = make_valid_path(data_dir, program_file_name(updater_copy_name));
    if (!is_program_file(source))
        return false;
    // A name of this process's own beside the target, so two copies never share one.
    const std::wstring temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!CopyFileW(source.c_str(), temp.c_str(), FALSE)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool start_updater_copy(const std::wstring& program_dir, const std::wstring& data_dir) {
    using engine::Files::from_utf8;
    using engine::Files::make_valid_path;
    std::vector<std::wstring> arguments;
    for (const std::string& argument : updater_start_arguments(program_dir, data_dir, GetCurrentProcessId()))
        arguments.push_back(from_utf8(argument));
    std::wstring command_line = engine::windows_command_line(arguments);
    if (command_line.empty())
        return false;
    // An empty data directory stands for the working directory, which the updater keeps.
    const std::wstring directory = data_dir.empty() ? std::wstring() : make_valid_path(data_dir, L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const DWORD flags = CREATE_NEW_PROCESS_GROUP;
    bool ok = CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE,
                             flags | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                             directory.empty() ? nullptr : directory.c_str(), &startup, &started) != 0;
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED)
        ok =
            CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                           directory.empty() ? nullptr : directory.c_str(), &startup, &started) != 0;
    if (!ok)
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}
