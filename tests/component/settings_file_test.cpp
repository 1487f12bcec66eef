/*
 * Exercises the settings file layer end to end against a real temporary directory: each test
 * writes or omits settings.xml, loads it through load_settings, reads values with the settings_
 * getters and, where it matters, saves with write_settings and loads again. SettingsOnDisk owns
 * the directory, the engine file system and the loaded SettingsFile. Every load releases the
 * previous SettingsFile, so a pointer from an earlier load must not be used after the next one.
 * The checks cover how defaults follow the screen size, when a file is replaced and backed up, how
 * window placements are recorded, and how each option in the options element is read, checked,
 * logged and written back.
 */
#include "model/settings_file.h"

#include "alarm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The loader treats this file as complete: both windows carry a position and a size with a
// maximized flag. The options element holds only build_number, so check_updates, snooze_minutes,
// ring_limit_minutes, wake_for_alarms, left_for_update_minute and the alarm list are all absent,
// as in older files.
const char* complete_settings =
    "<config>\n"
    " <window><position x=\"10\" y=\"20\"/><size x=\"500\" y=\"600\" maximized=\"false\"/></window>\n"
    " <history><position x=\"30\" y=\"40\"/><size x=\"320\" y=\"410\" maximized=\"true\"/></history>\n"
    " <options build_number=\"0\"/>\n"
    "</config>\n";

// Member order matters: dir is declared before path, so path is built from an existing directory.
// The destructor releases settings before the file system it was loaded through.
struct SettingsOnDisk {
    TempDir dir;
    engine::FileSystem_t* fs = engine::FileSystem::create();
    std::filesystem::path path = dir / "settings.xml";
    SettingsFile* settings = nullptr;
    ~SettingsOnDisk() {
        release_settings(settings);
        engine::FileSystem::release(fs);
    }
    // Releases any previous SettingsFile first, so only the pointer from the latest call stays
    // valid. The screen size shapes only the defaults for a missing or incomplete file, as the
    // reread with a 1 x 1 screen in FreshDefaultsOnASmallScreen shows.
    SettingsFile* load(ScreenSize screen = {1920, 1080}) {
        release_settings(settings);
        settings = load_settings(fs, path.wstring(), screen);
        return settings;
    }
    int backup_count() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().rfind("settings.xml.bak-", 0) == 0;
        return n;
    }
};

TEST(SettingsFile, CompleteFileIsUsedAsItIsAndMissingCheckUpdatesReadsFalse) {
    SettingsOnDisk disk;
    write_text_file(disk.path, complete_settings);
    SettingsFile* s = disk.load();
    EXPECT_EQ(settings_window_x(s, SettingsWindow::Main), 10);
    EXPECT_EQ(settings_window_height(s, SettingsWindow::Main), 600);
    EXPECT_EQ(settings_window_width(s, SettingsWindow::History), 320);
    EXPECT_TRUE(settings_window_maximized(s, SettingsWindow::History));
    // The options element has no check_updates attribute, which reads as false here, whereas a
    // freshly made file turns it on.
    EXPECT_FALSE(settings_check_updates(s));
    // Loading a complete file leaves its bytes untouched and makes no backup.
    EXPECT_EQ(read_text_file(disk.path), complete_settings); // not rewritten
    EXPECT_EQ(disk.backup_count(), 0);
}

TEST(SettingsFile, FreshDefaultsOnASmallScreen) {
    SettingsOnDisk disk;
    SettingsFile* s = disk.load({1024, 520});
    const struct {
        SettingsWindow window;
        int x, y, w, h;
    } expected[] = {{SettingsWindow::Main, 192, 52, 640, 416}, {SettingsWindow::History, 128, 116, 300, 400}};
    for (const auto& e : expected) {
        EXPECT_EQ(settings_window_x(s, e.window), e.x);
        EXPECT_EQ(settings_window_y(s, e.window), e.y);
        EXPECT_EQ(settings_window_width(s, e.window), e.w);
        EXPECT_EQ(settings_window_height(s, e.window), e.h);
        EXPECT_FALSE(settings_window_maximized(s, e.window));
    }
    EXPECT_TRUE(settings_check_updates(s));
    // Written at once, and complete when read back.
    SettingsOnDisk reread;
    // A second SettingsOnDisk with its own directory reads a copy of the file just written. A 1 x
    // 1 screen would give very different defaults, so getting 192 back proves the fresh defaults
    // were saved in full at load time.
    std::filesystem::copy_file(disk.path, reread.path);
    EXPECT_EQ(settings_window_x(reread.load({1, 1}), SettingsWindow::Main), 192);
}

TEST(SettingsFile, DefaultHeightFollowsTheScreen) {
    const struct {
        int cy, height;
    } cases[] = {{1080, 540}, {675, 540}, {674, 539}, {540, 432}, {539, 431}, {450, 400}, {100, 400}};
    for (const auto& c : cases) {
        SettingsOnDisk disk;
        // The screen height is streamed after the check so a failure names its case.
        EXPECT_EQ(settings_window_height(disk.load({1280, c.cy}), SettingsWindow::Main), c.height) << c.cy;
    }
}

// The five columns want 640 pixels; a narrow desktop gets 90% of its width, never below the
// smallest size a drag allows. A 1366 x 768 screen less a 30-pixel panel holds the whole
// window, centred.
TEST(SettingsFile, DefaultWidthFitsTheScreenAndTheWindowIsCentred) {
    // Traced: 1366 x 738 gives 640 by 540, so x = (1366 - 640) / 2 = 363 and y = (738 - 540) / 2 =
    // 99. 600 x 500 gives 540 by 400, so x = 30 and y = 50. At 300 wide, 90% is 270, raised to
    // 400, and centring then puts x at -50.
    const struct {
        int cx, cy, x, y, width, height;
    } cases[] = {{1366, 738, 363, 99, 640, 540},
                 {1920, 1050, 640, 255, 640, 540},
                 {600, 500, 30, 50, 540, 400},
                 {300, 500, -50, 50, 400, 400}};
    for (const auto& c : cases) {
        SettingsOnDisk disk;
        SettingsFile* s = disk.load({c.cx, c.cy});
        EXPECT_EQ(settings_window_x(s, SettingsWindow::Main), c.x) << c.cx;
        EXPECT_EQ(settings_window_y(s, SettingsWindow::Main), c.y) << c.cx;
        EXPECT_EQ(settings_window_width(s, SettingsWindow::Main), c.width) << c.cx;
        EXPECT_EQ(settings_window_height(s, SettingsWindow::Main), c.height) << c.cx;
    }
}

// The list's sort and widths live in an element of their own: a file without it (an older
// program's) is complete and reads as nothing stored; what is stored comes back; a width that is
// not a usable number reads as 0 in its place, and the rest of the file is untouched by all this.
TEST(SettingsFile, AlarmListSortAndWidthsRoundTripAndDamagedWidthsReadAsZero) {
    SettingsOnDisk disk;
    write_text_file(disk.path, complete_settings);
    SettingsFile* s = disk.load();
    // complete_settings has no list element, so the sort column is empty, descending is false and
    // there are no widths, yet the file still counts as complete.
    AlarmListSettings list = settings_alarm_list(s);
    EXPECT_EQ(list.sort_column, L"");
    EXPECT_FALSE(list.sort_descending);
    EXPECT_TRUE(list.column_widths.empty());

    set_settings_alarm_list(s, {L"name", true, {210, 60, 130, 140, 90}});
    // write_settings must succeed before the reload, or the reread would see the old file.
    ASSERT_TRUE(write_settings(disk.fs, s));
    SettingsFile* reread = disk.load();
    list = settings_alarm_list(reread);
    EXPECT_EQ(list.sort_column, L"name");
    EXPECT_TRUE(list.sort_descending);
    EXPECT_EQ(list.column_widths, (std::vector<int32_t>{210, 60, 130, 140, 90}));
    // The window values read back unchanged, so writing the list leaves the rest of the file as it
    // was.
    EXPECT_EQ(settings_window_x(reread, SettingsWindow::Main), 10);
    EXPECT_EQ(settings_window_height(reread, SettingsWindow::Main), 600);

    std::string damaged = read_text_file(disk.path);
    // 17 is the length of the stored width list. The replacement holds a negative, a word, an
    // eight-digit number, a small value and a trailing empty field.
    damaged.replace(damaged.find("210,60,130,140,90"), 17, "210,-5,x,99999999,7,");
    // 22 is the length of sort_descending="true", swapped for a value that is neither true nor
    // false.
    damaged.replace(damaged.find("sort_descending=\"true\""), 22, "sort_descending=\"maybe\"");
    write_text_file(disk.path, damaged);
    list = settings_alarm_list(disk.load());
    EXPECT_FALSE(list.sort_descending);
    // Each comma-separated field keeps its place, including the empty one after the trailing
    // comma, which gives six entries. Only 210 survives; every other field, the 7 among them,
    // reads 0.
    EXPECT_EQ(list.column_widths, (std::vector<int32_t>{210, 0, 0, 0, 0, 0}));
    EXPECT_EQ(disk.backup_count(), 0) << "an odd list element does not make the file incomplete";
}

TEST(SettingsFile, IncompleteFileIsReplacedWholeAndKeptAsBackup) {
    SettingsOnDisk disk;
    std::string damaged = complete_settings;
    // 17 is the length of the space plus maximized="true" on the history size. Removing it leaves
    // that element without a required attribute, which makes the whole file incomplete.
    damaged.replace(damaged.find(" maximized=\"true\""), 17, "");
    write_text_file(disk.path, damaged);
    SettingsFile* s = disk.load({1024, 520});
    // On a 1024 x 520 screen, 192 is the fresh centred x, not the stored 10, so nothing from the
    // damaged file is kept. The old bytes go to one settings.xml.bak- file and settings.xml is
    // rewritten.
    EXPECT_EQ(settings_window_x(s, SettingsWindow::Main), 192); // the stored placement is gone
    EXPECT_EQ(disk.backup_count(), 1);
    EXPECT_NE(read_text_file(disk.path), damaged);
}

TEST(SettingsFile, MaximisingKeepsTheLastNormalPlacement) {
    SettingsOnDisk disk;
    SettingsFile* s = disk.load();
    // record_window_placement takes the file system and saves at once, as the reload with no
    // write_settings call shows.
    record_window_placement(disk.fs, s, SettingsWindow::Main, {WindowShowState::Normal, 5, 6, 700, 800});
    // A maximized placement stores the flag but leaves the normal rectangle 5, 6, 700, 800 in
    // place. The minimized one after it changes nothing that is read back, not even the maximized
    // flag.
    record_window_placement(disk.fs, s, SettingsWindow::Main, {WindowShowState::Maximized, 0, 0, 1920, 1080});
    record_window_placement(disk.fs, s, SettingsWindow::Main,
                            {WindowShowState::Minimized, -32000, -32000, 1, 1});
    SettingsFile* reread = disk.load();
    EXPECT_TRUE(settings_window_maximized(reread, SettingsWindow::Main));
    EXPECT_EQ(settings_window_x(reread, SettingsWindow::Main), 5);
    EXPECT_EQ(settings_window_width(reread, SettingsWindow::Main), 700);
    EXPECT_EQ(settings_window_height(reread, SettingsWindow::Main), 800);
}

TEST(SettingsFile, WindowStateDecidesWhatPlacementIsRecorded) {
    const WindowRect rect{-1, 20, 640, 480};
    const struct {
        bool shown, minimized, maximized;
        WindowShowState expected;
    } cases[] = {
        {true, false, false, WindowShowState::Normal},   {true, false, true, WindowShowState::Maximized},
        {true, true, false, WindowShowState::Minimized}, {true, true, true, WindowShowState::Minimized},
        {false, false, true, WindowShowState::Hidden},   {false, true, false, WindowShowState::Hidden},
        {false, false, false, WindowShowState::Hidden},
    };
    for (const auto& c : cases) {
        // A window that is not shown is Hidden whatever its other flags say; when shown, minimized
        // wins over maximized.
        const WindowPlacement placement = window_placement_of(c.shown, c.minimized, c.maximized, rect);
        EXPECT_EQ(placement.state, c.expected) << c.shown << c.minimized << c.maximized;
        if (c.expected == WindowShowState::Normal) {
            // -1 is not treated as an unset value; a normal window's rectangle passes through as
            // given.
            EXPECT_EQ(placement.x, -1) << "a position of -1 is kept like any other";
            EXPECT_EQ(placement.height, 480);
        }
    }
}

TEST(SettingsFile, GettersAndSettersToleratesMissingNodes) {
    // Built by hand around an empty config, so it is released by hand at the end instead of
    // through release_settings.
    SettingsFile empty;
    empty.file = engine::ConfigFile::create_empty();
    // The setters find no window or options node and create none, so the getters after them still
    // see 0 and false, and the root stays childless.
    set_settings_window_x(&empty, SettingsWindow::Main, 5);
    set_settings_check_updates(&empty, true);
    EXPECT_EQ(settings_window_x(&empty, SettingsWindow::Main), 0);
    EXPECT_FALSE(settings_check_updates(&empty));
    EXPECT_EQ(engine::ConfigNode::get_child_count(engine::ConfigFile::get_root(empty.file)), 0);
    // A null SettingsFile reads as 0 as well.
    EXPECT_EQ(settings_window_x(nullptr, SettingsWindow::History), 0);
    engine::ConfigFile::release(empty.file);
}

} // namespace

TEST(SettingsFile, TheMinuteLeftForAnUpdateSurvivesAWriteAndOlderFilesHaveNone) {
    SettingsOnDisk disk;
    write_text_file(disk.path, complete_settings);
    SettingsFile* s = disk.load();
    EXPECT_EQ(settings_left_for_update_minute(s), 0) << "a file from before the attribute";
    // The value is checked both through the getter after a reload and as the literal attribute
    // text on disk.
    set_settings_left_for_update_minute(s, 29434565);
    ASSERT_TRUE(write_settings(disk.fs, s));
    s = disk.load();
    EXPECT_EQ(settings_left_for_update_minute(s), 29434565);
    EXPECT_NE(read_text_file(disk.path).find("left_for_update_minute=\"29434565\""), std::string::npos);
}

namespace {

// complete_settings with the given attributes added to its options element.
std::string settings_with_options(const std::string& extra_attributes) {
    std::string text = complete_settings;
    const std::string options = "<options build_number=\"0\"";
    // The extra text goes right after build_number="0", inside the options start tag, so each
    // attribute argument must begin with a space.
    text.replace(text.find(options), options.size(), options + extra_attributes);
    return text;
}

} // namespace

TEST(SettingsFile, SnoozeLengthReadsTheStoredMinutesOrTheDefaultAndIsWrittenBack) {
    // Valid lengths run from 1 to 30 and are written back with their own text, blanks included.
    // Any other value reads as the default, logs a message naming snooze_minutes and is saved as
    // 10; a missing attribute reads the default without a log. 4294967306 is 2^32 + 10, so a
    // 32-bit wrap would land on 10, which is also the default; only the logged flag shows the
    // value was refused.
    const struct {
        const char* what;
        const char* attribute; // null: the file has no snooze_minutes, as files before it
        int32_t minutes;
        bool logged;
        const char* written; // the attribute's text after a save
    } cases[] = {
        {"older file without it", nullptr, SNOOZE_MINUTES_DEFAULT, false, "10"},
        {"shortest", " snooze_minutes=\"1\"", 1, false, "1"},
        {"longest", " snooze_minutes=\"30\"", 30, false, "30"},
        {"in between", " snooze_minutes=\"17\"", 17, false, "17"},
        {"blanks around the number", " snooze_minutes=\" 12 \"", 12, false, " 12 "}, // kept as written
        {"zero", " snooze_minutes=\"0\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"one past the longest", " snooze_minutes=\"31\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"negative", " snooze_minutes=\"-5\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"empty", " snooze_minutes=\"\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"words", " snooze_minutes=\"ten\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"a fraction", " snooze_minutes=\"7.5\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
        {"beyond 32 bits", " snooze_minutes=\"4294967306\"", SNOOZE_MINUTES_DEFAULT, true, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext logged; // a log file of the case's own
        SettingsOnDisk disk;
        const std::string text = settings_with_options(c.attribute != nullptr ? c.attribute : "");
        write_text_file(disk.path, text);
        SettingsFile* s = disk.load();
        EXPECT_EQ(settings_snooze_minutes(s), c.minutes);
        EXPECT_EQ(read_text_file(disk.path), text) << "loading alone changes nothing on disk";
        EXPECT_EQ(disk.backup_count(), 0) << "the rest of the file is good and stays in use";
        EXPECT_EQ(settings_window_x(s, SettingsWindow::Main), 10);
        // Any message containing the attribute name counts, so the check does not depend on the
        // wording.
        bool mentioned = false;
        for (const std::string& message : logged.log_messages())
            mentioned = mentioned || message.find("snooze_minutes") != std::string::npos;
        EXPECT_EQ(mentioned, c.logged);

        // Saving writes a refused value as 10 and a good one with its original text, and the
        // reload then gives the same minutes.
        ASSERT_TRUE(write_settings(disk.fs, s));
        EXPECT_NE(read_text_file(disk.path).find("snooze_minutes=\"" + std::string(c.written) + "\""),
                  std::string::npos);
        EXPECT_EQ(settings_snooze_minutes(disk.load()), c.minutes);
    }
}

TEST(SettingsFile, AFreshFileHasTheDefaultSnoozeLength) {
    SettingsOnDisk disk;
    EXPECT_EQ(settings_snooze_minutes(disk.load()), SNOOZE_MINUTES_DEFAULT);
    // A missing file is created at load time with snooze_minutes written as 10.
    EXPECT_NE(read_text_file(disk.path).find("snooze_minutes=\"10\""), std::string::npos);
}

TEST(SettingsFile, OnlyALengthFromOneToThirtyMinutesIsSetAndItSurvivesAWrite) {
    const struct {
        int32_t asked;
        bool accepted;
    } cases[] = {{1, true}, {30, true}, {25, true}, {0, false}, {31, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        SettingsOnDisk disk;
        SettingsFile* s = disk.load();
        // Each case starts from 5, so a refused request is told apart from the default: it returns
        // false and leaves 5 in place.
        ASSERT_TRUE(set_settings_snooze_minutes(s, 5));
        EXPECT_EQ(set_settings_snooze_minutes(s, c.asked), c.accepted);
        const int32_t expected = c.accepted ? c.asked : 5;
        EXPECT_EQ(settings_snooze_minutes(s), expected);
        ASSERT_TRUE(write_settings(disk.fs, s));
        EXPECT_EQ(settings_snooze_minutes(disk.load()), expected);
    }
    // A null file refuses the set and reads the default.
    EXPECT_FALSE(set_settings_snooze_minutes(nullptr, 5));
    EXPECT_EQ(settings_snooze_minutes(nullptr), SNOOZE_MINUTES_DEFAULT);
}

TEST(SettingsFile, RingLimitReadsTheStoredMinutesOrTheDefaultAndIsWrittenBack) {
    // Same pattern as the snooze length, with a range of 1 to 60. The damaged case has a letter O
    // in place of a zero. These cases do not check that loading leaves the file bytes alone.
    const struct {
        const char* what;
        const char* attribute; // null: the file has no ring_limit_minutes, as files before it
        int32_t minutes;
        bool logged;
        const char* written; // the attribute's text after a save
    } cases[] = {
        {"older file without it", nullptr, RING_LIMIT_MINUTES_DEFAULT, false, "10"},
        {"shortest", " ring_limit_minutes=\"1\"", 1, false, "1"},
        {"longest", " ring_limit_minutes=\"60\"", 60, false, "60"},
        {"zero", " ring_limit_minutes=\"0\"", RING_LIMIT_MINUTES_DEFAULT, true, "10"},
        {"one past the longest", " ring_limit_minutes=\"61\"", RING_LIMIT_MINUTES_DEFAULT, true, "10"},
        {"damaged", " ring_limit_minutes=\"1O\"", RING_LIMIT_MINUTES_DEFAULT, true, "10"},
        {"empty", " ring_limit_minutes=\"\"", RING_LIMIT_MINUTES_DEFAULT, true, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext logged;
        SettingsOnDisk disk;
        const std::string text = settings_with_options(c.attribute != nullptr ? c.attribute : "");
        write_text_file(disk.path, text);
        SettingsFile* s = disk.load();
        EXPECT_EQ(settings_ring_limit_minutes(s), c.minutes);
        EXPECT_EQ(disk.backup_count(), 0) << "the rest of the file is good and stays in use";
        EXPECT_EQ(settings_snooze_minutes(s), SNOOZE_MINUTES_DEFAULT) << "the snooze length is another value";
        bool mentioned = false;
        for (const std::string& message : logged.log_messages())
            mentioned = mentioned || message.find("ring_limit_minutes") != std::string::npos;
        EXPECT_EQ(mentioned, c.logged);

        ASSERT_TRUE(write_settings(disk.fs, s));
        EXPECT_NE(read_text_file(disk.path).find("ring_limit_minutes=\"" + std::string(c.written) + "\""),
                  std::string::npos);
        EXPECT_EQ(settings_ring_limit_minutes(disk.load()), c.minutes);
    }
}

TEST(SettingsFile, OnlyARingLimitFromOneToSixtyMinutesIsSetAndItSurvivesAWrite) {
    const struct {
        int32_t asked;
        bool accepted;
    } cases[] = {{1, true}, {60, true}, {45, true}, {0, false}, {61, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        SettingsOnDisk disk;
        SettingsFile* s = disk.load();
        // Starting each case from 5 after this check separates a refused request from the default.
        EXPECT_EQ(settings_ring_limit_minutes(s), RING_LIMIT_MINUTES_DEFAULT) << "a fresh file";
        ASSERT_TRUE(set_settings_ring_limit_minutes(s, 5));
        EXPECT_EQ(set_settings_ring_limit_minutes(s, c.asked), c.accepted);
        const int32_t expected = c.accepted ? c.asked : 5;
        EXPECT_EQ(settings_ring_limit_minutes(s), expected);
        ASSERT_TRUE(write_settings(disk.fs, s));
        EXPECT_EQ(settings_ring_limit_minutes(disk.load()), expected);
    }
    EXPECT_FALSE(set_settings_ring_limit_minutes(nullptr, 5));
    EXPECT_EQ(settings_ring_limit_minutes(nullptr), RING_LIMIT_MINUTES_DEFAULT);
}

TEST(SettingsFile, WakeForAlarmsReadsTrueOnlyWhenStoredSoAndIsWrittenBack) {
    // true, TRUE and 1 read as on, and false and 0 read as off, each kept as written. yes, empty,
    // 2, words and true with blanks around it read as off, are logged and are saved as false.
    // Blanks are refused here, although snooze_minutes accepts them around its number.
    const struct {
        const char* what;
        const char* attribute; // null: the file has no wake_for_alarms, as files before it
        bool on;
        bool logged;
        const char* written; // the attribute's text after a save
    } cases[] = {
        {"older file without it", nullptr, false, false, "false"},
        {"on", " wake_for_alarms=\"true\"", true, false, "true"},
        {"off", " wake_for_alarms=\"false\"", false, false, "false"},
        {"on in capitals", " wake_for_alarms=\"TRUE\"", true, false, "TRUE"}, // kept as written
        {"one", " wake_for_alarms=\"1\"", true, false, "1"},
        {"zero", " wake_for_alarms=\"0\"", false, false, "0"},
        {"yes", " wake_for_alarms=\"yes\"", false, true, "false"},
        {"empty", " wake_for_alarms=\"\"", false, true, "false"},
        {"blanks around true", " wake_for_alarms=\" true \"", false, true, "false"},
        {"a number", " wake_for_alarms=\"2\"", false, true, "false"},
        {"words", " wake_for_alarms=\"on please\"", false, true, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext logged; // a log file of the case's own
        SettingsOnDisk disk;
        const std::string text = settings_with_options(c.attribute != nullptr ? c.attribute : "");
        write_text_file(disk.path, text);
        SettingsFile* s = disk.load();
        EXPECT_EQ(settings_wake_for_alarms(s), c.on);
        EXPECT_EQ(read_text_file(disk.path), text) << "loading alone changes nothing on disk";
        EXPECT_EQ(disk.backup_count(), 0) << "the rest of the file is good and stays in use";
        EXPECT_EQ(settings_window_x(s, SettingsWindow::Main), 10);
        EXPECT_EQ(settings_snooze_minutes(s), SNOOZE_MINUTES_DEFAULT) << "the other options are untouched";
        bool mentioned = false;
        for (const std::string& message : logged.log_messages())
            mentioned = mentioned || message.find("wake_for_alarms") != std::string::npos;
        EXPECT_EQ(mentioned, c.logged);

        ASSERT_TRUE(write_settings(disk.fs, s));
        EXPECT_NE(read_text_file(disk.path).find("wake_for_alarms=\"" + std::string(c.written) + "\""),
                  std::string::npos);
        EXPECT_EQ(settings_wake_for_alarms(disk.load()), c.on);
    }
}

TEST(SettingsFile, AFreshFileDoesNotWakeTheComputerAndTheSwitchSurvivesAWrite) {
    SettingsOnDisk disk;
    SettingsFile* s = disk.load();
    EXPECT_FALSE(settings_wake_for_alarms(s));
    // A fresh file stores the switch as false at once.
    EXPECT_NE(read_text_file(disk.path).find("wake_for_alarms=\"false\""), std::string::npos);
    // s is reassigned on each reload because load releases the previous SettingsFile.
    for (const bool on : {true, false, true}) {
        set_settings_wake_for_alarms(s, on);
        ASSERT_TRUE(write_settings(disk.fs, s));
        s = disk.load();
        EXPECT_EQ(settings_wake_for_alarms(s), on);
    }
    // A null file reads as off, and setting it has no effect.
    EXPECT_FALSE(settings_wake_for_alarms(nullptr));
    set_settings_wake_for_alarms(nullptr, true); // nothing to set, nothing happens
}
