// An application context over a temporary data folder, with a fixed clock and screen, and a
// log file the test can read back. add_presentation() gives it the blend masks, the bitmap
// cache and a real audio player as well.
#pragma once

#include "context/app_context.h"
#include "model/alarm.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "scheduler/scheduler.h"

#include "vemo_system/audio.h"
#include "vemo_system/config.h"
#include "vemo_system/misc.h"

#include "temp_dir.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct TestContext {
    TempDir dir;
    AppContext* context = nullptr;
    LocalTime now{2026, 12, 16, 3, 7, 53, 0};
    ScreenSize screen{1920, 1080};
    uint32_t clock_ms = 1000;
    std::function<void()> release_presentation; // set by add_presentation

    TestContext() {
        AppPlatform platform;
        platform.local_time = [this] { return now; };
        platform.milliseconds = [this] { return clock_ms; };
        platform.full_screen = [this] { return screen; };
        platform.screen_size = [this] { return screen; };
        platform.calendar_seconds = [] { return 1u; };
        context = allocate_app_context(platform);
        context->current_directory = dir.path().wstring();
        context->data_directory = dir.path().wstring();
        context->file_system = engine::FileSystem::create();
        engine::SystemLog::set_filename((dir / "system_log.txt").wstring());
    }
    ~TestContext() {
        destroy_scheduler_state(context);
        destroy_alarm_list(context);
        if (release_presentation)
            release_presentation();
        release_app_storage(context);
        free_app_context(context);
        engine::SystemLog::set_filename(L"");
    }

    // Loads the blend masks from the given list file, creates the bitmap cache over the test's
    // screen and a real player (tests run it with VEMO_AUDIO_SINK=fakesink); false when any of
    // them cannot be made. Released in the program's order, before the file system.
    bool add_presentation(const std::wstring& masks_path) {
        context->masks = load_masks(masks_path, context->file_system);
        context->bitmap_cache = create_bitmap_cache([this] { return screen; });
        context->audio_player = engine::WMAudioPlayer::create();
        release_presentation = [this] {
            release_masks(context->masks);
            destroy_bitmap_cache(context->bitmap_cache);
            engine::WMAudioPlayer::release(context->audio_player);
        };
        return context->masks != nullptr && context->bitmap_cache != nullptr &&
               context->audio_player != nullptr;
    }

    // The run queue and fired log, for tests that drive the scheduler or ask alarms_busy.
    void create_scheduler() { create_scheduler_state(context); }

    // The log's messages without their time stamps.
    std::vector<std::string> log_messages() const {
        std::vector<std::string> messages;
        std::istringstream in(read_text_file(dir / "system_log.txt"));
        for (std::string line; std::getline(in, line);)
            messages.push_back(line.size() > 21 ? line.substr(21) : line);
        return messages;
    }
};
