// Building and tearing down the application context. The window layer interleaves its own
// steps (resources, windows) between these in the program's fixed start-up order:
//   allocate -> directories and log -> [window resources] -> file system, settings, alarms
//   -> [masks, digits, audio, logs, windows, cache, editor, update check]
// and tears down in the reverse sense: alarms first, settings and file system near the end.
#include "context/app_context.h"

#include "context/app_storage.h"

#include "vemo_system/misc.h"

#include <ctime>

LocalTime read_local_time() {
    // Not time(): it reads a coarse clock that can still show the last second for a few
    // milliseconds after a timer on the precise clock woke the scheduler for the next one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return local_time_at(now.tv_sec);
}

LocalTime local_time_at(int64_t seconds_since_1970) {
    const auto moment = static_cast<time_t>(seconds_since_1970);
    tm local{};
    localtime_r(&moment, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.day_of_week = local.tm_wday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

AppPlatform system_platform(std::function<ScreenSize()> full_screen,
                            std::function<ScreenSize()> screen_size) {
    AppPlatform platform;
    platform.local_time = read_local_time;
    platform.milliseconds = engine::Timers::get_system_time_milliseconds;
    platform.full_screen = std::move(full_screen);
    platform.screen_size = std::move(screen_size);
    platform.calendar_seconds = [] { return static_cast<uint32_t>(time(nullptr)); };
    return platform;
}

AppContext* allocate_app_context(const AppPlatform& platform) {
    engine::Numeric::seed_random(platform.calendar_seconds());
    auto* context = new AppContext;
    context->platform = platform;
    return context;
}

void locate_data_directory(AppContext* context) {
    context->current_directory = engine::Files::get_current_directory();
    if (!engine::Files::get_application_directory(L"Tolvane", context->data_directory, true))
        context->data_directory = context->current_directory;
    engine::SystemLog::set_filename(data_file_path(context, L"system_log.txt"));
}

void open_app_storage(AppContext* context) {
    context->file_system = engine::FileSystem::create();
    load_all(context);
}

void destroy_alarm_list(AppContext* context) {
    for (Alarm*& alarm : context->alarms)
        destroy_alarm(alarm);
    context->alarms.clear();
}

void release_app_storage(AppContext* context) {
    release_settings(context->settings);
    engine::FileSystem::release(context->file_system);
}

void free_app_context(AppContext*& context) {
    delete context;
    context = nullptr;
}

std::wstring data_file_path(const AppContext* context, const std::wstring& file_name) {
    return engine::Files::make_valid_path(context->data_directory, file_name);
}

engine::WMAudioPlayer_t* shared_audio_player(AppContext* context) {
    if (context->audio_player == nullptr)
        context->audio_player = engine::WMAudioPlayer::create();
    return context->audio_player;
}
