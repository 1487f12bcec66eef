// What the user is told right after start-up, once, in message boxes over the main window: that
// Tolvane was not started again after repeated crashes, and that waking the computer for alarms,
// which is on, is refused by the system. Also how a Tolvane that tolvane-watch started again after
// a crash catches up the alarms of the minutes it was down.
#pragma once

#include "ui/user_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AppContext;

// Started again by tolvane-watch after an abnormal end at that moment (seconds since 1970): the
// first tick rings what fell due from the minute before it on, within the missed-minutes limit, so
// an alarm of the minute it ended in (one ringing then) rings again and one due while it was down
// rings once; an earlier resume (back from an update) is kept. The log says so. Before the first tick.
void resume_after_abnormal_end(AppContext* context, int64_t ended_at, const std::string& how);

// The file tolvane-watch leaves when it gave up restarting (context/crash_restart.h), read and
// removed; the message about it. None without the file; a file that says nothing readable still
// gives the message, without the times.
std::optional<UserMessage> restart_stopped_notice(AppContext* context);

// With Wake Computer for Alarms on and the system refusing it at start (not permitted): the message
// saying what to run to allow it again, the first time for this refusal. What was told is kept in
// settings.xml (wake_refusal_told) with the permission file's identity, so the same refusal is not
// told again at every start, while one after an update (a new helper file) is. A start that may
// wake forgets it, so a later refusal is told again.
std::optional<UserMessage> wake_refused_at_start_notice(AppContext* context);

// Both, in the order they are shown.
std::vector<UserMessage> start_notices(AppContext* context);
