// Copying and starting the web updater, with a stand-in updater script in a temporary program
// folder and a temporary data directory.
#include "update/updater_launch.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes what it was started with into its working directory, then renames it in whole.
// /proc/$$/stat: pid (name) state ppid pgrp session ...
const char* const stand_in_script = R"(#!/bin/sh
{
  printf '%s\n' "$0" "$@"
  pwd -P
  cut -d' ' -f4 /proc/$$/stat
  cut -d' ' -f6 /proc/$$/stat
  if [ -e /proc/$$/fd/57 ]; then echo fd57-open; else echo fd57-closed; fi
} > launched.tmp
mv launched.tmp launched.txt
)";

struct Folders {
    TempDir temp;
    fs::path program = temp / "app";
    fs::path data = temp / "data";
    Folders() {
        fs::create_directory(program);
        fs::create_directory(data);
    }
    std::wstring wprogram() const { return program.wstring(); }
    std::wstring wdata() const { return data.wstring(); }
    fs::path copy() const { return data / "_temp_Quarrow_WebUpdater"; }
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(UpdaterLaunch, CopiesTheUpdaterWholeAndPrivate) {
    Folders f;
    std::string binary(300000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7 + 3);
    write_text_file(f.program / "Quarrow_WebUpdater", binary);

    ASSERT_TRUE(copy_updater(f.wprogram(), f.wdata()));
    EXPECT_EQ(read_text_file(f.copy()), binary);
    struct stat info;
    ASSERT_EQ(stat(f.copy().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(names_in(f.data), std::vector<std::string>{"_temp_Quarrow_WebUpdater"});
    EXPECT_EQ(read_text_file(f.program / "Quarrow_WebUpdater"), binary);
}

TEST(UpdaterLaunch, ReplacingACopyInUseLeavesItsFileIntact) {
    Folders f;
    const std::string old_copy(100000, 'o');
    write_text_file(f.copy(), old_copy);
    // A running updater holds its file open; the replacement must not truncate or rewrite it.
    int held = open(f.copy().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    write_text_file(f.program / "Quarrow_WebUpdater", "new updater");

    ASSERT_TRUE(copy_updater(f.wprogram(), f.wdata()));
    EXPECT_EQ(read_text_file(f.copy()), "new updater");
    std::string still(200000, '\0');
    const ssize_t got = pread(held, still.data(), still.size(), 0);
    close(held);
    EXPECT_EQ(std::string(still.data(), got > 0 ? static_cast<std::size_t>(got) : 0), old_copy);
}

TEST(UpdaterLaunch, FailedCopyLeavesNothingBehind) {
    Folders f;
    write_text_file(f.program / "Quarrow_WebUpdater", "updater");
    write_text_file(f.copy(), "earlier copy");
    fs::create_directory(f.program / "folder_not_file");

    // No updater beside the program.
    EXPECT_FALSE(copy_updater((f.temp / "elsewhere").wstring(), f.wdata()));
    // A folder where the updater should be.
    EXPECT_FALSE(copy_updater((f.program / "folder_not_file").wstring(), f.wdata()));
    EXPECT_EQ(names_in(f.data), std::vector<std::string>{"_temp_Quarrow_WebUpdater"});
    EXPECT_EQ(read_text_file(f.copy()), "earlier copy");
    // A data directory that does not exist.
    EXPECT_FALSE(copy_updater(f.wprogram(), (f.temp / "no_such_dir").wstring()));
    EXPECT_FALSE(fs::exists(f.temp / "no_such_dir"));
}

TEST(UpdaterLaunch, StartsTheCopyDetachedWithTheProductKeyInTheDataDirectory) {
    Folders f;
    write_text_file(f.program / "Quarrow_WebUpdater", stand_in_script);
    ASSERT_TRUE(copy_updater(f.wprogram(), f.wdata()));

    // A descriptor this program leaves open without close-on-exec must not reach the updater.
    int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    ASSERT_EQ(dup2(stray, 57), 57);
    close(stray);
    const bool started = start_updater_copy(f.wdata());
    close(57);
    ASSERT_TRUE(started);

    const fs::path report = f.data / "launched.txt";
    for (int i = 0; i < 1000 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> lines = lines_of(read_text_file(report));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], f.copy().string());
    EXPECT_EQ(lines[1], "-p");
    EXPECT_EQ(lines[2], "tolvane");
    EXPECT_EQ(lines[3], fs::canonical(f.data).string());
    EXPECT_NE(lines[4], std::to_string(getpid()));  // not our child, so never our zombie
    EXPECT_NE(lines[5], std::to_string(getsid(0))); // a session of its own
    EXPECT_EQ(lines[6], "fd57-closed");
}

TEST(UpdaterLaunch, StartFailsWithoutACopy) {
    Folders f;
    EXPECT_FALSE(start_updater_copy(f.wdata()));
    // Present but without any execute bit, which stops even root.
    write_text_file(f.copy(), stand_in_script);
    chmod(f.copy().c_str(), 0600);
    EXPECT_FALSE(start_updater_copy(f.wdata()));
    EXPECT_FALSE(fs::exists(f.data / "launched.txt"));
}
