// The update check as the program runs it: started as the last step of start-up, answered on the
// user-interface thread, abandoned on exit.
#pragma once

struct AppContext;

// When the settings allow it, starts fetching the release description in the background. Once
// the answer is in, and only if it names a newer build, asks "Updates Detected" over the main
// window; on Yes copies and starts the web updater, then ends the program as Exit does.
void start_update_check(AppContext* context);
// Ends a fetch still waiting for the server at once; nothing is asked afterwards.
void abandon_update_check(AppContext* context);
