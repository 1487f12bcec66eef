// An application context over a temporary data folder, with a fixed clock and screen, and a
// log file the test can read back.
#pragma once

#include "core/app_context.h"
#include "model/alarm.h"

#include "vemo_system/config.h"
#include "vemo_system/misc.h"

#include "temp_dir.h"

#include <sstream>
#include <vector>

struct TestContext {
    TempDir dir;
    AppContext* context = nullptr;
    LocalTime now{2026, 12, 16, 3, 7, 53, 0};
    ScreenSize screen{1920, 1080};
    uint32_t clock_ms = 1000;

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
        destroy_alarm_list(context);
        release_app_storage(context);
        free_app_context(context);
        engine::SystemLog::set_filename(L"");
    }

    // The log's messages without their time stamps.
    std::vector<std::string> log_messages() const {
        std::vector<std::string> messages;
        std::istringstream in(read_text_file(dir / "system_log.txt"));
        for (std::string line; std::getline(in, line);)
            messages.push_back(line.size() > 21 ? line.substr(21) : line);
        return messages;
    }
};
