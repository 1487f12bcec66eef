// The process entry's Windows side. Logging off or shutting down ends the session with
// WM_ENDSESSION, which the toolkit delivers as an end-session event: the program does what
// Exit does before Windows ends the process.
#include "app/process_platform_wx.h"

#include <wx/app.h>

#include <filesystem>
#include <string>

#include <windows.h>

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
    wxTheApp->Bind(wxEVT_END_SESSION,
                   [end_program = std::move(end_program)](wxCloseEvent&) { end_program(); });
}

void log_display_notes() {}
