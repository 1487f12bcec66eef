// The wake timer on the real kernel: a timerfd on CLOCK_REALTIME_ALARM, read back from
// /proc/self/fdinfo as the kernel reports it (clockid 8, the time left) and from the kernel's
// queue of alarm timers (/proc/timer_list), set, set again, cleared and closed; the logic driving it with a
// clock moved under it as a clock set or a time-zone change moves it; refused with EPERM in a process without
// CAP_WAKE_ALARM; and the conversion of local times to seconds, across the two daylight-saving changes of a
// year.
#include "context/wake_helper_client_posix.h"
#include "context/wake_timer.h"

#include "alarm_fixture.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include "context/app_context.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"
#include "scheduler/wake_schedule.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A timer as /proc/<pid>/fdinfo/<fd> shows it.
struct KernelTimer {
    int fd = -1;
    int clockid = -1;
    int64_t seconds_left = 0; // it_value: 0 when disarmed
    int64_t nanoseconds_left = 0;
    bool armed() const { return seconds_left != 0 || nanoseconds_left != 0; }
};

// The process's timerfds on the alarm clock (CLOCK_REALTIME_ALARM is clock 8).
std::vector<KernelTimer> alarm_timers() {
    std::vector<KernelTimer> timers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(entry.path());
        KernelTimer timer;
        timer.fd = std::stoi(entry.path().filename().string());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("clockid:", 0) == 0)
                timer.clockid = std::stoi(line.substr(8));
            long long seconds = 0, nanoseconds = 0;
            if (std::sscanf(line.c_str(), "it_value: (%lld, %lld)", &seconds, &nanoseconds) == 2) {
                timer.seconds_left = seconds;
                timer.nanoseconds_left = nanoseconds;
            }
        }
        if (timer.clockid == CLOCK_REALTIME_ALARM)
            timers.push_back(timer);
    }
    return timers;
}

// Whether the kernel's queue of alarm timers holds one that expires at that moment (seconds since
// 1970), as /proc/timer_list shows it; nullopt when that list cannot be read. The timer's own
// fdinfo cannot tell: for an alarm timer it keeps showing the time left to the last moment set
// after the timer was cleared (Linux 6.18 here), while the kernel did take it off its queue.
std::optional<bool> kernel_alarm_queued(int64_t seconds) {
    std::ifstream in("/proc/timer_list");
    if (!in)
        return std::nullopt;
    const std::string expires = "# expires at " + std::to_string(seconds) + "000000000-";
    bool after_alarm = false;
    for (std::string line; std::getline(in, line);) {
        if (after_alarm && line.find(expires) != std::string::npos)
            return true;
        after_alarm = line.find("alarmtimer_fired") != std::string::npos;
    }
    return false;
}

int64_t wall_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Whether this process may have a wake timer at all (root, or the capability given to it).
bool may_wake() {
    WakeTimerStatus status;
    return open_system_wake_timer(status) != nullptr;
}

// Runs body in a child process without CAP_WAKE_ALARM in any set; gives the child's exit code.
int run_without_wake_capability(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
            _exit(100);
        const unsigned bit = 1u << (CAP_WAKE_ALARM - 32);
        data[1].effective &= ~bit;
        data[1].permitted &= ~bit;
        data[1].inheritable &= ~bit;
        if (syscall(SYS_capset, &header, data) != 0)
            _exit(101);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// The running processes started from that program file.
std::vector<pid_t> processes_of(const std::filesystem::path& program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) == program)
            found.push_back(std::stoi(name));
    }
    return found;
}

// A copy of tolvane-wake in a folder anyone may enter, given CAP_WAKE_ALARM with setcap when asked.
// Empty when that cannot be done here (not root, no setcap, no extended attributes).
std::filesystem::path helper_copy(const TempDir& dir, bool with_capability) {
    const char* built = std::getenv("TOLVANE_WAKE_HELPER");
    if (built == nullptr)
        return {};
    const std::filesystem::path copy = dir / (with_capability ? "with-capability" : "without");
    std::filesystem::create_directories(copy);
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    const std::filesystem::path program = copy / "tolvane-wake";
    std::filesystem::copy_file(built, program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    if (with_capability &&
        std::system(("setcap cap_wake_alarm+ep '" + program.string() + "' 2>/dev/null").c_str()) != 0)
        return {};
    return program;
}

// This process's children that have not been reaped, running or not.
std::vector<std::string> children_left() {
    std::vector<std::string> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (std::string pid; in >> pid;)
            children.push_back(pid);
    }
    return children;
}

// Turns this (child) process into the user nobody, which has no capability at all. It stays
// dumpable, so that it may still read its own /proc entries.
bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0;
}

// Runs body in a child process as the user nobody, which has no capability at all; gives the
// child's exit code.
int run_as_nobody(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (!become_nobody())
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

} // namespace

TEST(WakeTimerOnTheKernel, SetClearedAndClosedAsTheKernelReportsIt) {
    if (!may_wake())
        GTEST_SKIP() << "this process may not wake the computer (no CAP_WAKE_ALARM)";
    const size_t before = alarm_timers().size();
    WakeTimerStatus status;
    std::unique_ptr<WakeTimer> timer = open_system_wake_timer(status);
    ASSERT_TRUE(timer != nullptr);
    EXPECT_TRUE(status.ok());
    std::vector<KernelTimer> timers = alarm_timers();
    ASSERT_EQ(timers.size(), before + 1);
    EXPECT_FALSE(timers.back().armed()) << "opened, not yet set";

    const int64_t now = wall_clock_now();
    ASSERT_TRUE(timer->arm_at(now + 600).ok());
    KernelTimer set = alarm_timers().back();
    EXPECT_GE(set.seconds_left, 597);
    EXPECT_LE(set.seconds_left, 600);

    ASSERT_TRUE(timer->arm_at(now + 7200).ok()); // set again: replaces the first
    set = alarm_timers().back();
    EXPECT_GE(set.seconds_left, 7197);
    EXPECT_LE(set.seconds_left, 7200);
    EXPECT_EQ(alarm_timers().size(), before + 1);

    EXPECT_EQ(kernel_alarm_queued(now + 600), std::optional<bool>(false)) << "replaced";
    EXPECT_EQ(kernel_alarm_queued(now + 7200), std::optional<bool>(true));

    timer->disarm();
    EXPECT_EQ(kernel_alarm_queued(now + 7200), std::optional<bool>(false)) << "cleared";

    ASSERT_TRUE(timer->arm_at(now + 60).ok());
    EXPECT_EQ(kernel_alarm_queued(now + 60), std::optional<bool>(true));
    timer.reset();
    EXPECT_EQ(alarm_timers().size(), before) << "closed";
    EXPECT_EQ(kernel_alarm_queued(now + 60), std::optional<bool>(false))
        << "closed, and with it the wake-up it held";
}

TEST(WakeTimerOnTheKernel, AMomentAlreadyPastFiresAtOnceAndLeavesTheTimerDisarmed) {
    if (!may_wake())
        GTEST_SKIP() << "this process may not wake the computer (no CAP_WAKE_ALARM)";
    WakeTimerStatus status;
    std::unique_ptr<WakeTimer> timer = open_system_wake_timer(status);
    ASSERT_TRUE(timer != nullptr);
    ASSERT_TRUE(timer->arm_at(wall_clock_now() - 5).ok());
    EXPECT_FALSE(alarm_timers().back().armed());
    ASSERT_TRUE(timer->arm_at(0).ok()) << "the start of the epoch is a moment, not a clearing";
    EXPECT_FALSE(alarm_timers().back().armed());
}

TEST(WakeTimerOnTheKernel, RefusedWithoutTheCapability) {
    const int code = run_without_wake_capability([] {
        WakeTimerStatus status;
        const bool opened = open_system_wake_timer(status) != nullptr;
        if (opened)
            return 1;
        if (status.refusal != WakeTimerRefusal::NotPermitted)
            return 2;
        if (status.detail != L"timerfd_create: Operation not permitted")
            return 3;
        return 0;
    });
    EXPECT_EQ(code, 0)
        << "1: opened anyway, 2: not a refusal, 3: other words; 10x: cannot drop the capability";
}

TEST(WakeTimerOnTheKernel, ADescriptorKeptAfterTheCapabilityWentCannotBeSet) {
    if (!may_wake())
        GTEST_SKIP() << "this process may not wake the computer (no CAP_WAKE_ALARM)";
    WakeTimerStatus status;
    std::unique_ptr<WakeTimer> timer = open_system_wake_timer(status);
    ASSERT_TRUE(timer != nullptr);
    const int code = run_without_wake_capability([&timer] {
        const WakeTimerStatus set = timer->arm_at(wall_clock_now() + 600);
        if (set.ok())
            return 1;
        return set.refusal == WakeTimerRefusal::NotPermitted ? 0 : 2;
    });
    // Older kernels checked the capability only when the timer was made.
    EXPECT_NE(code, 2) << "a refusal other than EPERM";
    if (code == 1)
        GTEST_LOG_(INFO) << "this kernel lets a descriptor made with the capability be set without it";
}

// tolvane-wake given the capability keeps the timer for a Tolvane that has none: the kernel
// queues the wake-up while the helper runs, and it goes with a clearing and with the helper.
TEST(WakeHelperOnTheKernel, KeepsTheTimerForAProgramWithoutTheCapability) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a user without capabilities and setting file capabilities need root";
    TempDir dir;
    const std::filesystem::path helper = helper_copy(dir, true);
    if (helper.empty())
        GTEST_SKIP() << "setcap is missing or this file system keeps no file capabilities";
    const int64_t moment = wall_clock_now() + 5400;
    // The child reports its steps through a pipe and waits for the parent's look at the kernel
    // through another.
    int steps[2];
    int looked[2];
    ASSERT_EQ(pipe(steps), 0);
    ASSERT_EQ(pipe(looked), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(steps[0]);
        close(looked[1]);
        auto step = [&](char what) {
            char seen = 0;
            return write(steps[1], &what, 1) == 1 && read(looked[0], &seen, 1) == 1;
        };
        if (!become_nobody())
            _exit(100);
        WakeTimerStatus status;
        if (open_system_wake_timer(status) != nullptr || status.refusal != WakeTimerRefusal::NotPermitted)
            _exit(101); // this test program itself may not, and has no helper beside it
        std::unique_ptr<WakeTimer> timer = open_wake_timer_through_helper(helper.string(), status);
        if (timer == nullptr || !status.ok())
            _exit(102);
        if (!timer->arm_at(moment).ok() || !step('s'))
            _exit(103);
        timer->disarm();
        if (!step('c') || !timer->arm_at(moment).ok() || !step('a'))
            _exit(104);
        timer.reset();
        _exit(step('e') ? 0 : 105);
    }
    close(steps[1]);
    close(looked[0]);
    std::vector<std::string> seen;
    for (char what = 0; read(steps[0], &what, 1) == 1;) {
        const std::optional<bool> queued = kernel_alarm_queued(moment);
        const size_t helpers = processes_of(helper).size();
        seen.push_back(std::string(1, what) +
                       (queued == std::optional<bool>(true) ? " queued" : " not queued") + ", helpers " +
                       std::to_string(helpers));
        const char go = 1;
        ASSERT_EQ(write(looked[1], &go, 1), 1);
    }
    close(steps[0]);
    close(looked[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: cannot become nobody, 101: opened without the capability, "
                                         "102: the helper did not start, 103-105: a step failed";
    EXPECT_EQ(seen, (std::vector<std::string>{"s queued, helpers 1", "c not queued, helpers 1",
                                              "a queued, helpers 1", "e not queued, helpers 0"}));
}

// What Tolvane is told when the helper cannot help: the helper itself refused (its file has no
// capability), or the program there is no helper at all and ends, chatters or stalls. Each is
// a refusal with words for the log, and nothing is left running.
TEST(WakeHelperOnTheKernel, AHelperThatCannotHelpGivesAReasonAndLeavesNothingRunning) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a user without capabilities needs root";
    TempDir dir;
    const std::filesystem::path helper = helper_copy(dir, false);
    ASSERT_FALSE(helper.empty()) << "TOLVANE_WAKE_HELPER names the built helper";
    const struct {
        std::string program;
        WakeTimerRefusal refusal;
        std::wstring detail;
    } cases[] = {
        {helper.string(), WakeTimerRefusal::NotPermitted,
         L"tolvane-wake: timerfd_create: Operation not permitted"},
        {"/bin/true", WakeTimerRefusal::Unavailable, L"tolvane-wake: ended or stopped answering"},
        {"/usr/bin/yes", WakeTimerRefusal::Unavailable, L"tolvane-wake: unexpected answer"},
        {"/bin/cat", WakeTimerRefusal::Unavailable, L"tolvane-wake: ended or stopped answering"},
        {(dir / "missing").string(), WakeTimerRefusal::Unavailable,
         L"tolvane-wake: cannot start: No such file or directory"},
    };
    for (const auto& c : cases) {
        const int code = run_as_nobody([&c] {
            WakeTimerStatus status;
            if (open_wake_timer_through_helper(c.program, status) != nullptr)
                return 1;
            if (status.refusal != c.refusal)
                return 2;
            if (status.detail != c.detail)
                return 3;
            return children_left().empty() ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << c.program
                           << " (1: opened, 2: another refusal, 3: other words, 4: left running)";
    }
}

// A helper that ends while Tolvane runs (killed): the next setting says so, Tolvane is not ended
// by the broken connection, and later settings answer at once without asking again.
TEST(WakeHelperOnTheKernel, AHelperKilledMeanwhileIsReportedNotFatal) {
    if (!may_wake())
        GTEST_SKIP() << "this process may not wake the computer (no CAP_WAKE_ALARM)";
    TempDir dir;
    const std::filesystem::path helper = helper_copy(dir, false);
    ASSERT_FALSE(helper.empty()) << "TOLVANE_WAKE_HELPER names the built helper";
    WakeTimerStatus status;
    std::unique_ptr<WakeTimer> timer = open_wake_timer_through_helper(helper.string(), status);
    ASSERT_TRUE(timer != nullptr) << std::string(status.detail.begin(), status.detail.end());
    const int64_t moment = wall_clock_now() + 5460;
    ASSERT_TRUE(timer->arm_at(moment).ok());
    EXPECT_EQ(kernel_alarm_queued(moment), std::optional<bool>(true));
    const std::vector<pid_t> running = processes_of(helper);
    ASSERT_EQ(running.size(), 1u);
    kill(running[0], SIGKILL);
    // The kernel takes the wake-up off its queue once the helper's descriptors are closed.
    bool dropped = false;
    for (int waited_ms = 0; waited_ms < 5000 && !dropped; waited_ms += 20) {
        dropped = kernel_alarm_queued(moment) == std::optional<bool>(false);
        if (!dropped)
            usleep(20000);
    }
    EXPECT_TRUE(dropped) << "the wake-up went with the helper";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const WakeTimerStatus set = timer->arm_at(moment);
        EXPECT_EQ(set.refusal, WakeTimerRefusal::Unavailable);
        EXPECT_EQ(set.detail, L"tolvane-wake: ended or stopped answering");
    }
    timer.reset();
    EXPECT_TRUE(processes_of(helper).empty());
    EXPECT_TRUE(children_left().empty()) << "the helper was reaped";
}

// The logic over the real timer, its clock moved by hand: the heartbeat's calls as a clock set
// and a time-zone change would bring them.
TEST(WakeScheduleOnTheKernel, FollowsTheNextAlarmThroughAnEditAClockSetAndAZoneChange) {
    if (!may_wake())
        GTEST_SKIP() << "this process may not wake the computer (no CAP_WAKE_ALARM)";
    TestContext t;
    t.create_scheduler();
    AppContext* context = t.context;
    context->settings =
        load_settings(context->file_system, data_file_path(context, L"settings.xml"), t.screen);
    context->platform.open_wake_timer = open_system_wake_timer;
    // The local wall clock is UTC + offset; "now" is the real moment, so that what the kernel
    // reports as time left can be compared.
    int64_t offset = 0;
    context->platform.seconds_at_local_time = [&offset](const LocalTime& time) {
        return local_second_number(time) - offset;
    };
    int64_t now = wall_clock_now();
    auto local_now = [&] { return local_time_of_second(now + offset); };
    auto update = [&] { return update_wake_timer(context, local_now(), now); };
    auto left = [&] {
        const std::vector<KernelTimer> timers = alarm_timers();
        return timers.empty() ? std::optional<int64_t>() : std::optional<int64_t>(timers.back().seconds_left);
    };

    // An alarm two hours ahead, on the minute.
    const LocalTime in_two_hours = local_time_of_second((now + offset) / 60 * 60 + 7200);
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->h_start = in_two_hours.hour;
    alarm->m_start = in_two_hours.minute;
    alarm->days = DAYS_ALL_WEEK;
    alarm->active = true;
    context->alarms.push_back(alarm);
    const int64_t due = local_second_number(in_two_hours) - offset;

    const size_t before = alarm_timers().size();
    set_settings_wake_for_alarms(context->settings, true);
    create_wake_schedule(context);
    ASSERT_TRUE(wake_for_alarms_in_effect(context));
    ASSERT_EQ(update().at, due - WAKE_LEAD_SECONDS);
    auto expect_left = [&](int64_t expected, const char* when) {
        const std::optional<int64_t> seconds = left();
        ASSERT_TRUE(seconds) << when;
        EXPECT_LE(*seconds, expected - (wall_clock_now() - now) + 1) << when;
        EXPECT_GE(*seconds, expected - (wall_clock_now() - now) - 2) << when;
    };
    expect_left(due - WAKE_LEAD_SECONDS - now, "set for the alarm");

    // An edit: the alarm an hour earlier.
    alarm->h_start = (alarm->h_start + 23) % 24;
    update();
    expect_left(due - 3600 - WAKE_LEAD_SECONDS - now, "after the edit");

    // The clock set forward to 30 s before the alarm's (new) lead: the same moment, still ahead.
    const int64_t real = now;
    now = due - 3600 - WAKE_LEAD_SECONDS - 30;
    EXPECT_EQ(update().at, due - 3600 - WAKE_LEAD_SECONDS);
    // ...and on past the lead: the timer moves to the preparation.
    now = due - 3600 - WAKE_LEAD_SECONDS + 10;
    EXPECT_EQ(update().at, due - 3600 - PREPARE_LEAD_SECONDS);
    now = real; // back to the real clock (set back): the lead is ahead again
    update();
    expect_left(due - 3600 - WAKE_LEAD_SECONDS - now, "after the clock was set back");

    // The zone moves two hours west: the same local time of day comes two hours later.
    offset -= 7200;
    update();
    expect_left(due - 3600 + 7200 - WAKE_LEAD_SECONDS - now, "after the zone change");

    // Switched off: the descriptor is closed.
    ASSERT_TRUE(switch_wake_for_alarms(context, false).ok());
    EXPECT_EQ(alarm_timers().size(), before);
    destroy_wake_schedule(context);
}

TEST(LocalTimeToSeconds, RoundTripsAndPlacesTheDaylightSavingChangesAsTheSchedulerRingsThem) {
    ScopedEnv zone("TZ", "Europe/Berlin");
    tzset();
    const struct {
        const char* what;
        LocalTime local;  // year, month, day, weekday (not looked at), hour, minute, second
        int64_t expected; // seconds since 1970
    } cases[] = {
        // 2026-12-16 07:53:00 CET = 06:53:00 UTC
        {"winter", {2026, 12, 16, 0, 7, 53, 0}, 1797403980},
        // 2026-07-01 12:00:30 CEST = 10:00:30 UTC
        {"summer", {2026, 7, 1, 0, 12, 0, 30}, 1782900030},
        // 2026-03-29: 02:00 CET jumps to 03:00 CEST (01:00 UTC); 02:30 is never shown, and the
        // scheduler catches its minute up at 03:00, the moment it is skipped.
        {"skipped", {2026, 3, 29, 0, 2, 30, 0}, 1774746000},
        {"the first after the skip", {2026, 3, 29, 0, 3, 0, 0}, 1774746000},
        {"the last before the skip", {2026, 3, 29, 0, 1, 59, 59}, 1774745999},
        // 2026-10-25: 03:00 CEST goes back to 02:00 CET; 02:30 is shown twice, and the
        // scheduler rings it the first time, 00:30 UTC.
        {"shown twice", {2026, 10, 25, 0, 2, 30, 0}, 1792888200},
        {"after the repeat", {2026, 10, 25, 0, 3, 0, 0}, 1792893600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seconds_at_local_time(c.local), c.expected) << c.what;
    for (const int64_t moment : {int64_t{0}, int64_t{1797403980}, int64_t{1774745999}, int64_t{1792888200}}) {
        const LocalTime local = local_time_at(moment);
        EXPECT_EQ(seconds_at_local_time(local), moment) << moment;
    }
    // The second showing of a repeated reading reads back as the first.
    EXPECT_EQ(seconds_at_local_time(local_time_at(1792888200 + 3600)), 1792888200);
}
