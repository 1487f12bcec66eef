// The process entry's Linux side.
//
// In a Wayland session the program reaches the screen through XWayland: Wayland lets no client
// place a borderless window above all others, which is what the alarm picture is. A user who set
// GDK_BACKEND keeps the choice.
//
// SIGTERM, SIGINT and SIGHUP do what Exit does. If the display connection is lost the toolkit
// ends the process at once; the user's alarms are saved first.
#include "app/process_platform_wx.h"

#include "vemo_system/misc.h"

#include <X11/Xlib.h>
#include <glib-unix.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Set when the session is Wayland without XWayland: the program runs natively and says so.
bool native_wayland = false;
std::function<void()> end_program_on_signal;
std::function<void()> save_before_display_lost;
XIOErrorHandler toolkit_display_lost_handler = nullptr;

int on_display_lost(Display* display) {
    if (save_before_display_lost)
        save_before_display_lost();
    if (toolkit_display_lost_handler != nullptr)
        return toolkit_display_lost_handler(display);
    _exit(1);
}

gboolean on_termination_signal(gpointer) {
    if (end_program_on_signal)
        end_program_on_signal();
    return G_SOURCE_CONTINUE;
}

bool set_in_environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

void enter_program_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(path).parent_path(), ignored);
}

void prepare_toolkit_environment() {
    if (!set_in_environment("GDK_BACKEND")) {
        if (set_in_environment("DISPLAY"))
            setenv("GDK_BACKEND", "x11", 1);
        else
            native_wayland = set_in_environment("WAYLAND_DISPLAY");
    }
    // Everything is drawn with cairo. Left alone, GTK probes OpenGL when it opens the display,
    // which maps the whole software GL stack (some 50 MiB) into a program that never uses it.
    setenv("GDK_GL", "disable", 0);
}

void watch_for_session_end(std::function<void()> end_program, std::function<void()> save_now) {
    end_program_on_signal = std::move(end_program);
    save_before_display_lost = std::move(save_now);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal_number, on_termination_signal, nullptr);
    toolkit_display_lost_handler = XSetIOErrorHandler(on_display_lost);
}

void log_display_notes() {
    if (native_wayland)
        engine::SystemLog::write(L"No XWayland in this Wayland session: Tolvane runs natively, and the alarm "
                                 L"picture is an ordinary window that the compositor places.",
                                 true);
}
