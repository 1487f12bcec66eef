/*
 * Tests of loading and saving the alarm store. Each test builds a TestContext with its own folder,
 * writes or builds an alarms.xml, and checks four things: the loaded list, the log lines, any
 * ".bak-" backups beside the file, and the text written back. Snooze moments and last-rung minutes
 * are kept beside the list, not in it, as maps keyed by alarm id. They are passed to load_alarms
 * and save_alarms as optional trailing pointers. One test forks children that run the real save
 * and kills them at random moments, then checks that the file always loads as one whole list.
 */
#include "model/alarm_store.h"

#include "context/app_storage.h"

#include "alarm_fixture.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds one alarm element holding the twelve attributes in a fixed order, leaving out the one
// whose key equals omit. With the default empty omit no key matches, so all twelve are written.
// For example, alarm_xml("second", "days") writes no days attribute, and the first test expects
// the load to skip that alarm. The nested effect always holds the same visual and audio parts.
std::string alarm_xml(const std::string& name, const std::string& omit = "") {
    std::string values;
    const std::pair<const char*, std::string> all[] = {
        {"version", "1"},    {"name", name},      {"desc", "d"},    {"type", "clock"},
        {"h_start", "7"},    {"m_start", "30"},   {"s_start", "0"}, {"h_duration", "0"},
        {"m_duration", "0"}, {"s_duration", "0"}, {"days", "62"},   {"active", "true"}};
    // Each pair becomes ` key="value"`, so the text starts with a space and follows "<alarm"
    // directly.
    for (const auto& [key, value] : all)
        if (omit != key)
            values += std::string(" ") + key + "=\"" + value + "\"";
    return "  <alarm" + values +
           ">\n    <effect>\n"
           "      <visual version=\"1\" image=\"/pics/a.png\" mask=\"\" fade_in=\"1\" display=\"2\" "
           "fade_out=\"3\"/>\n"
           "      <audio version=\"1\" media=\"\" fade_in=\"0\" fade_out=\"0\" start=\"0\" duration=\"0\"/>\n"
           "    </effect>\n  </alarm>\n";
}

// Finds backups by name: files in the same folder whose names begin with the file's name plus
// ".bak-". Calling rfind with position 0 matches only at the start, so "alarms.xml.bak-1" counts
// and "x-alarms.xml.bak-1" does not. The order is the directory iterator's, so callers rely only
// on the count or on a single entry.
std::vector<fs::path> backups_of(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// The store as the program uses it: alarms.xml in the context's data directory.
bool load_store(TestContext& t) {
    // Returns what load_alarms returns; for a missing file that is false (see
    // MissingFileIsNotAnError). It passes no snooze or rung map, so those attributes are not
    // collected.
    return load_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"), t.context->alarms);
}

// Passes no snooze or rung map, so a save through here writes no snoozed_until or last_rung
// attribute.
bool save_store(TestContext& t) {
    return save_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"), t.context->alarms);
}

// Keeps list order, which the tests compare with the order of the alarm elements in the file.
std::vector<std::wstring> names_of(const AppContext* context) {
    std::vector<std::wstring> names;
    for (const Alarm* alarm : context->alarms)
        names.push_back(alarm->name);
    return names;
}

// The second of three alarms has no days attribute. Loading keeps the other two in order, logs the
// skip once, and copies the untouched original text into exactly one backup, whose file name some
// log line must mention.
TEST(AlarmStore, BadAlarmIsSkippedLoggedAndTheOriginalKeptAsBackup) {
    TestContext t;
    const std::string original = "<?xml version=\"1.0\"?>\n<alarms>\n" + alarm_xml("first") +
                                 alarm_xml("second", "days") + alarm_xml("third") + "</alarms>\n";
    write_text_file(t.dir / "alarms.xml", original);

    ASSERT_TRUE(load_store(t));
    EXPECT_EQ(names_of(t.context), (std::vector<std::wstring>{L"first", L"third"}));
    const auto log = t.log_messages();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Skipping invalid alarm (unable to create type.)"), 1);

    const auto backups = backups_of(t.dir / "alarms.xml");
    ASSERT_EQ(backups.size(), 1u);
    // The backup is the file as read, byte for byte, not a save of the list that survived.
    EXPECT_EQ(read_text_file(backups[0]), original);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(backups[0].filename().string()) != std::string::npos;
    }));

    // The next save rewrites the file from the list; the backup still holds the skipped alarm.
    ASSERT_TRUE(save_store(t));
    EXPECT_EQ(read_text_file(backups[0]), original);
    EXPECT_EQ(read_text_file(t.dir / "alarms.xml").find("second"), std::string::npos);
}

// Two more rejections, each with its own log text: an alarm with no type attribute, and one whose
// type differs only in case. The second shows that type names are matched with case.
TEST(AlarmStore, SkipRulesLogTheirOwnTexts) {
    TestContext t;
    std::string no_type = alarm_xml("a", "type");
    std::string bad_type = alarm_xml("b");
    // Replaces the seven characters of the quoted "clock" with "Clock", keeping the quotes in
    // place.
    bad_type.replace(bad_type.find("\"clock\""), 7, "\"Clock\"");
    write_text_file(t.dir / "alarms.xml", "<alarms>\n" + no_type + bad_type + alarm_xml("ok") + "</alarms>");
    ASSERT_TRUE(load_store(t));
    EXPECT_EQ(names_of(t.context), std::vector<std::wstring>{L"ok"});
    // Log lines come in file order, so the alarm without a type is reported first.
    EXPECT_EQ(t.log_messages()[0], "Skipping invalid alarm (missing name or type.)");
    EXPECT_EQ(t.log_messages()[1], "Skipping invalid alarm (invalid type.)");
}

// The root element's name is not checked. Ids come from a counter that reset_alarm_ids_for_testing
// sets back, so the first loaded alarm gets 1 and the next gets 2.
TEST(AlarmStore, RootNameIsNotCheckedAndIdsStartAtOneInFileOrder) {
    TestContext t;
    write_text_file(t.dir / "alarms.xml", "<something>\n" + alarm_xml("x") + alarm_xml("y") + "</something>");
    reset_alarm_ids_for_testing(); // as after a restart
    ASSERT_TRUE(load_store(t));
    ASSERT_EQ(t.context->alarms.size(), 2u);
    EXPECT_EQ(t.context->alarms[0]->id, 1);
    EXPECT_EQ(t.context->alarms[1]->id, 2);
    // find_alarm looks alarms up by id and returns nullptr for an id that no alarm in the list
    // has.
    EXPECT_EQ(find_alarm(t.context->alarms, 2), t.context->alarms[1]);
    EXPECT_EQ(find_alarm(t.context->alarms, 3), nullptr);
    EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty()); // nothing was lost, nothing to keep
}

// Names with non-ASCII letters and a symbol must come back unchanged and in the same order after a
// save and a load.
TEST(AlarmStore, SavedListLoadsBackInOrder) {
    TestContext t;
    for (const wchar_t* name : {L"Réveil ☀", L"Tee", L"Zähne putzen"}) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->name = name;
        t.context->alarms.push_back(alarm);
    }
    ASSERT_TRUE(save_store(t));
    const auto saved = names_of(t.context);
    // Frees the list first, so the names compared after the load come only from the file.
    destroy_alarm_list(t.context);
    ASSERT_TRUE(load_store(t));
    EXPECT_EQ(names_of(t.context), saved);
}

// An empty list still writes a file. Reading it back with the engine's XML config parser shows a
// root named "alarms" with no children.
TEST(AlarmStore, EmptyListSavesAnAlarmsRootWithNoChildren) {
    TestContext t;
    ASSERT_TRUE(save_store(t));
    engine::ConfigFile_t* file =
        engine::ConfigFile::load_xml(t.context->file_system, (t.dir / "alarms.xml").wstring());
    ASSERT_NE(file, nullptr);
    engine::ConfigNode_t* root = engine::ConfigFile::get_root(file);
    EXPECT_EQ(engine::ConfigNode::get_name(root), L"alarms");
    EXPECT_EQ(engine::ConfigNode::get_child_count(root), 0);
    // The file is loaded directly rather than into the context, so the test releases it itself.
    engine::ConfigFile::release(file);
}

// The file is cut off mid-attribute. load_all logs the failure, leaves the list empty, and keeps
// the unreadable text in one backup, so a later save over alarms.xml does not lose it.
TEST(AlarmStore, UnreadableFileGivesAnEmptyListAndIsKept) {
    TestContext t;
    write_text_file(t.dir / "alarms.xml", "<alarms><alarm name=\"cut off");
    load_all(t.context);
    EXPECT_TRUE(t.context->alarms.empty());
    const auto log = t.log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Unable to load alarms from disk."), log.end());
    ASSERT_EQ(backups_of(t.dir / "alarms.xml").size(), 1u);
    EXPECT_EQ(read_text_file(backups_of(t.dir / "alarms.xml")[0]), "<alarms><alarm name=\"cut off");
}

// A missing file makes load_store return false, but nothing was read, so no backup is made.
TEST(AlarmStore, MissingFileIsNotAnError) {
    TestContext t;
    EXPECT_FALSE(load_store(t));
    EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty());
}

// Points both the data directory and the settings path at a folder that does not exist, so both
// writes fail. save_all returns false and logs one line per file, plus a line naming the alarms
// path and the system's reason. The old alarms.xml and the list in memory both stay as they were.
TEST(AlarmStore, FailedSaveIsReportedAndLeavesTheOldFile) {
    TestContext t;
    load_all(t.context);
    write_text_file(t.dir / "alarms.xml", "<alarms/>");
    t.context->alarms.push_back(new_alarm(AlarmType::Clock));
    t.context->data_directory = (t.dir / "missing-folder").wstring();
    t.context->settings->path = (t.dir / "missing-folder" / "settings.xml").wstring();
    EXPECT_FALSE(save_all(t.context));
    t.context->data_directory = t.dir.path().wstring();
    const auto log = t.log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Unable to save settings from disk."), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Unable to save alarms from disk."), log.end());
    // The expected line joins the full target path with the system's text for a missing directory.
    const std::string reason = "Could not write " + (t.dir / "missing-folder" / "alarms.xml").string() +
                               ": No such file or directory.";
    EXPECT_NE(std::find(log.begin(), log.end(), reason), log.end()) << "the log names the file and why";
    EXPECT_EQ(read_text_file(t.dir / "alarms.xml"), "<alarms/>");
    EXPECT_EQ(t.context->alarms.size(), 1u);
}

// The temporary files a killed save leaves beside alarms.xml and settings.xml, by name.
std::vector<std::string> leftovers_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".alarms.xml.tmp-", 0) == 0 || name.rfind(".settings.xml.tmp-", 0) == 0)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A list of 1,000 alarms whose names all carry the version's letter.
std::vector<Alarm*> alarm_version(char letter) {
    std::vector<Alarm*> alarms;
    for (int i = 0; i < 1000; ++i) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->name = std::wstring(1, static_cast<wchar_t>(letter)) + L"-" + std::to_wstring(i);
        alarm->desc = L"version " + std::wstring(1, static_cast<wchar_t>(letter)) +
                      L", a description long enough "
                      L"to make the file a few pages";
        alarm->h_start = i % 24;
        alarms.push_back(alarm);
    }
    return alarms;
}

// The version letter when the list is exactly one whole version, else '?'.
char version_of(const std::vector<Alarm*>& alarms) {
    if (alarms.size() != 1000)
        return '?';
    const wchar_t letter = alarms[0]->name[0];
    for (size_t i = 0; i < alarms.size(); ++i) {
        if (alarms[i]->name != std::wstring(1, letter) + L"-" + std::to_wstring(i) ||
            alarms[i]->h_start != int(i % 24))
            return '?';
    }
    return static_cast<char>(letter);
}

// Frees each alarm and empties the vector, so its pointers are not used again.
void destroy_all(std::vector<Alarm*>& alarms) {
    for (Alarm*& alarm : alarms)
        destroy_alarm(alarm);
    alarms.clear();
}

// The real save of a 1,000-alarm store in a child process, killed at random moments: the file
// always loads as the whole old list or the whole new one, and the next start removes the
// temporary files the killed saves left.
TEST(AlarmStore, SaveKilledAtAnyMomentLeavesTheOldOrTheNewListWhole) {
    // A killed process tests the rename, not the disk: on tmpfs the save's fsync costs nothing,
    // so a thousand kills take seconds rather than minutes.
    std::optional<ScopedEnv> on_tmpfs;
    // Switches to tmpfs only when /dev/shm exists and is writable. The ScopedEnv in the optional
    // lives until the test ends, so TMPDIR stays changed while TestContext below is built and for
    // every save.
    if (fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0)
        on_tmpfs.emplace("TMPDIR", "/dev/shm");
    TestContext t;
    const std::wstring path = data_file_path(t.context, L"alarms.xml");
    // Two distinct lists. The file starts as version A, so the first killed save tries to write B.
    std::vector<Alarm*> versions[2] = {alarm_version('A'), alarm_version('B')};
    ASSERT_TRUE(save_alarms(t.context->file_system, path, versions[0]));

    // The window to kill in: one whole fork, save and exit, so kills fall before, during and
    // after the save's rename.
    const auto save_in_child = [&](const std::vector<Alarm*>& alarms) {
        // The child saves and leaves through _exit, which skips atexit handlers and static
        // destructors in its copy of the test process. Its exit code is 0 only if save_alarms
        // returned true.
        const pid_t child = fork();
        if (child == 0)
            _exit(save_alarms(t.context->file_system, path, alarms) ? 0 : 1);
        return child;
    };
    // One save that is not killed is timed, to size the range the kill delays are drawn from. It
    // must exit with 0, or the rounds below would mean nothing.
    const auto started = std::chrono::steady_clock::now();
    const pid_t timed = save_in_child(versions[0]);
    ASSERT_GT(timed, 0);
    int status = 0;
    ASSERT_EQ(waitpid(timed, &status, 0), timed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto window =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    // A fixed seed makes the delays the same on every run, so a failing round can be repeated.
    std::mt19937 random(15);
    // Delays run from 0 to the whole measured window, in microseconds, so kills land before,
    // during and after the save's rename.
    std::uniform_int_distribution<long> delay(0, window.count());
    char on_disk = 'A';
    int old_kept = 0, new_kept = 0;
    // A thousand kills; the sanitizer build, where each costs several times more, makes fewer.
    const char* rounds_setting = std::getenv("TOLVANE_SAVE_KILLS");
    // TOLVANE_SAVE_KILLS overrides the count. atoi gives 0 for text that is not a number, and the
    // next assert rejects 0.
    const int rounds = rounds_setting != nullptr ? std::atoi(rounds_setting) : 1000;
    ASSERT_GT(rounds, 0);
    for (int kill_number = 0; kill_number < rounds; ++kill_number) {
        // Each round tries to replace whatever version is on disk with the other one.
        const char next = on_disk == 'A' ? 'B' : 'A';
        const pid_t child = save_in_child(versions[next - 'A']);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        // SIGKILL cannot be caught, so the child gets no chance to finish its work or clean up. If
        // it has already exited, waitpid still reaps it.
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);

        std::vector<Alarm*> loaded;
        // The file must load after every kill; a failed load here would mean a partly written file
        // took the old one's place.
        ASSERT_TRUE(load_alarms(t.context->file_system, path, loaded)) << "after kill " << kill_number;
        const char found = version_of(loaded);
        destroy_all(loaded);
        // Either version is accepted. The one found counts as the old list for the next round, and
        // the counters record how often the save got through before the kill.
        ASSERT_TRUE(found == on_disk || found == next) << "after kill " << kill_number << ": " << found;
        (found == on_disk ? old_kept : new_kept) += 1;
        on_disk = found;
    }
    std::cout << "kills: old list kept " << old_kept << ", new list complete " << new_kept
              << ", temporary files left " << leftovers_in(t.dir.path()).size() << "\n";
    EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty()); // never a damaged file to keep

    // load_all stands for the next start of the program. It must remove the temporary files the
    // killed saves left, and it must load the last whole version.
    load_all(t.context);
    EXPECT_TRUE(leftovers_in(t.dir.path()).empty());
    EXPECT_EQ(version_of(t.context->alarms), on_disk);
    destroy_all(versions[0]);
    destroy_all(versions[1]);
}

// Only names a save makes are removed at start, each logged; the real files and look-alikes stay.
TEST(AlarmStore, StartRemovesOnlyTheTemporaryFilesOfKilledSaves) {
    TestContext t;
    write_text_file(t.dir / "alarms.xml", "<alarms/>");
    const std::vector<std::string> leftovers = {".alarms.xml.tmp-a1B2c3", ".settings.xml.tmp-ZZZZZZ"};
    const std::vector<std::string> kept = {"alarms.xml",
                                           ".alarms.xml.tmp-abc",
                                           ".alarms.xml.tmp-abcdefg",
                                           ".alarms.xml.tmp-ab_def",
                                           ".other.xml.tmp-abcdef",
                                           "alarms.xml.tmp-abcdef"};
    for (const std::string& name : leftovers)
        write_text_file(t.dir / name, "<alarms><alarm");
    for (const std::string& name : kept)
        if (name != "alarms.xml")
            write_text_file(t.dir / name, "x");
    // A directory whose name fits the pattern, a six-letter suffix, must still stay; only files
    // are removed.
    fs::create_directory(t.dir / ".alarms.xml.tmp-folder");

    load_all(t.context);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(t.dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(t.dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(t.dir / ".alarms.xml.tmp-folder"));
    const auto log = t.log_messages();
    for (const std::string& name : leftovers) {
        // Each removal is logged with the full path, so the user can see what was deleted.
        const std::string message = "Removed " + (t.dir / name).string() + ", left by an interrupted save.";
        EXPECT_NE(std::find(log.begin(), log.end(), message), log.end()) << message;
    }
}

} // namespace

namespace {

// alarm_xml with a snoozed_until attribute, or without one when the text is null.
std::string snoozed_alarm_xml(const std::string& name, const char* snoozed_until) {
    // Inserts before the first " version=", which belongs to the alarm element itself, so the new
    // attribute comes right after "<alarm" and not inside the effect children.
    std::string xml = alarm_xml(name);
    if (snoozed_until != nullptr)
        xml.insert(xml.find(" version="), std::string(" snoozed_until=\"") + snoozed_until + "\"");
    return xml;
}

} // namespace

// Each case writes a plain alarm and one carrying the given snoozed_until text. Both alarms always
// load, and no backup is made. A moment is read only from "YYYY-MM-DD hh:mm:ss" with two-digit
// fields, naming a real date and time not before 1970. Any other text present drops only the
// snooze, with one log line; a missing attribute is silent.
TEST(AlarmStore, ASnoozeMomentIsReadWithItsAlarmAndADamagedOneIsDroppedKeepingTheAlarm) {
    const struct {
        const char* what;
        const char* snoozed_until; // null: no attribute, as in files from before it
        bool read;
        LocalTime moment; // when read
    } cases[] = {
        {"no attribute", nullptr, false, {}},
        {"a moment", "2026-12-14 07:40:21", true, {2026, 12, 14, 0, 7, 40, 21}},
        {"a leap day", "2028-02-29 23:59:59", true, {2028, 2, 29, 0, 23, 59, 59}},
        {"empty", "", false, {}},
        {"words", "soon", false, {}},
        {"no seconds", "2026-12-14 07:40", false, {}},
        {"one-digit hour", "2026-12-14 7:40:21", false, {}},
        {"signed field", "2026-12-14 +7:40:21", false, {}},
        {"month 13", "2026-13-14 07:40:21", false, {}},
        {"29 February of a common year", "2026-02-29 07:40:21", false, {}},
        {"hour 24", "2026-12-14 24:00:00", false, {}},
        {"second 60", "2026-12-14 07:40:60", false, {}},
        {"T between date and time", "2026-12-14T07:40:21", false, {}},
        {"before 1970", "1969-12-31 23:59:59", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh context for each case, so backups and log lines from one case cannot reach the
        // next.
        TestContext t;
        write_text_file(t.dir / "alarms.xml", "<alarms>\n" + alarm_xml("plain") +
                                                  snoozed_alarm_xml("snoozed", c.snoozed_until) +
                                                  "</alarms>");
        SnoozeMoments snoozes;
        ASSERT_TRUE(load_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"),
                                t.context->alarms, &snoozes));
        ASSERT_EQ(names_of(t.context), (std::vector<std::wstring>{L"plain", L"snoozed"}))
            << "no alarm is lost";
        EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty());
        // A case counts as damaged when the attribute was present but not read; only then is
        // exactly one drop logged.
        const bool damaged = c.snoozed_until != nullptr && !c.read;
        const auto messages = t.log_messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) {
                                    return m.find("Dropped the snooze of alarm \"snoozed\"") !=
                                           std::string::npos;
                                }),
                  damaged ? 1 : 0);
        if (!c.read) {
            EXPECT_TRUE(snoozes.empty());
            continue;
        }
        ASSERT_EQ(snoozes.size(), 1u);
        // The key is the id of the second loaded alarm, the one that carried the attribute.
        EXPECT_EQ(snoozes.begin()->first, t.context->alarms[1]->id);
        const LocalTime& read = snoozes.begin()->second;
        // Compares the date and time fields only; the fourth field, 0 in every case, is left out.
        EXPECT_EQ(
            std::vector<int32_t>({read.year, read.month, read.day, read.hour, read.minute, read.second}),
            std::vector<int32_t>({c.moment.year, c.moment.month, c.moment.day, c.moment.hour, c.moment.minute,
                                  c.moment.second}));
    }
}

// A snooze moment for the middle of three alarms is written on that alarm only. It comes back in
// the loaded map under a key that finds the alarm named "snoozed".
TEST(AlarmStore, OnlyTheSnoozedAlarmCarriesItsMomentAndItLoadsBackWithIt) {
    TestContext t;
    for (const wchar_t* name : {L"first", L"snoozed", L"third"}) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->name = name;
        t.context->alarms.push_back(alarm);
    }
    // The fourth field (5) does not show in the written text, which holds only the date and the
    // time.
    const SnoozeMoments saved{{t.context->alarms[1]->id, LocalTime{2026, 1, 2, 5, 3, 4, 5}}};
    ASSERT_TRUE(save_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"),
                            t.context->alarms, &saved));
    const std::string text = read_text_file(t.dir / "alarms.xml");
    const size_t attribute = text.find("snoozed_until=\"2026-01-02 03:04:05\"");
    ASSERT_NE(attribute, std::string::npos);
    // Searching again from just past the first match shows that no other alarm has the attribute.
    EXPECT_EQ(text.find("snoozed_until", attribute + 1), std::string::npos) << "one alarm is snoozed";
    EXPECT_LT(text.find("name=\"first\""), attribute);
    EXPECT_GT(text.find("name=\"third\""), attribute);

    destroy_alarm_list(t.context);
    SnoozeMoments loaded;
    ASSERT_TRUE(load_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"),
                            t.context->alarms, &loaded));
    ASSERT_EQ(loaded.size(), 1u);
    // The key read back is looked up in the newly loaded list, which ties the moment to the alarm
    // named "snoozed".
    const Alarm* snoozed = find_alarm(t.context->alarms, loaded.begin()->first);
    ASSERT_NE(snoozed, nullptr);
    EXPECT_EQ(snoozed->name, L"snoozed");
    EXPECT_EQ(snooze_moment_text(loaded.begin()->second), L"2026-01-02 03:04:05");

    // Saved without snoozes (nothing pending), the attribute is gone again.
    ASSERT_TRUE(save_store(t));
    EXPECT_EQ(read_text_file(t.dir / "alarms.xml").find("snoozed_until"), std::string::npos);
}

namespace {

// Works like the snooze test, for last_rung: a minute written "YYYY-MM-DD hh:mm" with two-digit
// fields. An accepted value goes into RungMinutes under the alarm's id, formats back to the same
// text, and is saved again on that alarm only. Seconds, a time alone, a one-digit hour, minute 60,
// 30 February or empty text drop the value with one log line.
TEST(AlarmStore, TheMinuteLastRungIsReadWithItsAlarmAndADamagedOneIsDroppedKeepingTheAlarm) {
    const struct {
        const char* what;
        const char* last_rung; // null: no attribute, as in files from before it
        const char* read;      // the minute read, as written back; null when none is
    } cases[] = {
        {"no attribute", nullptr, nullptr},
        {"a minute", "2026-12-17 07:30", "2026-12-17 07:30"},
        {"midnight of a leap day", "2028-02-29 00:00", "2028-02-29 00:00"},
        {"with seconds", "2026-12-17 07:30:00", nullptr},
        {"a time alone", "07:30", nullptr},
        {"one-digit hour", "2026-12-17 7:30", nullptr},
        {"minute 60", "2026-12-17 07:60", nullptr},
        {"30 February", "2026-02-30 07:30", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext t;
        std::string rung = alarm_xml("rung");
        if (c.last_rung != nullptr)
            rung.insert(rung.find(" version="), std::string(" last_rung=\"") + c.last_rung + "\"");
        write_text_file(t.dir / "alarms.xml", "<alarms>\n" + alarm_xml("plain") + rung + "</alarms>");
        RungMinutes minutes;
        // Passes nullptr for the snooze map, so only rung minutes are collected.
        ASSERT_TRUE(load_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"),
                                t.context->alarms, nullptr, &minutes));
        ASSERT_EQ(names_of(t.context), (std::vector<std::wstring>{L"plain", L"rung"})) << "no alarm is lost";
        EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty());
        const auto messages = t.log_messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) {
                                    return m.find("Dropped the last ring of alarm \"rung\"") !=
                                           std::string::npos;
                                }),
                  c.last_rung != nullptr && c.read == nullptr ? 1 : 0);
        if (c.read == nullptr) {
            EXPECT_TRUE(minutes.empty());
            continue;
        }
        ASSERT_EQ(minutes.size(), 1u);
        EXPECT_EQ(minutes.begin()->first, t.context->alarms[1]->id);
        // rung_minute_text must give back exactly the text that was read, so reading and writing
        // are inverses for every accepted case.
        EXPECT_EQ(rung_minute_text(minutes.begin()->second), engine::Files::from_utf8(c.read));

        // Saved with it, it is there again on the same alarm and no other.
        ASSERT_TRUE(save_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"),
                                t.context->alarms, nullptr, &minutes));
        const std::string text = read_text_file(t.dir / "alarms.xml");
        const size_t attribute = text.find(std::string("last_rung=\"") + c.read + "\"");
        ASSERT_NE(attribute, std::string::npos);
        EXPECT_EQ(text.find("last_rung", attribute + 1), std::string::npos);
        // The attribute comes after the plain alarm's name, which places it on the second alarm.
        EXPECT_GT(attribute, text.find("name=\"plain\""));
    }
}

} // namespace
