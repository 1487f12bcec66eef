// The one record that owns everything the alarm program holds while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/alarm.h"
#include "model/settings_file.h"

#include "vemo_system/files.h"

// Fonts, brushes and icons of the window layer; defined and owned there.
struct UiResources;

// What the context needs from the machine, replaceable in tests.
struct AppPlatform {
    std::function<LocalTime()> local_time;      // the local wall clock
    std::function<ScreenSize()> full_screen;    // the area a maximised window gets
    std::function<uint32_t()> calendar_seconds; // seconds since 1970, for the random seed
};

struct AppContext {
    AppPlatform platform;
    engine::FileSystem_t* file_system = nullptr; // owned
    SettingsFile* settings = nullptr;            // owned
    std::vector<Alarm*> alarms;                  // owned; list order is file and display order
    std::wstring current_directory;
    std::wstring data_directory;
    UiResources* ui = nullptr; // owned by the window layer
};

// The platform of a real run: localtime_r, the given screen provider, time().
AppPlatform system_platform(std::function<ScreenSize()> full_screen);
LocalTime read_local_time();

// Start-up, in order: seed the random numbers and allocate the context; find the current and
// data directories (the current one when the per-user folder cannot be had) and point the log
// there; then (after the window layer's resources) create the file system and load settings and
// alarms. None of these fail start-up.
AppContext* allocate_app_context(const AppPlatform& platform);
void locate_data_directory(AppContext* context);
void open_app_storage(AppContext* context);

// Shut-down steps, in the order the window layer calls them around its own.
void destroy_alarm_list(AppContext* context);
void release_app_storage(AppContext* context);
void free_app_context(AppContext*& context);

std::wstring data_file_path(const AppContext* context, const std::wstring& file_name);
