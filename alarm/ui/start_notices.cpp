#include "ui/start_notices.h"

#include "context/app_context.h"
#include "context/crash_restart.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"
#include "ui/main_window.h"

#include "engine/ui_text.h"
#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The most of the watcher's file that is read: a few lines.
constexpr std::streamsize RECORD_MOST_BYTES = 4096;

std::filesystem::path file_path(const std::wstring& path) {
    const std::string bytes = engine::Files::to_utf8(path);
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

std::wstring two_digits(int32_t value) {
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
}

std::wstring clock_text(int64_t seconds_since_1970) {
    const LocalTime t = local_time_at(seconds_since_1970);
    return std::to_wstring(t.year) + L"-" + two_digits(t.month) + L"-" + two_digits(t.day) + L" " +
           two_digits(t.hour) + L":" + two_digits(t.minute) + L":" + two_digits(t.second);
}

} // namespace

void resume_after_abnormal_end(AppContext* context, int64_t ended_at, const std::string& how) {
    const int64_t from = local_minute_number(local_time_at(ended_at)) - 1;
    const MinuteWatch* watch = context->minute_watch;
    if (!watch->started || watch->last_minute > from)
        resume_minutes_since(context, from);
    engine::SystemLog::write(L"Started again after an abnormal end at " + clock_text(ended_at) +
                                 (how.empty() ? L"" : L" (" + engine::Files::from_utf8(how) + L")") +
                                 L"; alarms due since the minute before it ring now.",
                             true);
}

std::optional<UserMessage> restart_stopped_notice(AppContext* context) {
    const std::wstring path = data_file_path(context, engine::Files::from_utf8(RESTART_STOPPED_FILE));
    std::ifstream file(file_path(path), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(static_cast<size_t>(RECORD_MOST_BYTES), '\0');
    file.read(text.data(), RECORD_MOST_BYTES);
    text.resize(static_cast<size_t>(file.gcount()));
    file.close();
    std::error_code ignored;
    if (!std::filesystem::remove(file_path(path), ignored))
        engine::SystemLog::write(L"Could not remove " + path + L"; it will be told again at the next start.",
                                 true);
    const std::vector<AbnormalEnd> ends = parse_restart_stopped(text);
    std::wstring when;
    if (!ends.empty()) {
        const std::wstring at = clock_text(ends.back().at);
        const std::wstring how = engine::Files::from_utf8(ends.back().how);
        // Two blanks part it from the sentence before, as in the rest of the message.
        if (how.empty())
            // TRANSLATORS: %s is the date and time of the program's last abnormal end.
            when = L"  " + fill_placeholders(tr(L"The last time was %s."), {at});
        else
            // TRANSLATORS: %1$s is the date and time of the program's last abnormal end, %2$s
            // how it ended ("killed by signal 11"), in English.
            when = L"  " + fill_placeholders(tr(L"The last time was %1$s (%2$s)."), {at, how});
    }
    engine::SystemLog::write(L"Tolvane was not started again after " + std::to_wstring(CRASH_RESTART_LIMIT) +
                                 L" abnormal ends within " + std::to_wstring(CRASH_WINDOW_SECONDS / 60) +
                                 L" minutes; the user is told now.",
                             true);
    return UserMessage{
        tr(L"Tolvane Was Not Restarted"),
        fill_placeholders(
            // TRANSLATORS: %1$d times within %2$d minutes; %3$s is the sentence "The last time
            // was ..." (or nothing); %4$s the folder of system_log.txt.
            tr(L"Tolvane ended unexpectedly %1$d times within %2$d minutes, so it was not started "
               "again after the last time.%3$s\r\n\r\nAlarms that fell due while it was not "
               "running did not ring.  It is running again now.  If this happens again, "
               "system_log.txt in %4$s may say why."),
            {std::to_wstring(CRASH_RESTART_LIMIT), std::to_wstring(CRASH_WINDOW_SECONDS / 60), when,
             context->data_directory})};
}

std::optional<UserMessage> wake_refused_at_start_notice(AppContext* context) {
    const WakeSchedule* schedule = context->wake_schedule;
    if (schedule == nullptr || !settings_wake_for_alarms(context->settings))
        return std::nullopt;
    const std::wstring told = settings_wake_refusal_told(context->settings);
    if (schedule->refused_at_start.refusal != WakeTimerRefusal::NotPermitted) {
        // Allowed now (or refused for want of a timer, which nothing run can change): a refusal
        // that comes later is a new one.
        if (schedule->refused_at_start.ok() && !told.empty()) {
            set_settings_wake_refusal_told(context->settings, L"");
            write_settings(context->file_system, context->settings);
        }
        return std::nullopt;
    }
    const std::wstring refusal = L"not permitted: " + wake_permission_fingerprint();
    if (told == refusal)
        return std::nullopt;
    set_settings_wake_refusal_told(context->settings, refusal);
    write_settings(context->file_system, context->settings);
    const std::wstring command = wake_permission_command();
    std::wstring text;
    if (command.empty()) {
        text = tr(
            // TRANSLATORS: "Waking the computer" is the title of a README section, which stays English.
            L"Wake Computer for Alarms is on, but the system does not allow Tolvane to wake the computer, so "
            "alarms will not wake it from suspend.  README, \"Waking the computer\", says how to allow it "
            "on this system.");
    } else {
        text = fill_placeholders(
            // TRANSLATORS: %s is a command to run in a terminal. Name the setting and the menu items
            // as the translated program does.
            tr(L"Wake Computer for Alarms is on, but the system does not allow Tolvane to wake the "
               "computer, so alarms will not wake it from suspend.  An update of an installation in your "
               "home folder brings a new tolvane-wake, which comes without the permission.\r\n\r\nTo "
               "allow it again, run this once in a terminal:\r\n\r\n    %s\r\n\r\nthen tick \"Wake "
               "Computer for Alarms\" in File > \"Preferences...\" (no restart needed)."),
            {command});
    }
    engine::SystemLog::write(L"Told the user how to allow waking again: " +
                                 (command.empty() ? std::wstring(L"see README") : command),
                             true);
    return UserMessage{wake_for_alarms_caption(), text};
}

std::vector<UserMessage> start_notices(AppContext* context) {
    std::vector<UserMessage> notices;
    if (auto stopped = restart_stopped_notice(context))
        notices.push_back(*stopped);
    if (auto refused = wake_refused_at_start_notice(context))
        notices.push_back(*refused);
    return notices;
}
