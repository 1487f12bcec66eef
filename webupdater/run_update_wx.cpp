// The window side of an update run: message boxes owned by the updater's window, the progress
// dialog, and the installer started as a program (installer_process) whose end is awaited in a
// nested event loop, so the windows keep painting while they are disabled.
#include "application_wx.h"
#include "file_downloader_wx.h"
#include "installer_process.h"
#include "message_boxes_wx.h"
#include "release_signature.h"
#include "run_update.h"
#include "update_key.h"
#include "web_view_panel_wx.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace engine {

namespace {

class window_host : public update_host {
  public:
    explicit window_host(application* window) : window_(window) {}

    void show_error_box(const std::wstring& message, const std::wstring& caption) override {
        engine::show_error_box(message, window_, caption);
    }
    bool ask_retry_box(const std::wstring& message, const std::wstring& caption) override {
        return engine::ask_retry_box(message, window_, caption);
    }
    void show_notice_box(const std::wstring& message, const std::wstring& caption) override {
        engine::show_notice_box(message, window_, caption);
    }
    bool ask_yes_no_box(const std::wstring& message, const std::wstring& caption) override {
        return engine::ask_yes_no_box(message, window_, caption);
    }

    void open_progress(const std::wstring& url, long long expected_size,
                       const std::wstring& signature) override {
        dialog_ = std::make_unique<file_downloader>(url, expected_size, signature, window_);
    }
    bool update_progress(int percent, const std::wstring& message) override {
        if (!dialog_)
            return true;
        return message.empty() ? dialog_->Update(percent) : dialog_->Update(percent, wxString(message));
    }
    void close_progress() override { dialog_.reset(); }

    int run_installer(const std::wstring& path) override {
        installer_process installer;
        if (!installer.start(path))
            return -1;
        wxWindowDisabler disabled;
        wxGUIEventLoop loop;
        // The wait blocks, so it runs on a thread of its own; its end is handed back through the
        // toolkit's event queue, and the nested loop keeps the disabled windows painted meanwhile.
        int exit_code = -1;
        std::thread waiter([&] {
            exit_code = installer.wait();
            wxTheApp->CallAfter([&loop] { loop.ScheduleExit(); });
        });
        loop.Run();
        waiter.join();
        return exit_code;
    }

    void bring_to_front() override {
        window_->Raise();
        window_->SetFocus();
    }
    void end_program() override { wxExit(); }
    // The updater keeps no log file of its own: its error output is the log.
    void log(const std::wstring& line) override {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(wxString(line).utf8_str()));
    }

  private:
    application* window_;
    std::unique_ptr<file_downloader> dialog_;
};

} // namespace

void run_update(application* window, const wxString& url) {
    window_host host(window);
    const release_requirements requirements{update_public_key(), window->product.ToStdWstring(),
                                            window->installed_build};
    run_update_steps(host, window->updater_directory.ToStdWstring(), url.ToStdWstring(),
                     QUARROW_SITE_NAME L"", requirements);
}

} // namespace engine
