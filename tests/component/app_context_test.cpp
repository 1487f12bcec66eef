/*
 * Runs the program's start-up directory steps against temporary folders and checks where its data
 * ends up. When XDG_CONFIG_HOME can hold a folder, the data goes in a subfolder of it; otherwise
 * it goes in the working directory. StartupRun sets the working directory before the context is
 * allocated, since the context records it. Its destructor tears the steps down and detaches the
 * log file, so the next test starts without an open log.
 */
#include "context/app_context.h"

#include "temp_dir.h"

#include "vemo_system/misc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Runs the start-up directory steps with the given environment and working directory.
struct StartupRun {
    AppContext* context = nullptr;
    StartupRun(const std::filesystem::path& working_dir) {
        // The working directory is changed first because the context stores it; test 45 expects it
        // to be the temporary folder.
        std::filesystem::current_path(working_dir);
        AppPlatform platform = system_platform(
            [] {
                return ScreenSize{800, 600};
            },
            [] {
                return ScreenSize{800, 600};
            });
        context = allocate_app_context(platform);
        locate_data_directory(context);
        open_app_storage(context);
    }
    ~StartupRun() {
        destroy_alarm_list(context);
        release_app_storage(context);
        free_app_context(context);
        // An empty filename detaches the log, so later tests do not write into a folder TempDir is
        // about to delete.
        engine::SystemLog::set_filename(L"");
    }
};

TEST(AppContext, DataLivesInThePerUserFolder) {
    TempDir config, work;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    StartupRun run(work.path());
    EXPECT_EQ(run.context->data_directory, (config / "Tolvane").wstring());
    EXPECT_EQ(run.context->current_directory, work.path().wstring());
    EXPECT_TRUE(std::filesystem::exists(config / "Tolvane" / "settings.xml"));
    EXPECT_TRUE(std::filesystem::exists(config / "Tolvane" / "system_log.txt")); // alarms.xml was missing
    EXPECT_FALSE(std::filesystem::exists(work / "settings.xml"));
}

TEST(AppContext, DataFallsBackToTheWorkingDirectory) {
    TempDir blocked, work;
    // Both variables point at a regular file, so no folder can be made under either, and the steps
    // fall back to the working directory.
    write_text_file(blocked / "a-file", "not a folder");
    setenv("XDG_CONFIG_HOME", (blocked / "a-file").c_str(), 1);
    setenv("HOME", (blocked / "a-file").c_str(), 1);
    StartupRun run(work.path());
    EXPECT_EQ(run.context->data_directory, work.path().wstring());
    EXPECT_TRUE(std::filesystem::exists(work / "settings.xml"));
    EXPECT_TRUE(std::filesystem::exists(work / "system_log.txt"));
}

} // namespace
