// Loading and saving everything the user keeps, in the order the program relies on: settings
// first (the windows are placed from them), then the alarm list.
#include "context/app_storage.h"

#include "context/app_context.h"
#include "model/alarm_store.h"

#include "vemo_system/misc.h"

using namespace engine;

void load_all(AppContext* context) {
    context->settings = load_settings(context->file_system, data_file_path(context, L"settings.xml"),
                                      context->platform.full_screen());
    if (!load_alarms(context->file_system, data_file_path(context, L"alarms.xml"), context->alarms))
        SystemLog::write(L"Unable to load alarms from disk.", true);
}

bool save_all(AppContext* context) {
    const bool settings_saved = write_settings(context->file_system, context->settings);
    if (!settings_saved)
        SystemLog::write(L"Unable to save settings from disk.", true);
    const bool alarms_saved =
        save_alarms(context->file_system, data_file_path(context, L"alarms.xml"), context->alarms);
    if (!alarms_saved)
        SystemLog::write(L"Unable to save alarms from disk.", true);
    return settings_saved && alarms_saved;
}
