// The settings loader on a whole settings.xml: incomplete files are completed with defaults and
// damaged ones backed up. What it reads must save, and read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/settings_file.h"
#include "vemo_system/files.h"

namespace {

// Compares position, size and maximized state of both the main and history windows, then the two
// flags, and returns false at the first difference.
bool same_settings(const SettingsFile* a, const SettingsFile* b) {
    for (const SettingsWindow window : {SettingsWindow::Main, SettingsWindow::History}) {
        if (settings_window_x(a, window) != settings_window_x(b, window) ||
            settings_window_y(a, window) != settings_window_y(b, window) ||
            settings_window_width(a, window) != settings_window_width(b, window) ||
            settings_window_height(a, window) != settings_window_height(b, window) ||
            settings_window_maximized(a, window) != settings_window_maximized(b, window))
            return false;
    }
    return settings_check_updates(a) == settings_check_updates(b) &&
           settings_wake_for_alarms(a) == settings_wake_for_alarms(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::FileSystem_t* fs = engine::FileSystem::create();
    fuzz::clean_scratch();
    const auto file = fuzz::scratch_dir() / "settings.xml";
    fuzz::write_file(file, data, size);
    const std::wstring path = engine::Files::from_utf8(file.string());
    // The same screen size goes to both loads, so any value the loader derives from the screen
    // cannot differ between them.
    const ScreenSize screen{1920, 1080};

    SettingsFile* settings = load_settings(fs, path, screen);
    // A null result means the loader gave up on this input, so there is nothing to save or read
    // back.
    if (settings == nullptr)
        return 0;
    // No path is passed here; the reload at path below relies on this writing to the file the
    // settings came from.
    FUZZ_EXPECT(write_settings(fs, settings));
    SettingsFile* again = load_settings(fs, path, screen);
    FUZZ_EXPECT(again != nullptr);
    FUZZ_EXPECT(same_settings(settings, again));
    // Both settings objects are released on every run that gets this far.
    release_settings(again);
    release_settings(settings);
    return 0;
}
