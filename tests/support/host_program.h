// For Windows test programs: starting a program of the machine that runs the tests (the python
// test servers, openssl), which under Wine is a Linux program. Wine starts a Linux program from
// CreateProcessW but hands back no process to wait for and no pipe to it, so a server started
// this way reports its ports in files and ends when the test's control connection closes
// (tools/loopback_http_server.py --control-port-file), which also happens when the test dies.
#pragma once

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// A path as the host program sees it: its Linux path under Wine, the path itself on Windows.
inline std::string host_path(const std::filesystem::path& path) {
    using unix_name_fn = char*(CDECL*)(const wchar_t*);
    static const auto unix_name = reinterpret_cast<unix_name_fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // A path that starts with "/" is a host path already (ctest hands those on).
    if (unix_name == nullptr || path.string().rfind('/', 0) == 0)
        return path.string();
    char* name = unix_name(std::filesystem::absolute(path).wstring().c_str());
    if (name == nullptr)
        return path.string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// The program to start: a Linux path ("/usr/bin/python3") is reached through Wine's drive Z:.
inline std::wstring host_program_path(const std::string& program) {
    std::wstring wide(program.begin(), program.end());
    if (!wide.empty() && wide[0] == L'/')
        wide = L"Z:" + wide;
    return wide;
}

// Starts `args` (the program first) without waiting; false when it could not start.
inline bool start_host_program(const std::vector<std::string>& args) {
    std::wstring command;
    for (const std::string& arg : args) {
        if (!command.empty())
            command += L' ';
        // Our arguments hold no quotes or trailing backslashes: quoting them whole is enough.
        command += L'"' + std::wstring(arg.begin(), arg.end()) + L'"';
    }
    const std::wstring program = host_program_path(args.at(0));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    return true;
}

// The port a server wrote to `file`, waiting up to 20 s for it; 0 when none came.
inline int wait_for_port_file(const std::filesystem::path& file) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(file);
        int port = 0;
        if (in >> port && port > 0)
            return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The control connection to a server started with --control-port-file: the server runs while
// it is open.
class ControlLink {
  public:
    explicit ControlLink(int port) {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
    }
    ~ControlLink() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        if (started_)
            WSACleanup();
    }
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    bool connected() const { return socket_ != INVALID_SOCKET; }

  private:
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
};

#endif
