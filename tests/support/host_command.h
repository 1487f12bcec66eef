// Shell commands the tests run on the machine that hosts them, to make real media files with the
// host's tools (ImageMagick, sox, GStreamer). On Linux that is the test's own machine. The
// Windows build's tests run under Wine on a Linux host: there the command runs in the host's
// /bin/sh (Wine starts Unix programs), and paths handed to it are the host's names of the files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include <windows.h>
#endif

#ifndef _WIN32

// The path as the host's shell names it.
inline std::string host_path(const std::filesystem::path& path) {
    return path.string();
}

// The command's exit status as std::system gives it: 0 for success.
inline int run_host_command(const std::string& command) {
    return std::system(command.c_str());
}

#else

// Empty when the path has no host name (not under Wine).
inline std::string host_path(const std::filesystem::path& path) {
    // Wine's own export; void (*)(void) is the one cast GCC takes between function types silently.
    using UnixName = char* (*)(const wchar_t*);
    static const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)(void)>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr)
        return {};
    std::error_code error;
    char* name = unix_name(std::filesystem::absolute(path, error).wstring().c_str());
    if (name == nullptr)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Wine starts a Unix program without a process handle to wait on, so the script writes its exit
// status to a file when it ends and this waits for that file. -1 when the command could not run.
inline int run_host_command(const std::string& command) {
    static std::atomic<int> counter{0};
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() /
        ("tolvane-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    const std::filesystem::path script = base.string() + ".sh";
    const std::filesystem::path status = base.string() + ".status";
    const std::string host_status = host_path(status);
    if (host_status.empty())
        return -1;
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << "(\n"
            << command << "\n)\necho $? > '" << host_status << ".part'\nmv '" << host_status << ".part' '"
            << host_status << "'\n";
        if (!out)
            return -1;
    }
    // Wine splits the command line by Windows rules: double quotes.
    const std::string line = "/bin/sh \"" + host_path(script) + "\"";
    std::wstring wide_line(line.size(), L'\0');
    wide_line.resize(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                wide_line.data(), static_cast<int>(wide_line.size()))));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    int result = -1;
    if (CreateProcessW(L"Z:\\bin\\sh", wide_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        if (process.hProcess != nullptr)
            CloseHandle(process.hProcess);
        if (process.hThread != nullptr)
            CloseHandle(process.hThread);
        // The limit only guards against a command that never ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (!std::filesystem::exists(status) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(status);
        if (!(in >> result))
            result = -1;
    }
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(status, ignored);
    return result;
}

#endif
