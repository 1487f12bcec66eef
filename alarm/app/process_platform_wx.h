// What the process entry does differently on each system: where the program's folder is, how
// the toolkit is prepared, and how the end of the session reaches the program.
#pragma once

#include <functional>

// Makes the program's own folder the working directory, so data/ is found beside it.
void enter_program_folder();

// Chooses the toolkit's display backend and switches off what the program never uses. Called
// before the toolkit starts.
void prepare_toolkit_environment();

// From the first turn of the event loop on, the session's end (a termination signal, a lost
// display, the user logging off) runs end_program, which saves and exits, once.
// save_now is for a last moment with no event loop left (a lost display).
void watch_for_session_end(std::function<void()> end_program, std::function<void()> save_now);

// Says in the log, once, anything about how the program reaches the screen that the user
// should know.
void log_display_notes();
