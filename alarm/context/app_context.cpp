// Building and tearing down the application context. The window layer interleaves its own
// steps (resources, windows) between these in the program's fixed start-up order:
//   allocate -> directories and log -> [window resources] -> file system, settings, alarms
//   -> [masks, digits, audio, logs, windows, cache, editor, update check]
// and tears down in the reverse sense: alarms first, settings and file system near the end.
#include "context/app_context.h"

#include "context/app_storage.h"
#include "model/builtin_media.h"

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

namespace {

// A number that orders wall-clock readings as the clock shows them (not a count of seconds).
int64_t reading_order(const LocalTime& t) {
    return ((((int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 61 + t.second;
}

int64_t reading_order_at(int64_t seconds_since_1970) {
    return reading_order(local_time_at(seconds_since_1970));
}

} // namespace

int64_t seconds_at_local_time(const LocalTime& time) {
    tm wanted{};
    wanted.tm_year = time.year - 1900;
    wanted.tm_mon = time.month - 1;
    wanted.tm_mday = time.day;
    wanted.tm_hour = time.hour;
    wanted.tm_min = time.minute;
    wanted.tm_sec = time.second;
    wanted.tm_isdst = -1; // whichever offset is in force then
    const int64_t guess = static_cast<int64_t>(mktime(&wanted));
    const int64_t target = reading_order(time);
    // A reading shown twice: the C library may give the second showing; the first lies one
    // daylight-saving shift (an hour, half an hour in a few zones) before it.
    for (const int64_t shift : {int64_t{3600}, int64_t{1800}})
        if (reading_order_at(guess - shift) == target)
            return guess - shift;
    if (reading_order_at(guess) == target)
        return guess;
    // A reading the clock skips: the first moment it reads later, within two hours either side.
    int64_t before = guess - 7200, after = guess + 7200;
    if (reading_order_at(before) >= target || reading_order_at(after) < target)
        return guess;
    while (after - before > 1) {
        const int64_t middle = before + (after - before) / 2;
        (reading_order_at(middle) >= target ? after : before) = middle;
    }
    return after;
}

AppPlatform system_platform(std::function<ScreenSize()> full_screen,
                            std::function<ScreenSize()> screen_size) {
    AppPlatform platform;
    platform.local_time = read_local_time;
    platform.milliseconds = engine::Timers::get_system_time_milliseconds;
    platform.full_screen = std::move(full_screen);
    platform.screen_size = std::move(screen_size);
    platform.calendar_seconds = [] { return static_cast<uint32_t>(time(nullptr)); };
    platform.seconds_at_local_time = seconds_at_local_time;
    platform.open_wake_timer = open_system_wake_timer;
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
    // A picture or sound file that has gone shows in the list from the start, not only at the
    // alarm's minute. Opening each file is cheap; nothing is decoded here.
    for (Alarm* alarm : context->alarms)
        check_alarm_files(alarm);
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
