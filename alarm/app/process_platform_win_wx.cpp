// The process entry's Windows side. Logging off or shutting down ends the session with
// WM_ENDSESSION, sent to every top-level window: a hidden window of the program's own, of the
// class "TolvaneSessionWatch", takes it on the main thread and does what Exit does before it
// returns, since Windows may end the process right after. The installer asks a running
// Tolvane to end the same way before it replaces its files.
#include "app/process_platform_wx.h"

#include <filesystem>
#include <string>

#include <windows.h>

namespace {

const wchar_t* const SESSION_WATCH_CLASS = L"TolvaneSessionWatch";
std::function<void()> end_program_at_session_end;

LRESULT CALLBACK session_watch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION) {
        if (wparam != FALSE && end_program_at_session_end) {
            const auto end_program = std::move(end_program_at_session_end);
            end_program_at_session_end = nullptr;
            end_program();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

void enter_program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(path).parent_path(), ignored);
}

void prepare_toolkit_environment() {}

void watch_for_session_end(std::function<void()> end_program, std::function<void()> /*save_now*/) {
    end_program_at_session_end = std::move(end_program);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &session_watch_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = SESSION_WATCH_CLASS;
    RegisterClassExW(&window_class);
    // Top-level and never shown: message-only windows miss the session's broadcast.
    CreateWindowExW(WS_EX_TOOLWINDOW, SESSION_WATCH_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    window_class.hInstance, nullptr);
}

void log_display_notes() {}
