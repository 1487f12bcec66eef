// tolvane-relaunch on Windows: a GUI-subsystem program (no console window flashes up), entered
// through wmain so that paths arrive whole as UTF-16. Tolvane's end is waited for on a handle
// opened with SYNCHRONIZE alone; programs are started with CreateProcessW, the path as the
// application name and the arguments quoted for CommandLineToArgvW, inheriting no handle.
#include "relaunch/relaunch.h"

#include "engine/text_conversion_win.h"
#include "engine/windows_command_line.h"

#include <windows.h>

#include <cstdio>

namespace {

// Starts argv; the process's handle in process (closed by the caller). An empty text or why not.
std::string start(const std::vector<std::string>& argv, DWORD flags, HANDLE& process) {
    std::vector<std::wstring> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(engine::utf8_to_wide(argument));
    std::wstring command_line = engine::windows_command_line(arguments);
    if (command_line.empty())
        return "no program to start";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    bool ok = CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE, flags,
                             nullptr, nullptr, &startup, &started) != 0;
    if (!ok && (flags & CREATE_BREAKAWAY_FROM_JOB) != 0 && GetLastError() == ERROR_ACCESS_DENIED)
        ok = CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE,
                            flags & ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), nullptr, nullptr,
                            &startup, &started) != 0;
    if (!ok)
        return engine::windows_error_text(GetLastError());
    CloseHandle(started.hThread);
    process = started.hProcess;
    return std::string();
}

} // namespace

void report(const std::string& text) {
    std::fprintf(stderr, "tolvane-relaunch: %s\n", text.c_str());
    std::fflush(stderr);
}

void wait_for_process_exit(long pid, int wait_ms) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return; // gone already (or never there)
    WaitForSingleObject(process, static_cast<DWORD>(wait_ms));
    CloseHandle(process);
}

std::string run_and_wait(const std::vector<std::string>& argv) {
    HANDLE process = nullptr;
    const std::string error = start(argv, 0, process);
    if (!error.empty())
        return error;
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    return std::string();
}

std::string start_detached(const std::string& program) {
    // Outside any job this program runs in, where the job allows it: Tolvane must outlive it.
    HANDLE process = nullptr;
    const std::string error = start({program}, CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB, process);
    if (error.empty())
        CloseHandle(process);
    return error;
}

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(engine::wide_to_utf8(argv[i]));
    return relaunch_main(arguments);
}
