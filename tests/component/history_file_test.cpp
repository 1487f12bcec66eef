// The history kept in history.xml in the data folder: written on every change, read back by a
// later start (a fresh context over the same folder), and a damaged file read as an empty or
// shorter history with the original copied aside.
#include "scheduler/history_file.h"

#include "scheduler/recent_log.h"
#include "ui/history_window.h"

#include "alarm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A start of the program over its data folder, with the history kept there as start-up keeps
// it; the folder holds, before that, the history another start left or the given text.
struct HistoryContext {
    TestContext t;
    HistoryContext() { start(); }
    explicit HistoryContext(const HistoryContext& earlier) {
        fs::copy_file(earlier.file(), file());
        start();
    }
    explicit HistoryContext(const std::string& text) {
        write_text_file(file(), text);
        start();
    }
    ~HistoryContext() { destroy_recent_log(t.context->recent_log); }
    RecentLog* log() const { return t.context->recent_log; }
    fs::path file() const { return t.dir / "history.xml"; }

  private:
    void start() {
        t.context->recent_log = create_recent_log();
        keep_history_in_data_folder(t.context);
    }
};

std::vector<fs::path> backups_of(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

void add(RecentLog* log, const std::wstring& name, const std::wstring& desc, const std::wstring& error,
         int minute, bool snoozed, bool unanswered) {
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->name = name, alarm->desc = desc, alarm->error_text = error;
    add_entry(log, alarm, LocalTime{2026, 12, 14, 1, 7, minute, 0}, snoozed, unanswered);
    destroy_alarm(alarm);
}

// Every field of every entry, in order, as one comparable text per entry.
std::vector<std::wstring> contents(const RecentLog* log) {
    std::vector<std::wstring> texts;
    for (int32_t i = 0; i < recent_log_size(log); ++i) {
        const HistoryEntry* e = entry_at(log, i);
        texts.push_back(e->name + L"|" + e->description + L"|" + e->error_text + L"|" + e->time_text + L"|" +
                        (e->snoozed ? L"snoozed" : L"-") + L"|" + (e->unanswered ? L"unanswered" : L"-"));
    }
    return texts;
}

TEST(HistoryFile, EveryChangeIsOnDiskAndALaterStartReadsItBackWithEveryField) {
    HistoryContext first;
    EXPECT_FALSE(fs::exists(first.file())) << "nothing written before the first entry";
    add(first.log(), L"Réveil ☀", L"line one\nline two & <more> \"quoted\"", L"", 30, false, false);
    ASSERT_TRUE(fs::exists(first.file())) << "written when the entry was added";
    add(first.log(), L"Tea", L"", L"Failed: Unable to load audio file.", 31, true, false);
    add(first.log(), L"Gym", L"Tuesdays", L"", 32, false, true);
    add(first.log(), L"Gone", L"", L"", 33, false, false);
    remove_entry(first.log(), 3);
    const std::vector<std::wstring> expected = {
        L"Réveil ☀|line one\nline two & <more> \"quoted\"||12/14/2026 07:30 AM|-|-",
        L"Tea||Failed: Unable to load audio file.|12/14/2026 07:31 AM|snoozed|-",
        L"Gym|Tuesdays||12/14/2026 07:32 AM|-|unanswered",
    };
    ASSERT_EQ(contents(first.log()), expected);

    // A fresh start (the first one killed now: nothing more is saved) reads the three back.
    HistoryContext second(first);
    EXPECT_EQ(contents(second.log()), expected);
    EXPECT_TRUE(backups_of(second.file()).empty());
    // Ids are fresh each run: an entry read back names no alarm, not even one of the same name.
    Alarm* gym = new_alarm(AlarmType::Clock);
    gym->name = L"Gym";
    second.t.context->alarms.push_back(gym);
    for (int32_t i = 0; i < recent_log_size(second.log()); ++i) {
        EXPECT_EQ(entry_at(second.log(), i)->alarm_id, -1);
        EXPECT_EQ(history_reveal_target(second.t.context, i), nullptr);
    }

    // Clearing empties the file too; letting go of the log at Exit does not.
    add(second.log(), L"Kept", L"", L"", 40, false, false);
    destroy_recent_log(second.t.context->recent_log);
    second.t.context->recent_log = create_recent_log();
    keep_history_in_data_folder(second.t.context);
    EXPECT_EQ(recent_log_size(second.log()), 4);
    clear_log(second.log());
    HistoryContext third(second);
    EXPECT_EQ(recent_log_size(third.log()), 0);
}

std::string entry_xml(const std::string& name,
                      const std::string& extra = "snoozed=\"false\" unanswered=\"false\"") {
    return "  <entry name=\"" + name +
           "\" description=\"\" error_text=\"\" time_text=\"12/14/2026 07:30 AM\" " + extra + "/>\n";
}

TEST(HistoryFile, ADamagedFileGivesWhatCanBeReadAndIsCopiedAside) {
    std::string many;
    for (int i = 0; i < 70; ++i) {
        std::string name = "n";
        name += std::to_string(i); // not "n" + ...: MinGW's GCC 12 warns wrongly of overlapping copies there
        many += entry_xml(name);
    }
    const struct {
        const char* what;
        std::string text;
        std::vector<std::wstring> names; // read back
        bool backup;
    } cases[] = {
        {"whole", "<history>\n" + entry_xml("a") + entry_xml("b") + "</history>", {L"a", L"b"}, false},
        {"no entries", "<history/>", {}, false},
        {"empty file", "", {}, true},
        {"not XML", "this is not a history", {}, true},
        {"cut off", "<history>\n" + entry_xml("a") + "  <entry name=\"b\" descr", {}, true},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), {}, true},
        {"another file's root", "<alarms>\n" + entry_xml("a") + "</alarms>", {}, true},
        {"an entry without its time",
         "<history>\n" + entry_xml("a") +
             "  <entry name=\"b\" description=\"\" error_text=\"\" snoozed=\"false\" "
             "unanswered=\"false\"/>\n" +
             entry_xml("c") + "</history>",
         {L"a", L"c"},
         true},
        {"an entry with a word for snoozed",
         "<history>\n" + entry_xml("a", "snoozed=\"maybe\" unanswered=\"false\"") + entry_xml("b") +
             "</history>",
         {L"b"},
         true},
        {"an entry without unanswered",
         "<history>\n" + entry_xml("a", "snoozed=\"true\"") + "</history>",
         {},
         true},
        {"more entries than the history holds", "<history>\n" + many + "</history>", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryContext h(c.text);
        std::vector<std::wstring> names;
        for (int32_t i = 0; i < recent_log_size(h.log()); ++i)
            names.push_back(entry_at(h.log(), i)->name);
        if (std::string(c.what) == "more entries than the history holds") {
            ASSERT_EQ(names.size(), RECENT_LOG_LIMIT);
            EXPECT_EQ(names.front(), L"n6") << "the newest are kept";
            EXPECT_EQ(names.back(), L"n69");
        } else {
            EXPECT_EQ(names, c.names);
        }
        const auto backups = backups_of(h.file());
        ASSERT_EQ(backups.size(), c.backup ? 1u : 0u);
        if (c.backup) {
            EXPECT_EQ(read_text_file(backups.front()), c.text) << "the copy is the file as it was";
        }
        // The next change writes a whole file over the damaged one.
        add(h.log(), L"next", L"", L"", 45, false, false);
        HistoryContext later(h);
        EXPECT_EQ(recent_log_size(later.log()), recent_log_size(h.log()));
        EXPECT_TRUE(backups_of(later.file()).empty());
    }
}

TEST(HistoryFile, AFailedSaveIsLoggedAndKeepsTheHistoryInMemory) {
    HistoryContext h;
    // A folder where the file should be: the rename over it fails.
    fs::create_directory(h.file());
    add(h.log(), L"Wake", L"", L"", 30, false, false);
    EXPECT_EQ(recent_log_size(h.log()), 1);
    bool logged = false;
    for (const std::string& message : h.t.log_messages())
        logged = logged || message.rfind("Unable to save the alarm history to ", 0) == 0;
    EXPECT_TRUE(logged);
}

} // namespace
