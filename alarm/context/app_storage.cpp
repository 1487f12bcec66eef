// Loading and saving everything the user keeps, in the order the program relies on: settings
// first (the windows are placed from them), then the alarm list.
#include "context/app_storage.h"

#include "context/app_context.h"
#include "model/alarm_store.h"

#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <cerrno>
#include <cstring>

using namespace engine;

namespace {

// A save killed before its rename leaves its temporary file beside the real one; only one
// instance of the program runs, so none of those belongs to a save still going on.
void remove_leftovers_of_killed_saves(const std::wstring& path) {
    for (const std::wstring& leftover : Files::remove_leftover_temporary_files(path))
        SystemLog::write(L"Removed " + leftover + L", left by an interrupted save.", true);
}

} // namespace

void load_all(AppContext* context) {
    remove_leftovers_of_killed_saves(data_file_path(context, L"settings.xml"));
    remove_leftovers_of_killed_saves(data_file_path(context, L"alarms.xml"));
    remove_leftovers_of_killed_saves(data_file_path(context, L"history.xml"));
    context->settings = load_settings(context->file_system, data_file_path(context, L"settings.xml"),
                                      context->platform.full_screen());
    if (!load_alarms(context->file_system, data_file_path(context, L"alarms.xml"), context->alarms,
                     &context->pending_snoozes, &context->rung_minutes))
        SystemLog::write(L"Unable to load alarms from disk.", true);
}

namespace {

// The designed line says that a save failed; the next one says which file and why, so that a
// full disk or a read-only folder can be told from a damaged tree.
void log_failed_save(const wchar_t* what, const std::wstring& path, int reason) {
    SystemLog::write(what, true);
    const std::string why = reason != 0 ? std::strerror(reason) : "nothing to write";
    SystemLog::write(L"Could not write " + path + L": " + Files::from_utf8(why) + L".", true);
}

} // namespace

bool save_all(AppContext* context) {
    errno = 0;
    const bool settings_saved = write_settings(context->file_system, context->settings);
    if (!settings_saved)
        log_failed_save(L"Unable to save settings from disk.",
                        context->settings != nullptr ? context->settings->path
                                                     : data_file_path(context, L"settings.xml"),
                        errno);
    const bool alarms_saved = save_alarm_list(context);
    return settings_saved && alarms_saved;
}

bool save_alarm_list(AppContext* context) {
    if (context->file_system == nullptr)
        return false;
    if (context->platform.local_time) {
        const LocalTime now = context->platform.local_time();
        for (Alarm* alarm : context->alarms)
            if (alarm->once)
                alarm->days = once_alarm_days(alarm, now);
    }
    const std::wstring alarms_path = data_file_path(context, L"alarms.xml");
    errno = 0;
    const bool alarms_saved = save_alarms(context->file_system, alarms_path, context->alarms,
                                          &context->pending_snoozes, &context->rung_minutes);
    if (!alarms_saved)
        log_failed_save(L"Unable to save alarms from disk.", alarms_path, errno);
    return alarms_saved;
}
