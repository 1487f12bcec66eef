// Process entry of Tolvane: one instance per machine, the program folder as working
// directory, the application context around the toolkit's event loop. A second start asks the
// running instance to show its window, then ends.
//
// In a Wayland session the program reaches the screen through XWayland: Wayland lets no client
// place a borderless window above all others, which is what the alarm picture is. A user who set
// GDK_BACKEND keeps the choice.
//
// Ending the session must not lose the user's alarms: SIGTERM, SIGINT and SIGHUP do what
// Exit does, and if the display connection is lost the toolkit ends the process through
// exit(), where a last save still runs.
#include "app/app_lifecycle_wx.h"
#include "app/single_instance.h"
#include "app/toolkit_assertions_wx.h"
#include "context/app_context.h"
#include "context/app_storage.h"
#include "ui/main_window_wx.h"
#include "ui/message_boxes_wx.h"

#include "vemo_system/misc.h"

#include <wx/app.h>
#include <wx/init.h>

#include <X11/Xlib.h>
#include <glib-unix.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The running context; the exit-time save and the signal handlers reach it here.
AppContext* running_context = nullptr;
// The claimed single-instance socket, and what listens on it once the context runs.
InstanceClaim instance_claim;
InstanceRequests* instance_requests = nullptr;
// Set when the session is Wayland without XWayland: the program runs natively and says so.
bool native_wayland = false;
bool context_saved_on_exit = false;
bool start_up_failed = false;

void save_if_ended_abruptly() {
    if (running_context != nullptr && !context_saved_on_exit) {
        context_saved_on_exit = true;
        save_all(running_context);
    }
}

// The toolkit ends the process at once when the display connection is lost (the X session
// ended); the user's alarms are saved first.
XIOErrorHandler toolkit_display_lost_handler = nullptr;

int on_display_lost(Display* display) {
    save_if_ended_abruptly();
    if (toolkit_display_lost_handler != nullptr)
        return toolkit_display_lost_handler(display);
    _exit(1);
}

gboolean on_termination_signal(gpointer) {
    if (running_context != nullptr && !context_saved_on_exit) {
        context_saved_on_exit = true;
        exit_program(running_context, false);
    }
    return G_SOURCE_CONTINUE;
}

bool set_in_environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

void enter_program_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(path).parent_path(), ignored);
}

class TolvaneApp : public wxApp {
  public:
    bool OnInit() override {
        route_toolkit_assertions_to_log();
        // Handled from the first turn of the event loop on; a signal that arrives while the
        // context is still being built waits for it instead of killing the process.
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(signal_number, on_termination_signal, nullptr);
        running_context = create_app_context();
        if (running_context == nullptr) {
            show_warning(nullptr,
                         "Unable to launch the application due to missing or corrupt data.  Please try "
                         "re-installing or contacting technical support.",
                         "Unable to Launch");
            start_up_failed = true;
            return false;
        }
        toolkit_display_lost_handler = XSetIOErrorHandler(on_display_lost);
        instance_requests = listen_for_instance_requests(
            instance_claim, [] { bring_main_window_back(running_context->main_window); });
        if (native_wayland)
            engine::SystemLog::write(
                L"No XWayland in this Wayland session: Tolvane runs natively, and the alarm "
                L"picture is an ordinary window that the compositor places.",
                true);
        // No window may exist yet while the program keeps running in the tray.
        SetExitOnFrameDelete(false);
        return true;
    }

    int OnExit() override {
        stop_listening_for_instance_requests(instance_requests);
        destroy_app_context(running_context);
        return wxApp::OnExit();
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TolvaneApp);

int main(int argc, char** argv) {
    instance_claim = claim_single_instance(TOLVANE_INSTANCE_NAME);
    if (!instance_claim.claimed) {
        ask_running_instance_to_show(TOLVANE_INSTANCE_NAME);
        return 0;
    }
    enter_program_folder();
    if (!set_in_environment("GDK_BACKEND")) {
        if (set_in_environment("DISPLAY"))
            setenv("GDK_BACKEND", "x11", 1);
        else
            native_wayland = set_in_environment("WAYLAND_DISPLAY");
    }
    // Everything is drawn with cairo. Left alone, GTK probes OpenGL when it opens the display,
    // which maps the whole software GL stack (some 50 MiB) into a program that never uses it.
    setenv("GDK_GL", "disable", 0);
    atexit(save_if_ended_abruptly);
    const int code = wxEntry(argc, argv);
    // A start-up that failed has told the user in its message box; it ends like any other.
    return start_up_failed ? 0 : code;
}
