// tolvane-watch: starts Tolvane, and starts it again when it ends abnormally.
//
// An alarm clock that is not running rings nothing. When Tolvane crashes (a fault, an abort) or
// is killed (the out-of-memory killer), this small program, its parent, sees it at once and
// starts it again, with the same arguments and environment and one argument more
// (context/crash_restart.h) that says when and how the last one ended, so that the alarms that
// fell due meanwhile still ring. An end chosen by the user (Exit), the session's end and the quit
// for an update are endings: the watcher ends with Tolvane. A fault that repeats is not restarted
// for ever: after CRASH_RESTART_LIMIT abnormal ends within CRASH_WINDOW_SECONDS the watcher leaves
// RESTART_STOPPED_FILE in Tolvane's data folder, so that the next start tells the user, and ends.
//
//     tolvane-watch [ARGUMENTS FOR TOLVANE...]
//
// It runs Tolvane from its own folder. A second start while Tolvane runs is harmless: the new
// Tolvane asks the running one to show its window and ends normally, and so does its watcher.
// While Tolvane runs the watcher only waits for it (no timer, nothing read), so it costs a
// sleeping process and little memory. Ends with Tolvane's exit code, or 1 when it gave up or
// could not start Tolvane.
#include "watch/watch.h"

#include "context/crash_restart.h"

#include <string>
#include <vector>

int watch_main(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {watched_program()};
    argv.insert(argv.end(), arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    const size_t own_arguments = argv.size();
    CrashHistory history;
    std::vector<AbnormalEnd> recent;
    for (;;) {
        const ProgramEnd end = run_and_wait(argv);
        if (!end.started) {
            report("cannot start " + argv[0] + ": " + end.how);
            return 1;
        }
        if (!end.abnormal || session_ending())
            return end.exit_code;
        const int64_t now = wall_seconds();
        recent.push_back({now, end.how});
        if (recent.size() > static_cast<size_t>(CRASH_RESTART_LIMIT))
            recent.erase(recent.begin());
        if (!note_abnormal_end(history, steady_seconds())) {
            report("Tolvane ended abnormally " + std::to_string(CRASH_RESTART_LIMIT) + " times within " +
                   std::to_string(CRASH_WINDOW_SECONDS / 60) + " minutes (the last: " + end.how +
                   "); it is not started again");
            if (!write_data_file(RESTART_STOPPED_FILE, restart_stopped_text(recent)))
                report(std::string("cannot write ") + RESTART_STOPPED_FILE + " in Tolvane's data folder");
            return 1;
        }
        report("Tolvane ended abnormally (" + end.how + "); starting it again");
        argv.resize(own_arguments);
        argv.push_back(restarted_after_crash_argument(now, end.how));
    }
}
