// tolvane-relaunch: runs the web updater for Tolvane and starts Tolvane again when it ends.
//
// Tolvane quits when it starts the updater, so that an installer can replace it. Whatever then
// happens (the new release installed, the updater closed or cancelled, a download or installer
// that failed, the updater killed), an alarm clock must be running afterwards: this small program
// waits for Tolvane to have quit, runs the updater as its child, waits for it to end however it
// ends, and then starts the program file again (the new one after an installation, the old one
// otherwise), unless a Tolvane already runs by then.
//
//     tolvane-relaunch --wait-pid PID --instance NAME --program PATH -- UPDATER [ARGUMENTS...]
//
// Ends 0 once it has done that, 1 when the program could not be started again, 2 for a bad
// command line. Tolvane starts it detached (update/updater_launch_*.cpp).
#include "relaunch/relaunch.h"

#include "app/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Tolvane quits within a moment of starting this program; one that is still saving after this
// long is left to finish on its own.
constexpr int QUIT_WAIT_MS = 30000;

bool whole_number(const std::string& text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0' && value > 0;
}

bool is_absolute(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end())).is_absolute();
}

} // namespace

int relaunch_main(const std::vector<std::string>& arguments) {
    long wait_pid = 0;
    std::string instance, program;
    std::size_t first_updater_argument = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--") {
            first_updater_argument = i + 1;
            break;
        }
        if (i + 1 >= arguments.size()) {
            report("option " + option + " needs a value");
            return 2;
        }
        const std::string& value = arguments[++i];
        if (option == "--wait-pid" && whole_number(value, wait_pid))
            continue;
        if (option == "--instance")
            instance = value;
        else if (option == "--program")
            program = value;
        else {
            report("unknown option or bad value: " + option + " " + value);
            return 2;
        }
    }
    if (first_updater_argument == 0 || first_updater_argument >= arguments.size() || instance.empty() ||
        program.empty() || !is_absolute(program)) {
        report("usage: tolvane-relaunch --wait-pid PID --instance NAME --program /PATH -- UPDATER "
               "[ARGUMENTS...]");
        return 2;
    }

    if (wait_pid > 0)
        wait_for_process_exit(wait_pid, QUIT_WAIT_MS);
    const std::vector<std::string> updater(
        arguments.begin() + static_cast<std::ptrdiff_t>(first_updater_argument), arguments.end());
    if (const std::string error = run_and_wait(updater); !error.empty())
        report("cannot start the updater " + updater[0] + ": " + error);
    if (instance_running(instance))
        return 0; // started again already (by the installer, or by the user)
    if (const std::string error = start_detached(program); !error.empty()) {
        report("cannot start " + program + " again: " + error);
        return 1;
    }
    return 0;
}
