// Copying and starting the web updater, with a stand-in updater script in a temporary program
// folder and a temporary data directory.
#include "update/updater_launch.h"

#include "app/single_instance.h"
#include "release_version.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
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
    const bool started = start_updater_copy(f.wprogram(), f.wdata());
    close(57);
    ASSERT_TRUE(started);

    const fs::path report = f.data / "launched.txt";
    for (int i = 0; i < 1000 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> lines = lines_of(read_text_file(report));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], f.copy().string());
    EXPECT_EQ(lines[1], "-p");
    EXPECT_EQ(lines[2], "tolvane");
    EXPECT_EQ(lines[3], "-b");
    EXPECT_EQ(lines[4], std::to_string(TOLVANE_BUILD_NUMBER));
    EXPECT_EQ(lines[5], fs::canonical(f.data).string());
    EXPECT_NE(lines[6], std::to_string(getpid()));  // not our child, so never our zombie
    EXPECT_NE(lines[7], std::to_string(getsid(0))); // a session of its own
    EXPECT_EQ(lines[8], "fd57-closed");
}

TEST(UpdaterLaunch, StartFailsWithoutACopy) {
    Folders f;
    EXPECT_FALSE(start_updater_copy(f.wprogram(), f.wdata()));
    // Present but without any execute bit, which stops even root.
    write_text_file(f.copy(), stand_in_script);
    chmod(f.copy().c_str(), 0600);
    EXPECT_FALSE(start_updater_copy(f.wprogram(), f.wdata()));
    EXPECT_FALSE(fs::exists(f.data / "launched.txt"));
}

TEST(UpdaterLaunch, GoesThroughTheRelaunchProgramWhenItIsBesideTolvane) {
    Folders f;
    const std::string copy = f.copy().string();
    const std::string build = std::to_string(TOLVANE_BUILD_NUMBER);
    EXPECT_EQ(updater_start_arguments(f.wprogram(), f.wdata(), 4321),
              (std::vector<std::string>{copy, "-p", "tolvane", "-b", build}))
        << "without the relaunch program the updater starts alone";
    write_text_file(f.program / "tolvane-relaunch", "#!/bin/sh\n");
    chmod((f.program / "tolvane-relaunch").c_str(), 0755);
    EXPECT_EQ(updater_start_arguments(f.wprogram(), f.wdata(), 4321),
              (std::vector<std::string>{(f.program / "tolvane-relaunch").string(), "--wait-pid", "4321",
                                        "--instance", TOLVANE_INSTANCE_NAME, "--program",
                                        (f.program / "Tolvane").string(), "--", copy, "-p", "tolvane", "-b", build}));
}

namespace {

// tolvane-relaunch with stand-ins: an updater that ends the way a case says (after noting that it
// ran), and a program that notes each start. A process of the test's plays the Tolvane that quits.
struct Relaunch {
    TempDir temp;
    fs::path updater = temp / "updater", program = temp / "program";
    fs::path updater_ran = temp / "updater-ran", program_starts = temp / "program-starts";
    std::string instance = "tolvane-relaunch-test-" + std::to_string(getpid());

    explicit Relaunch(const std::string& updater_ending) {
        write_text_file(updater,
                        "#!/bin/sh\necho \"$@\" > '" + updater_ran.string() + "'\n" + updater_ending + "\n");
        write_text_file(program, "#!/bin/sh\necho started >> '" + program_starts.string() + "'\n");
        chmod(updater.c_str(), 0755);
        chmod(program.c_str(), 0755);
    }

    // Runs tolvane-relaunch until it ends; gives its exit code.
    int run(pid_t quitting_tolvane) {
        const char* relaunch = getenv("TOLVANE_RELAUNCH");
        if (relaunch == nullptr)
            return -1;
        const std::string pid = std::to_string(quitting_tolvane);
        pid_t child = fork();
        if (child == 0) {
            execl(relaunch, relaunch, "--wait-pid", pid.c_str(), "--instance", instance.c_str(), "--program",
                  program.c_str(), "--", updater.c_str(), "-p", "tolvane", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int starts() const {
        return fs::exists(program_starts) ? static_cast<int>(lines_of(read_text_file(program_starts)).size())
                                          : 0;
    }
};

// A stand-in for the Tolvane that is quitting: it ends when the test says.
pid_t quitting_process() {
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    return child;
}

bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

} // namespace

TEST(Relaunch, StartsTolvaneAgainHoweverTheUpdaterEndsButOnlyOnceTheOldOneQuit) {
    ASSERT_NE(getenv("TOLVANE_RELAUNCH"), nullptr) << "the test needs the path of tolvane-relaunch";
    struct Case {
        const char* what;
        const char* updater_ending;
    };
    for (const Case& c : std::vector<Case>{{"installed (exit 0)", "exit 0"},
                                           {"failed or cancelled (exit 1)", "exit 1"},
                                           {"killed", "kill -9 $$"}}) {
        Relaunch r(c.updater_ending);
        const pid_t tolvane = quitting_process();
        std::thread relaunch_thread;
        int code = -1;
        relaunch_thread = std::thread([&] { code = r.run(tolvane); });
        // The updater must not start while the old Tolvane is still there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(r.updater_ran)) << c.what;
        kill(tolvane, SIGTERM);
        waitpid(tolvane, nullptr, 0);
        relaunch_thread.join();
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(read_text_file(r.updater_ran), "-p tolvane\n") << c.what;
        EXPECT_TRUE(wait_until([&] { return r.starts() > 0; })) << c.what;
        EXPECT_EQ(r.starts(), 1) << c.what;
    }
}

TEST(Relaunch, StartsTolvaneEvenWhenTheUpdaterCannotRunAndNotWhenOneRunsAlready) {
    {
        Relaunch r("exit 0");
        fs::remove(r.updater);
        const pid_t gone = quitting_process();
        kill(gone, SIGTERM);
        waitpid(gone, nullptr, 0);
        EXPECT_EQ(r.run(gone), 0);
        EXPECT_TRUE(wait_until([&] { return r.starts() > 0; }))
            << "a missing updater still leaves an alarm clock running";
        EXPECT_EQ(r.starts(), 1);
    }
    {
        Relaunch r("exit 0");
        InstanceClaim held = claim_single_instance(r.instance); // the installer started it already
        ASSERT_TRUE(held.claimed);
        const pid_t gone = quitting_process();
        kill(gone, SIGTERM);
        waitpid(gone, nullptr, 0);
        EXPECT_EQ(r.run(gone), 0);
        EXPECT_TRUE(fs::exists(r.updater_ran));
        EXPECT_EQ(r.starts(), 0) << "a second Tolvane must not be started";
        release_instance_claim(held);
    }
}
