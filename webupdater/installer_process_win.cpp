// The installer started with CreateProcessW: the path is the program to start (never searched
// for, never handed to cmd.exe) and, quoted, the whole command line, so the installer sees its
// own path as its first argument and nothing else. It inherits no handle of the updater's.
#include "installer_process.h"

#include "engine/windows_command_line.h"

#include <windows.h>

namespace engine {

installer_process::~installer_process() {
    wait();
}

bool installer_process::start(const std::wstring& path) {
    if (process_ != -1 || path.empty() || path.find(L'\0') != std::wstring::npos)
        return false;
    std::wstring program = path;
    for (auto& c : program) {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring command_line = quote_windows_argument(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    return true;
}

int installer_process::wait() {
    if (process_ == -1)
        return -1;
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    process_ = -1;
    DWORD code = 0;
    const bool ended =
        WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!ended)
        return -1;
    // Exit codes are 32-bit words; a failure code such as 0xC0000005 stays non-zero.
    return static_cast<int>(code);
}

} // namespace engine
