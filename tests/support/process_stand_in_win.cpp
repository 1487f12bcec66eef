// A stand-in for the programs Tolvane starts on Windows (the fetch program, the updater, Tolvane
// itself after an update), where the Linux tests use small shell scripts. The tests copy it under
// the name of the behaviour they want; "--mode=NAME" as the first argument overrides the name.
//
//   answers        writes answers.txt (beside it) to standard output, ends 0
//   at-bound       writes 1000 bytes, ends 0          over-bound   writes 1001 bytes, ends 0
//   endless        writes without end                 odd-code     "confused" on standard error, ends 3
//   crashes        dereferences null and dies of it silently, as the fetch's job makes a crashing
//                  program die on Windows (Wine would start its debugger instead, whose
//                  backtrace lands in the output)
//   sleeps         sleeps without end
//   hangs          starts a copy of itself that sleeps holding standard output, writes both
//                  process ids to hangs.pids (beside it), and sleeps without end
//   updater-exit0, updater-exit1, updater-killed
//                  writes its arguments to updater-ran (beside it), then ends with 0, with 1, or
//                  is terminated
//   program        appends "started" to program-starts (beside it)
//   anything else  writes launched.txt in its working directory: its own path, its arguments,
//                  the working directory, and whether the handle named by TOLVANE_STRAY_HANDLE
//                  is open in it
#include "engine/text_conversion_win.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring own_path() {
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return std::wstring(path, length);
}

std::wstring own_folder() {
    const std::wstring path = own_path();
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring own_stem() {
    std::wstring name = own_path().substr(own_folder().size());
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void write_out(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Writes the file whole under a temporary name first, so a reader never sees half of it.
void write_file(const std::wstring& path, const std::string& bytes, bool append = false) {
    const std::wstring temp = path + L".tmp";
    if (append) {
        HANDLE file =
            CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        write_out(file, bytes);
        CloseHandle(file);
        return;
    }
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    write_out(file, bytes);
    CloseHandle(file);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string read_file(const std::wstring& path) {
    std::string bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

int hang(const std::wstring& self) {
    std::wstring command_line = L"\"" + self + L"\" --mode=sleeps";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
        return 5;
    write_file(own_folder() + L"hangs.pids",
               std::to_string(GetCurrentProcessId()) + " " + std::to_string(started.dwProcessId) + "\n");
    Sleep(INFINITE);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = own_stem();
    int first = 1;
    if (argc > 1 && std::wstring(argv[1]).rfind(L"--mode=", 0) == 0) {
        mode = std::wstring(argv[1]).substr(7);
        first = 2;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (mode == L"answers") {
        write_out(out, read_file(own_folder() + L"answers.txt"));
        return 0;
    }
    if (mode == L"at-bound" || mode == L"over-bound") {
        write_out(out, std::string(mode == L"at-bound" ? 1000 : 1001, 'y'));
        return 0;
    }
    if (mode == L"endless") {
        const std::string block(4096, 'y');
        for (;;)
            write_out(out, block);
    }
    if (mode == L"odd-code") {
        write_out(GetStdHandle(STD_ERROR_HANDLE), "confused\n");
        return 3;
    }
    if (mode == L"crashes") {
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
        volatile int* nothing = nullptr;
        return *nothing;
    }
    if (mode == L"sleeps") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"hangs")
        return hang(own_path());
    if (mode.rfind(L"updater-", 0) == 0) {
        std::string line;
        for (int i = first; i < argc; ++i) {
            if (i > first)
                line += ' ';
            line += engine::wide_to_utf8(argv[i]);
        }
        write_file(own_folder() + L"updater-ran", line + "\n");
        if (mode == L"updater-killed")
            TerminateProcess(GetCurrentProcess(), 9);
        return mode == L"updater-exit0" ? 0 : 1;
    }
    if (mode == L"program") {
        write_file(own_folder() + L"program-starts", "started\n", true);
        return 0;
    }
    std::string report = engine::wide_to_utf8(own_path()) + "\n";
    for (int i = first; i < argc; ++i)
        report += engine::wide_to_utf8(argv[i]) + "\n";
    wchar_t directory[4096];
    const DWORD length = GetCurrentDirectoryW(4096, directory);
    report += engine::wide_to_utf8(std::wstring(directory, length)) + "\n";
    const char* stray = std::getenv("TOLVANE_STRAY_HANDLE");
    DWORD flags = 0;
    const bool open =
        stray != nullptr &&
        GetHandleInformation(reinterpret_cast<HANDLE>(std::strtoull(stray, nullptr, 10)), &flags);
    report += open ? "stray-open\n" : "stray-closed\n";
    write_file(L"launched.txt", report);
    return 0;
}
