// Copying and starting the web updater, with a stand-in updater (a script on Linux, a copy of
// process_stand_in.exe on Windows) in a temporary program folder and a temporary data directory;
// and tolvane-relaunch, the real program, with stand-ins for the updater and for Tolvane.
#include "update/updater_launch.h"

#include "app/single_instance.h"
#include "release_version.h"

#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "engine/windows_command_line.h"
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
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
#endif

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
    fs::path updater() const { return program / program_file_name(L"Quarrow_WebUpdater"); }
    fs::path copy() const { return data / program_file_name(L"_temp_Quarrow_WebUpdater"); }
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
    write_text_file(f.updater(), binary);

    ASSERT_TRUE(copy_updater(f.wprogram(), f.wdata()));
    EXPECT_EQ(read_text_file(f.copy()), binary);
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(f.copy().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
    EXPECT_EQ(names_in(f.data), std::vector<std::string>{f.copy().filename().string()});
    EXPECT_EQ(read_text_file(f.updater()), binary);
}

#ifndef _WIN32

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

#endif

TEST(UpdaterLaunch, FailedCopyLeavesNothingBehind) {
    Folders f;
    write_text_file(f.updater(), "updater");
    write_text_file(f.copy(), "earlier copy");
    fs::create_directory(f.program / "folder_not_file");
    fs::create_directory(f.program / "folder_not_file" / f.updater().filename());

    // No updater beside the program.
    EXPECT_FALSE(copy_updater((f.temp / "elsewhere").wstring(), f.wdata()));
    // A folder where the updater should be.
    EXPECT_FALSE(copy_updater((f.program / "folder_not_file").wstring(), f.wdata()));
    EXPECT_EQ(names_in(f.data), std::vector<std::string>{f.copy().filename().string()});
    EXPECT_EQ(read_text_file(f.copy()), "earlier copy");
    // A data directory that does not exist.
    EXPECT_FALSE(copy_updater(f.wprogram(), (f.temp / "no_such_dir").wstring()));
    EXPECT_FALSE(fs::exists(f.temp / "no_such_dir"));
}

#ifndef _WIN32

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

#endif

TEST(UpdaterLaunch, GoesThroughTheRelaunchProgramWhenItIsBesideTolvane) {
    Folders f;
    // The engine joins a folder and a name with the system's own separator.
    const auto joined = [](const fs::path& folder, const wchar_t* name) {
        return (folder / program_file_name(name)).string();
    };
    const std::string copy = joined(f.data, L"_temp_Quarrow_WebUpdater");
    const std::string build = std::to_string(TOLVANE_BUILD_NUMBER);
    EXPECT_EQ(updater_start_arguments(f.wprogram(), f.wdata(), 4321),
              (std::vector<std::string>{copy, "-p", "tolvane", "-b", build}))
        << "without the relaunch program the updater starts alone";
    const fs::path relaunch = f.program / program_file_name(L"tolvane-relaunch");
    write_text_file(relaunch, "#!/bin/sh\n");
    fs::permissions(relaunch, fs::perms::owner_all);
    EXPECT_EQ(
        updater_start_arguments(f.wprogram(), f.wdata(), 4321),
        (std::vector<std::string>{joined(f.program, L"tolvane-relaunch"), "--wait-pid", "4321", "--instance",
                                  TOLVANE_INSTANCE_NAME, "--program", joined(f.program, L"Tolvane"), "--",
                                  copy, "-p", "tolvane", "-b", build}));
    // With tolvane-watch beside it, Tolvane comes back under the watcher, as the menu starts it.
    const fs::path watcher = f.program / program_file_name(L"tolvane-watch");
    write_text_file(watcher, "#!/bin/sh\n");
    EXPECT_EQ(
        updater_start_arguments(f.wprogram(), f.wdata(), 4321),
        (std::vector<std::string>{joined(f.program, L"tolvane-relaunch"), "--wait-pid", "4321", "--instance",
                                  TOLVANE_INSTANCE_NAME, "--program", joined(f.program, L"tolvane-watch"), "--",
                                  copy, "-p", "tolvane", "-b", build}));
    fs::remove(watcher);
    fs::remove(relaunch);
    fs::create_directory(relaunch);
    EXPECT_EQ(updater_start_arguments(f.wprogram(), f.wdata(), 4321),
              (std::vector<std::string>{copy, "-p", "tolvane", "-b", build}))
        << "a folder in the relaunch program's place is not it";
}

#ifndef _WIN32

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
#endif

#ifdef _WIN32
namespace {

fs::path test_program_folder() {
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return fs::path(std::wstring(path, length)).parent_path();
}

// A copy of process_stand_in.exe, which behaves as its file name says.
void place_stand_in(const fs::path& target) {
    fs::copy_file(test_program_folder() / "process_stand_in.exe", target,
                  fs::copy_options::overwrite_existing);
}

// Starts a program with the arguments (quoted as the launch quotes them); its process handle.
HANDLE start_process(const std::vector<std::wstring>& arguments) {
    std::wstring command_line = engine::windows_command_line(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(arguments[0].c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        return nullptr;
    CloseHandle(started.hThread);
    return started.hProcess;
}

bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

} // namespace

TEST(UpdaterLaunch, ACopyInUseIsNotReplacedAndNothingIsLeftBehind) {
    Folders f;
    const std::string old_copy(100000, 'o');
    write_text_file(f.copy(), old_copy);
    // A running updater's file is open without leave to delete or rename it over, as Windows
    // holds a running program's file.
    HANDLE held =
        CreateFileW(f.copy().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    write_text_file(f.updater(), "new updater");

    EXPECT_FALSE(copy_updater(f.wprogram(), f.wdata()));
    CloseHandle(held);
    EXPECT_EQ(read_text_file(f.copy()), old_copy);
    EXPECT_EQ(names_in(f.data), std::vector<std::string>{f.copy().filename().string()});
    // Once the updater is gone the copy goes through.
    EXPECT_TRUE(copy_updater(f.wprogram(), f.wdata()));
    EXPECT_EQ(read_text_file(f.copy()), "new updater");
}

TEST(UpdaterLaunch, StartsTheCopyWithTheProductKeyInTheDataDirectoryInheritingNoHandle) {
    Folders f;
    // A data folder with blanks in its name: the arguments and the working directory must
    // arrive whole.
    f.data = f.temp / "data with spaces";
    fs::create_directory(f.data);
    place_stand_in(f.updater());
    ASSERT_TRUE(copy_updater(f.wprogram(), f.wdata()));

    // A handle this program made inheritable must not reach the updater.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE stray = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(stray, nullptr);
    ScopedEnv named("TOLVANE_STRAY_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(stray)));
    const bool started = start_updater_copy(f.wprogram(), f.wdata());
    ASSERT_TRUE(started);

    const fs::path report = f.data / "launched.txt";
    EXPECT_TRUE(wait_until([&] { return fs::exists(report); }));
    CloseHandle(stray);
    const std::vector<std::string> lines = lines_of(read_text_file(report));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(fs::equivalent(fs::path(lines[0]), f.copy()));
    EXPECT_EQ(lines[1], "-p");
    EXPECT_EQ(lines[2], "tolvane");
    EXPECT_EQ(lines[3], "-b");
    EXPECT_EQ(lines[4], std::to_string(TOLVANE_BUILD_NUMBER));
    EXPECT_TRUE(fs::equivalent(fs::path(lines[5]), f.data)) << lines[5];
    EXPECT_EQ(lines[6], "stray-closed");
}

TEST(UpdaterLaunch, StartFailsWithoutACopy) {
    Folders f;
    EXPECT_FALSE(start_updater_copy(f.wprogram(), f.wdata()));
    // Present but not a program.
    write_text_file(f.copy(), "MZ and nothing more");
    EXPECT_FALSE(start_updater_copy(f.wprogram(), f.wdata()));
    EXPECT_FALSE(fs::exists(f.data / "launched.txt"));
}

namespace {

// tolvane-relaunch with stand-ins: an updater that ends the way its name says (after noting that
// it ran), and a program that notes each start. A sleeping stand-in plays the Tolvane that quits.
struct Relaunch {
    TempDir temp;
    fs::path updater, program = temp / "program.exe";
    fs::path updater_ran = temp / "updater-ran", program_starts = temp / "program-starts";
    std::string instance = "tolvane-relaunch-test-" + std::to_string(GetCurrentProcessId());

    explicit Relaunch(const std::string& updater_mode) : updater(temp / (updater_mode + ".exe")) {
        place_stand_in(updater);
        place_stand_in(program);
    }

    // Runs tolvane-relaunch until it ends; gives its exit code.
    int run(DWORD quitting_tolvane) {
        const char* relaunch = getenv("TOLVANE_RELAUNCH");
        if (relaunch == nullptr)
            return -1;
        HANDLE process =
            start_process({fs::path(relaunch).wstring(), L"--wait-pid", std::to_wstring(quitting_tolvane),
                           L"--instance", fs::path(instance).wstring(), L"--program", program.wstring(),
                           L"--", updater.wstring(), L"-p", L"tolvane"});
        if (process == nullptr)
            return -1;
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return static_cast<int>(code);
    }

    int starts() const {
        return fs::exists(program_starts) ? static_cast<int>(lines_of(read_text_file(program_starts)).size())
                                          : 0;
    }
};

// A stand-in for the Tolvane that is quitting: it sleeps until the test ends it.
HANDLE quitting_process(const fs::path& folder) {
    const fs::path sleeper = folder / "sleeps.exe";
    place_stand_in(sleeper);
    return start_process({sleeper.wstring()});
}

} // namespace

TEST(Relaunch, StartsTolvaneAgainHoweverTheUpdaterEndsButOnlyOnceTheOldOneQuit) {
    ASSERT_NE(getenv("TOLVANE_RELAUNCH"), nullptr) << "the test needs the path of tolvane-relaunch";
    for (const char* mode : {"updater-exit0", "updater-exit1", "updater-killed"}) {
        SCOPED_TRACE(mode);
        Relaunch r(mode);
        HANDLE tolvane = quitting_process(r.temp.path());
        ASSERT_NE(tolvane, nullptr);
        int code = -1;
        std::thread relaunch_thread([&] { code = r.run(GetProcessId(tolvane)); });
        // The updater must not start while the old Tolvane is still there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(r.updater_ran));
        TerminateProcess(tolvane, 0);
        CloseHandle(tolvane);
        relaunch_thread.join();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(read_text_file(r.updater_ran), "-p tolvane\n");
        EXPECT_TRUE(wait_until([&] { return r.starts() > 0; }));
        EXPECT_EQ(r.starts(), 1);
    }
}

TEST(Relaunch, StartsTolvaneEvenWhenTheUpdaterCannotRunAndNotWhenOneRunsAlready) {
    {
        Relaunch r("updater-exit0");
        fs::remove(r.updater);
        EXPECT_EQ(r.run(0x7ffffff0), 0) << "a process id nobody has is a Tolvane gone already";
        EXPECT_TRUE(wait_until([&] { return r.starts() > 0; }))
            << "a missing updater still leaves an alarm clock running";
        EXPECT_EQ(r.starts(), 1);
    }
    {
        Relaunch r("updater-exit0");
        InstanceClaim held = claim_single_instance(r.instance); // the installer started it already
        ASSERT_TRUE(held.claimed);
        EXPECT_EQ(r.run(0x7ffffff0), 0);
        EXPECT_TRUE(fs::exists(r.updater_ran));
        EXPECT_EQ(r.starts(), 0) << "a second Tolvane must not be started";
        release_instance_claim(held);
    }
}

TEST(Relaunch, RefusesACommandLineItCannotFollow) {
    const char* relaunch = getenv("TOLVANE_RELAUNCH");
    ASSERT_NE(relaunch, nullptr);
    Relaunch r("updater-exit0");
    const std::wstring self = fs::path(relaunch).wstring();
    const std::vector<std::vector<std::wstring>> bad = {
        {self},
        {self, L"--instance", L"x", L"--program", r.program.wstring()},                        // no updater
        {self, L"--instance", L"x", L"--program", L"program.exe", L"--", r.updater.wstring()}, // relative
        {self, L"--wait-pid", L"-4", L"--instance", L"x", L"--program", r.program.wstring(), L"--",
         r.updater.wstring()},
        {self, L"--color", L"x", L"--", r.updater.wstring()},
    };
    for (const std::vector<std::wstring>& arguments : bad) {
        HANDLE process = start_process(arguments);
        ASSERT_NE(process, nullptr);
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        EXPECT_EQ(code, 2u) << arguments.size();
    }
    EXPECT_FALSE(fs::exists(r.updater_ran));
    EXPECT_EQ(r.starts(), 0);
}
#endif
