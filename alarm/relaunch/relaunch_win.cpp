// tolvane-relaunch on Windows: a GUI-subsystem program (no console window flashes up), entered
// through wmain so that paths arrive whole as UTF-16. Tolvane's end is waited for on a handle
// opened with SYNCHRONIZE alone; programs are started with CreateProcessW, the path as the
// application name and the arguments quoted for CommandLineToArgvW, inheriting no handle.
#include "relaunch/relaunch.h"

#include "engine/windows_command_line.h"

#include <windows.h>

#include <cstdio>

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                            nullptr, nullptr);
    return bytes;
}

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : narrow(message);
}

// Starts argv; the process's handle in process (closed by the caller). An empty text or why not.
std::string start(const std::vector<std::string>& argv, DWORD flags, HANDLE& process) {
    std::vector<std::wstring> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(widen(argument));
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
        return system_message(GetLastError());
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
        arguments.push_back(narrow(argv[i]));
    return relaunch_main(arguments);
}
