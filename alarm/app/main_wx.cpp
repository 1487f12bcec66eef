// Process entry of Tolvane: one instance per machine, the program folder as working
// directory, the application context around the toolkit's event loop. A second start asks the
// running instance to show its window, then ends.
//
// Ending the session must not lose the user's alarms: what ends it (a signal, a lost display,
// logging off; process_platform_*_wx.cpp) does what Exit does, and an exit() from within the
// toolkit still runs a last save.
#include "app/app_lifecycle_wx.h"
#include "app/process_platform_wx.h"
#include "app/single_instance.h"
#include "app/toolkit_assertions_wx.h"
#include "context/app_context.h"
#include "context/app_storage.h"
#include "context/crash_restart.h"
#include "ui/main_window_wx.h"
#include "ui/message_boxes_wx.h"

#include "layout_audit_wx.h"
#include "ui_language_wx.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

namespace {

// The running context; the exit-time save and the session's end reach it here.
AppContext* running_context = nullptr;
// The claimed single-instance socket, and what listens on it once the context runs.
InstanceClaim instance_claim;
InstanceRequests* instance_requests = nullptr;
bool context_saved_on_exit = false;
bool start_up_failed = false;
// An end asked for while the context was still being built (Windows delivers a message sent
// by another process whenever the starting program waits for one of its own); it is carried
// out once the program runs.
bool end_asked_during_start = false;

void save_if_ended_abruptly() {
    if (running_context != nullptr && !context_saved_on_exit) {
        context_saved_on_exit = true;
        save_all(running_context);
    }
}

void end_program() {
    if (running_context == nullptr) {
        end_asked_during_start = true;
        return;
    }
    // An open dialog (the editor, a message box) runs a loop of its own, inside which the main
    // loop cannot end: the session's end closes each as Cancel would, and ends the program once
    // they are gone, or it would wait for the user who is logging out.
    bool dialog_open = false;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = wxDynamicCast(window, wxDialog); dialog != nullptr && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            dialog_open = true;
        }
    if (dialog_open) {
        wxTheApp->CallAfter([] { end_program(); });
        return;
    }
    if (!context_saved_on_exit) {
        context_saved_on_exit = true;
        exit_program(running_context, false);
    }
}

class TolvaneApp : public wxApp {
  public:
    bool OnInit() override {
        route_toolkit_assertions_to_log();
        apply_ui_layout_direction();
        install_layout_audit_from_environment();
        // Handled from the first turn of the event loop on; an end that arrives while the
        // context is still being built waits for it instead of killing the process.
        watch_for_session_end(end_program, save_if_ended_abruptly);
        running_context = create_app_context();
        if (running_context == nullptr) {
            show_warning(nullptr,
                         _("Unable to launch the application due to missing or corrupt data.  Please try "
                           "re-installing or contacting technical support."),
                         _("Unable to Launch"));
            start_up_failed = true;
            return false;
        }
        instance_requests = listen_for_instance_requests(instance_claim, [] {
            // On Windows this runs on the listener's own thread: the window is shown from
            // the main loop.
            wxTheApp->CallAfter([] {
                if (running_context != nullptr)
                    bring_main_window_back(running_context->main_window);
            });
        });
        log_display_notes();
        // No window may exist yet while the program keeps running in the tray.
        SetExitOnFrameDelete(false);
        if (end_asked_during_start)
            CallAfter([] { end_program(); });
        return true;
    }

    // wxMSW mirrors the windows of a right-to-left language by this.
    wxLayoutDirection GetLayoutDirection() const override { return ui_layout_direction(); }

    int OnExit() override {
        stop_listening_for_instance_requests(instance_requests);
        destroy_app_context(running_context);
        return wxApp::OnExit();
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TolvaneApp);

int main(int argc, char** argv) {
    // tolvane-watch's argument after a crash is the program's own business, not the toolkit's.
    int64_t ended_at = 0;
    std::string how;
    int kept = 0;
    for (int i = 0; i < argc; ++i)
        if (i == 0 || !parse_restarted_after_crash(argv[i], ended_at, how))
            argv[kept++] = argv[i];
    argv[kept] = nullptr;
    argc = kept;
    instance_claim = claim_single_instance(TOLVANE_INSTANCE_NAME);
    if (!instance_claim.claimed) {
        // Started again after a crash while another Tolvane already runs: that one stays as it is.
        if (ended_at == 0)
            ask_running_instance_to_show(TOLVANE_INSTANCE_NAME);
        return 0;
    }
    if (ended_at > 0)
        note_restart_after_abnormal_end(ended_at, how);
    enter_program_folder();
    prepare_toolkit_environment();
    const wxString catalogs = catalog_folder_beside_program();
    choose_ui_language({catalogs});
    // The web updater runs from a copy in the data folder, where no catalog lies beside it: it
    // finds ours here.
    wxSetEnv("QUARROW_UPDATER_CATALOGS", catalogs);
    atexit(save_if_ended_abruptly);
    const int code = wxEntry(argc, argv);
    // A start-up that failed has told the user in its message box; it ends like any other.
    return start_up_failed ? 0 : code;
}
