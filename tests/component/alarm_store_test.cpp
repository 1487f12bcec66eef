#include "model/alarm_store.h"

#include "context/app_storage.h"

#include "alarm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string alarm_xml(const std::string& name, const std::string& omit = "") {
    std::string values;
    const std::pair<const char*, std::string> all[] = {
        {"version", "1"},    {"name", name},      {"desc", "d"},    {"type", "clock"},
        {"h_start", "7"},    {"m_start", "30"},   {"s_start", "0"}, {"h_duration", "0"},
        {"m_duration", "0"}, {"s_duration", "0"}, {"days", "62"},   {"active", "true"}};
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

std::vector<fs::path> backups_of(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// The store as the program uses it: alarms.xml in the context's data directory.
bool load_store(TestContext& t) {
    return load_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"), t.context->alarms);
}

bool save_store(TestContext& t) {
    return save_alarms(t.context->file_system, data_file_path(t.context, L"alarms.xml"), t.context->alarms);
}

std::vector<std::wstring> names_of(const AppContext* context) {
    std::vector<std::wstring> names;
    for (const Alarm* alarm : context->alarms)
        names.push_back(alarm->name);
    return names;
}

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
    EXPECT_EQ(read_text_file(backups[0]), original);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(backups[0].filename().string()) != std::string::npos;
    }));

    // The next save rewrites the file from the list; the backup still holds the skipped alarm.
    ASSERT_TRUE(save_store(t));
    EXPECT_EQ(read_text_file(backups[0]), original);
    EXPECT_EQ(read_text_file(t.dir / "alarms.xml").find("second"), std::string::npos);
}

TEST(AlarmStore, SkipRulesLogTheirOwnTexts) {
    TestContext t;
    std::string no_type = alarm_xml("a", "type");
    std::string bad_type = alarm_xml("b");
    bad_type.replace(bad_type.find("\"clock\""), 7, "\"Clock\"");
    write_text_file(t.dir / "alarms.xml", "<alarms>\n" + no_type + bad_type + alarm_xml("ok") + "</alarms>");
    ASSERT_TRUE(load_store(t));
    EXPECT_EQ(names_of(t.context), std::vector<std::wstring>{L"ok"});
    EXPECT_EQ(t.log_messages()[0], "Skipping invalid alarm (missing name or type.)");
    EXPECT_EQ(t.log_messages()[1], "Skipping invalid alarm (invalid type.)");
}

TEST(AlarmStore, RootNameIsNotCheckedAndIdsStartAtOneInFileOrder) {
    TestContext t;
    write_text_file(t.dir / "alarms.xml", "<something>\n" + alarm_xml("x") + alarm_xml("y") + "</something>");
    reset_alarm_ids_for_testing(); // as after a restart
    ASSERT_TRUE(load_store(t));
    ASSERT_EQ(t.context->alarms.size(), 2u);
    EXPECT_EQ(t.context->alarms[0]->id, 1);
    EXPECT_EQ(t.context->alarms[1]->id, 2);
    EXPECT_EQ(find_alarm(t.context->alarms, 2), t.context->alarms[1]);
    EXPECT_EQ(find_alarm(t.context->alarms, 3), nullptr);
    EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty()); // nothing was lost, nothing to keep
}

TEST(AlarmStore, SavedListLoadsBackInOrder) {
    TestContext t;
    for (const wchar_t* name : {L"Réveil ☀", L"Tee", L"Zähne putzen"}) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->name = name;
        t.context->alarms.push_back(alarm);
    }
    ASSERT_TRUE(save_store(t));
    const auto saved = names_of(t.context);
    destroy_alarm_list(t.context);
    ASSERT_TRUE(load_store(t));
    EXPECT_EQ(names_of(t.context), saved);
}

TEST(AlarmStore, EmptyListSavesAnAlarmsRootWithNoChildren) {
    TestContext t;
    ASSERT_TRUE(save_store(t));
    engine::ConfigFile_t* file =
        engine::ConfigFile::load_xml(t.context->file_system, (t.dir / "alarms.xml").wstring());
    ASSERT_NE(file, nullptr);
    engine::ConfigNode_t* root = engine::ConfigFile::get_root(file);
    EXPECT_EQ(engine::ConfigNode::get_name(root), L"alarms");
    EXPECT_EQ(engine::ConfigNode::get_child_count(root), 0);
    engine::ConfigFile::release(file);
}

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

TEST(AlarmStore, MissingFileIsNotAnError) {
    TestContext t;
    EXPECT_FALSE(load_store(t));
    EXPECT_TRUE(backups_of(t.dir / "alarms.xml").empty());
}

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
    const std::string reason = "Could not write " + (t.dir / "missing-folder" / "alarms.xml").string() +
                               ": No such file or directory.";
    EXPECT_NE(std::find(log.begin(), log.end(), reason), log.end()) << "the log names the file and why";
    EXPECT_EQ(read_text_file(t.dir / "alarms.xml"), "<alarms/>");
    EXPECT_EQ(t.context->alarms.size(), 1u);
}

} // namespace
