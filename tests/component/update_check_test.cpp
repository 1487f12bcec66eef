// The update check's decision, texts and addresses, and its fetch on a worker thread: the real
// tolvane-fetch (or a stand-in for a broken one) against a real server on 127.0.0.1. On Windows
// the stand-ins are copies of process_stand_in.exe; the cases with the real tolvane-fetch and
// the server run on Linux only so far.
#include "update/update_check.h"

#include "release_version.h"

#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include "loopback_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string description(const std::string& build) {
    return "<?xml version=\"1.0\"?><tolvane><release><build value=\"" + build +
           "\"/><version value=\"2.1\"/><date value=\"2026-03-01\"/>"
           "<download_link value=\"https://downloads.quarrow.example/t.run\"/><size value=\"10\"/>"
           "<filename value=\"t.run\"/><signature value=\"0123456789abcdef0123456789abcdef\"/>"
           "<pad_file value=\"p\"/><description value=\"d\"/></release></tolvane>";
}

std::wstring wide(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Sets or clears QUARROW_META_URL for one test.
class MetaUrlOverride {
  public:
    // A null value becomes nullopt so the variable is cleared rather than set to an empty string.
    // The test of the base URL checks the unset and the empty case separately.
    explicit MetaUrlOverride(const char* value)
        : env_("QUARROW_META_URL", value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}

  private:
    ScopedEnv env_;
};

// The fetch program of this build (tests/update.cmake).
std::string fetch_program() {
    // Reached as a default argument of fetch_to_end, outside any assertion. Aborting the whole run
    // is needed because constructing std::string from a null pointer is undefined, and no fetch
    // case can run without the program anyway.
    const char* program = std::getenv("TOLVANE_FETCH_PROGRAM");
    if (program == nullptr) {
        std::fprintf(stderr, "TOLVANE_FETCH_PROGRAM must be set (see tests/update.cmake)\n");
        std::abort();
    }
    return program;
}

#ifdef _WIN32
// Windows has no zombies to look for: a process is reaped when its last handle closes, and the
// fetch's job kills whatever is left in it.
std::vector<int> children_named(const std::string&) {
    // Always empty, so the checks on children_when_done compare equal on this platform.
    return {};
}
#else
// This process's children whose command name is `name` (as the kernel keeps it: the file name,
// at most 15 bytes), running or not yet reaped.
std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> found;
    // The kernel truncates the command name to 15 bytes, so the wanted name is cut the same way.
    // For example, "/x/some-long-program-name" becomes "some-long-progr".
    const std::string comm = std::filesystem::path(name).filename().string().substr(0, 15);
    // Each numeric /proc entry is one process. A process that vanishes during the scan leaves an
    // empty stat line, which the parenthesis check below skips.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Skips entries that are not process ids, such as "self".
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (comm) state ppid ...": the name may hold spaces, so split at the last ')'.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        char state = 0;
        int ppid = 0;
        // The state is read only to reach the parent id that follows it. An unreaped child (state
        // Z) keeps its parent id, so zombies are matched as well as running children.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
            stat.substr(open + 1, close - open - 1) == comm)
            found.push_back(std::stoi(pid));
    }
    return found;
}

#endif

// Runs one fetch to its end: the result, how often and from which thread notify came.
struct Finished {
    UpdateFetchResult result;
    // Whether the finished fetch offers an update to a build of 0, that is, whether its body holds
    // a valid description with a positive build.
    bool offered_at_0 = false;
    int calls = 0;
    bool notified_from_worker = false;
    // Sampled right after the first notify returns, before release, so a non-empty list means the
    // program was still around when completion was reported.
    std::vector<decltype(children_named(""))::value_type> children_when_done; // reaped before notify
};

// Blocks until the fetch notifies, then records its state and releases it. It must not be used on
// a fetch that never notifies.
Finished fetch_to_end(const std::wstring& url, const UpdateFetchBounds& bounds = {},
                      const std::string& program = fetch_program()) {
    // The promise can be fulfilled only once, because a second set_value throws. Repeat
    // notifications are therefore only counted, and the tests expect the count to be exactly 1.
    std::promise<std::thread::id> notified;
    std::atomic<int> calls{0};
    UpdateFetch* fetch = start_update_fetch(
        url,
        [&] {
            // fetch_add returns the previous value, so only the call that moves the count from 0
            // to 1 sets the promise.
            if (calls.fetch_add(1) == 0)
                notified.set_value(std::this_thread::get_id());
        },
        bounds, program);
    Finished finished;
    // A null fetch will never notify, so returning here avoids blocking forever on the future.
    if (fetch == nullptr) {
        ADD_FAILURE() << "no fetch started";
        return finished;
    }
    // get() waits for the first notify. Comparing thread ids shows whether notify ran on a thread
    // other than the test's own.
    finished.notified_from_worker = notified.get_future().get() != std::this_thread::get_id();
    finished.children_when_done = children_named(program);
    EXPECT_TRUE(update_fetch_done(fetch));
    if (const UpdateFetchResult* result = update_fetch_result(fetch))
        finished.result = *result;
    else
        ADD_FAILURE() << "done without a result";
    finished.offered_at_0 = update_fetch_offers_update(fetch, 0);
    // Every description these tests serve has a build of at most 7, and 7 is not above 7, so no
    // result may offer an update to build 7.
    EXPECT_FALSE(update_fetch_offers_update(fetch, 7));
    // release_update_fetch takes the pointer by reference and is expected to null it.
    release_update_fetch(fetch);
    EXPECT_EQ(fetch, nullptr);
    // The count is read after release, so a second notify arriving during release would still be
    // caught.
    finished.calls = calls.load();
    return finished;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

#ifndef _WIN32
// A stand-in fetch program: a shell script in folder.
std::string stand_in(const std::filesystem::path& folder, const std::string& name, const std::string& script,
                     mode_t mode = 0755) {
    const std::filesystem::path path = folder / name;
    // The shebang makes /bin/sh run the script. The script is written first so that chmod applies
    // the mode to a file that exists.
    write_text_file(path, "#!/bin/sh\n" + script + "\n");
    // The default 0755 makes the script executable. The 0644 case uses this to test a program that
    // cannot be started.
    chmod(path.c_str(), mode);
    return path.string();
}
#endif

} // namespace

TEST(UpdateCheck, OffersOnlyABuildAboveItsOwn) {
    struct Case {
        std::string body;
        int32_t own_build;
        bool offered;
    };
    // An update is offered only when the described build is strictly above the caller's own. For
    // example, 7 against own 7 is refused and 8 against 7 is offered; negative and unparsable
    // builds are never offered.
    const Case cases[] = {
        {description("0"), 0, false},
        {description("-3"), 0, false},
        {description("1"), 0, true},
        {description("7"), 0, true},
        {description("7"), 7, false},
        {description("8"), 7, true},
        {description("7abc"), 0, false}, // the engine library reads no build from it: 0
        {"<tolvane><release><build value=\"9\"/></release></tolvane>", 0, false}, // fields missing
        {"not xml at all", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " / own " + std::to_string(c.own_build));
        EXPECT_EQ(update_offered(c.body.data(), c.body.size(), c.own_build), c.offered);
    }
    // A null body of size zero yields no offer rather than a read.
    EXPECT_FALSE(update_offered(nullptr, 0, 0));
}

TEST(UpdateCheck, QuestionAndCopyErrorTextsAreExact) {
    EXPECT_EQ(update_question_caption(), L"Updates Detected");
    EXPECT_EQ(
        update_question_text(),
        L"A new version of Tolvane is available.  Would you like to launch the web updater to download and "
        L"install it?\r\n\r\nTo disable checking for updates in the future, use the Help menu.");
    EXPECT_EQ(copy_error_caption(), L"Copy Error");
    // The given address is appended verbatim at the end of the text.
    EXPECT_EQ(
        copy_error_text(L"https://site.example/"),
        L"Unable to launch web updater.  Are you sure the updater is not already running?  If the problem "
        L"persists, please try updating manually by visiting https://site.example/");
    EXPECT_EQ(maker_site_url(), wide(QUARROW_SITE_URL));
}

TEST(UpdateCheck, BaseUrlComesFromTheEnvironmentWhenSet) {
    {
        MetaUrlOverride unset(nullptr);
        EXPECT_EQ(update_meta_base_url(), wide(QUARROW_META_BASE_URL));
        EXPECT_EQ(release_description_url(), wide(QUARROW_META_BASE_URL) + L"release_tolvane.xml");
    }
    {
        // An empty variable falls back to the built-in base, the same as an unset one.
        MetaUrlOverride empty("");
        EXPECT_EQ(update_meta_base_url(), wide(QUARROW_META_BASE_URL));
    }
    {
        MetaUrlOverride staging("http://127.0.0.1:8080/staging/meta/");
        // The file name is appended to the base with no separator added, so the override ends in
        // '/'.
        EXPECT_EQ(release_description_url(), L"http://127.0.0.1:8080/staging/meta/release_tolvane.xml");
    }
    EXPECT_EQ(tolvane_build_number(), TOLVANE_BUILD_NUMBER);
}

#ifndef _WIN32
TEST(UpdateCheck, FetchOnAWorkerThreadNotifiesOnceTheAnswerIsIn) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www" / "meta");
    write_text_file(temp / "www" / "meta" / "release_tolvane.xml", description("7"));
    LoopbackServer server(temp / "www");
    // Points the base at the loopback server, so release_description_url resolves to the file
    // written above.
    MetaUrlOverride local(server.url("/meta/").c_str());

    // The first URL serves description("7"), which loads and offers an update to build 0. The
    // second is missing, so it fails with an empty body. For both, loaded equals the expected
    // offer.
    for (const auto& [url, offered_at_0] :
         {std::pair{release_description_url(), true}, std::pair{server.wurl("/meta/missing.xml"), false}}) {
        const Finished finished = fetch_to_end(url);
        EXPECT_TRUE(finished.notified_from_worker);
        EXPECT_EQ(finished.calls, 1);
        EXPECT_EQ(finished.children_when_done, std::vector<pid_t>{});
        EXPECT_EQ(finished.offered_at_0, offered_at_0);
        EXPECT_EQ(finished.result.loaded, offered_at_0);
        EXPECT_FALSE(finished.result.program_failed);
        if (offered_at_0) {
            EXPECT_EQ(finished.result.body, description("7"));
            EXPECT_EQ(finished.result.failure, "");
        } else {
            EXPECT_EQ(finished.result.body, "");
            EXPECT_TRUE(contains(finished.result.failure, "Failed to load: ")) << finished.result.failure;
        }
    }
    // The server records request paths in order. Exactly these two show that each fetch made one
    // request and nothing retried.
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/meta/release_tolvane.xml", "/meta/missing.xml"}));
}

TEST(UpdateCheck, AServerThatFailsOrMisbehavesEndsAtTheBoundsAsAFailedFetch) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www" / "meta");
    std::string large = description("7");
    // The trailing spaces keep the description valid at exactly 2000 bytes. It is over the
    // 1000-byte bound below and exactly at the 2000-byte bound used at the end.
    large.resize(2000, ' ');
    write_text_file(temp / "www" / "meta" / "large.xml", large);
    LoopbackServer server(
        temp / "www", {"/meta/error.xml=status:500", "/meta/trickle.xml=trickle", "/meta/endless.xml=endless",
                       "/meta/file.xml=redirect:file:///etc/passwd", "/meta/loop.xml=redirect-loop"});
    struct Case {
        const char* path;
        UpdateFetchBounds bounds;
        const char* failure_part;
    };
    UpdateFetchBounds small_body;
    small_body.max_body_bytes = 1000;
    UpdateFetchBounds impatient;
    // A transfer that stays below 100 bytes per second for 1 second is abandoned, which ends the
    // trickling response.
    impatient.low_speed_bytes_per_second = 100;
    impatient.low_speed_seconds = 1;
    UpdateFetchBounds few_redirects;
    few_redirects.max_redirects = 2;
    // Each case must end as a failed fetch with an empty body, and its single-line failure text
    // must contain the given part.
    const Case cases[] = {
        {"/meta/error.xml", {}, "500"},
        {"/meta/large.xml", small_body, "Maximum file size exceeded"}, // told by its Content-Length
        {"/meta/endless.xml", small_body, "larger than the limit of 1000 bytes"},
        {"/meta/trickle.xml", impatient, "Failed to load: "},
        {"/meta/file.xml", {}, "Failed to load: "},
        {"/meta/loop.xml", few_redirects, "Maximum (2) redirects followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Finished finished = fetch_to_end(server.wurl(c.path), c.bounds);
        EXPECT_EQ(finished.calls, 1);
        EXPECT_EQ(finished.children_when_done, std::vector<pid_t>{});
        EXPECT_FALSE(finished.result.loaded);
        EXPECT_FALSE(finished.offered_at_0);
        EXPECT_FALSE(finished.result.program_failed);
        EXPECT_EQ(finished.result.body, "");
        EXPECT_TRUE(contains(finished.result.failure, c.failure_part)) << finished.result.failure;
        EXPECT_FALSE(contains(finished.result.failure, "\n"));
    }
    // The same description within the bound is taken.
    UpdateFetchBounds roomy;
    // A body of exactly max_body_bytes, 2000 here, is accepted, so the bound is inclusive.
    roomy.max_body_bytes = 2000;
    const Finished finished = fetch_to_end(server.wurl("/meta/large.xml"), roomy);
    EXPECT_TRUE(finished.result.loaded) << finished.result.failure;
    EXPECT_TRUE(finished.offered_at_0);
}

TEST(UpdateCheck, AFetchProgramThatIsMissingOrMisbehavesFailsTheCheckSilently) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www" / "meta");
    const std::filesystem::path release = temp / "www" / "meta" / "release_tolvane.xml";
    write_text_file(release, description("7"));
    LoopbackServer server(temp / "www");
    UpdateFetchBounds bounds;
    // at-bound writes exactly 1000 bytes and loads, while over-bound writes 1001 and fails, so the
    // program's output bound is inclusive.
    bounds.max_body_bytes = 1000;

    struct Case {
        std::string program;
        bool loaded;
        std::string failure_part;
        // The hangs case lowers this to 1 second. Its expected "11 s" means 1 second of time-out
        // plus 10 seconds of grace before the kill.
        int32_t timeout_seconds = 50;
    };
    // Single quotes make the shell pass a temporary path containing spaces to cat as one argument.
    const std::string quoted_release = "'" + release.string() + "'";
    const Case cases[] = {
        // A stand-in that answers as the program does shows the others fail for their own reason.
        {stand_in(temp.path(), "answers", "cat " + quoted_release), true, ""},
        {stand_in(temp.path(), "at-bound", "yes | head -c 1000"), true, ""},
        {(temp / "missing").string(), false, "cannot start " + (temp / "missing").string()},
        {stand_in(temp.path(), "not-executable", "cat " + quoted_release, 0644), false, "cannot start"},
        {stand_in(temp.path(), "crashes", "kill -SEGV $$"), false, "was ended by signal 11"},
        {stand_in(temp.path(), "over-bound", "yes | head -c 1001"), false, "wrote more than 1000 bytes"},
        {stand_in(temp.path(), "endless", "exec yes"), false, "wrote more than 1000 bytes"},
        {stand_in(temp.path(), "odd-code", "echo confused >&2; exit 3"), false,
         "ended with code 3: confused"},
        // Killed with its whole group once past the transfer's time-out and the grace after it,
        // though the sleep it started still holds its output open.
        {stand_in(temp.path(), "hangs", "sleep 1000"), false, "did not end within 11 s", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // bounds is shared across cases, so the time-out is set afresh from each case.
        bounds.timeout_seconds = c.timeout_seconds;
        const Finished finished = fetch_to_end(server.wurl("/meta/release_tolvane.xml"), bounds, c.program);
        EXPECT_EQ(finished.calls, 1);
        EXPECT_EQ(finished.children_when_done, std::vector<pid_t>{});
        EXPECT_EQ(finished.result.loaded, c.loaded) << finished.result.failure;
        // The server is healthy, so every failure here is the program's own and must set
        // program_failed.
        EXPECT_EQ(finished.result.program_failed, !c.loaded);
        EXPECT_TRUE(contains(finished.result.failure, c.failure_part)) << finished.result.failure;
        if (!c.loaded) {
            EXPECT_FALSE(finished.offered_at_0);
            EXPECT_EQ(finished.result.body, "");
        }
    }
    EXPECT_EQ(fetch_to_end(server.wurl("/meta/release_tolvane.xml"), bounds, cases[0].program).offered_at_0,
              true);
    // None of the stand-ins fetched: the server saw nobody.
    EXPECT_EQ(server.requests(), std::vector<std::string>{});
}

TEST(UpdateCheck, ReleasingAStalledFetchKillsAndReapsTheProgramAtOnceWithoutNotifying) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www");
    // Every path under /meta/ stalls, so the fetch program waits without ever getting an answer.
    LoopbackServer server(temp / "www", {"/meta/*=stall"});

    std::atomic<int> calls{0};
    // Network bounds far beyond the test's own time limit: only abandoning can end this fetch.
    UpdateFetchBounds patient;
    patient.low_speed_seconds = 3600;
    patient.timeout_seconds = 3600;
    UpdateFetch* fetch = start_update_fetch(
        server.wurl("/meta/release_tolvane.xml"), [&] { ++calls; }, patient, fetch_program());
    ASSERT_NE(fetch, nullptr);
    // Waiting until the server has seen the request ensures the program is running before its
    // process is looked up.
    ASSERT_TRUE(server.wait_for_requests(1));
    const std::vector<pid_t> running = children_named(fetch_program());
    ASSERT_EQ(running.size(), 1u);
    EXPECT_FALSE(update_fetch_done(fetch));
    EXPECT_EQ(update_fetch_result(fetch), nullptr);
    EXPECT_FALSE(update_fetch_offers_update(fetch, 0));

    release_update_fetch(fetch);
    EXPECT_EQ(fetch, nullptr);
    EXPECT_EQ(calls.load(), 0);
    // Gone and reaped: no zombie left behind, nothing left to wait for.
    EXPECT_EQ(children_named(fetch_program()), std::vector<pid_t>{});
    // Signal 0 only tests whether the pid exists. A zombie would still exist, so ESRCH shows the
    // child was both killed and reaped.
    EXPECT_EQ(kill(running[0], 0), -1);
    EXPECT_EQ(errno, ESRCH);
    int status = 0;
    // ECHILD shows that no child with this id is left to wait for, because release already waited
    // on it.
    EXPECT_EQ(waitpid(running[0], &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    UpdateFetch* none = nullptr;
    release_update_fetch(none); // releasing nothing is harmless
}

TEST(UpdateCheck, TheFetchProgramLiesBesideTheRunningExecutable) {
    // /proc/self/exe links to the running test executable, whose folder should hold the fetch
    // program.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(update_fetch_program(), (self.parent_path() / "tolvane-fetch").string());
}
#endif

#ifdef _WIN32
namespace {

std::filesystem::path test_program_folder() {
    wchar_t path[4096];
    // A null module handle gives the running executable's path. The returned length excludes the
    // terminating null.
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::string utf8(const std::filesystem::path& path) {
    // The library takes program paths as UTF-8 bytes in a std::string, so the char8_t bytes are
    // copied unchanged.
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

// A copy of process_stand_in.exe that behaves as its name says.
std::string stand_in(const std::filesystem::path& folder, const std::string& mode) {
    const std::filesystem::path copy = folder / (mode + ".exe");
    // overwrite_existing lets the same mode be copied again into a folder that already holds it.
    std::filesystem::copy_file(test_program_folder() / "process_stand_in.exe", copy,
                               std::filesystem::copy_options::overwrite_existing);
    return utf8(copy);
}

// A process is gone once a handle to it is signalled, or none can be opened.
bool process_gone(DWORD pid) {
    // Only SYNCHRONIZE is needed to wait on the process. If no handle can be opened, the id is
    // treated as gone.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return true;
    // A zero time-out tests whether the process has ended without waiting.
    const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return gone;
}

// The two ids a "hangs" stand-in writes once it has started its sleeping copy.
std::vector<DWORD> hanging_processes(const std::filesystem::path& folder) {
    const std::filesystem::path pids = folder / "hangs.pids";
    for (int i = 0; i < 1000 && !std::filesystem::exists(pids); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<DWORD> ids;
    unsigned long a = 0, b = 0;
    // A missing or malformed file yields an empty list, which fails the callers' size assertion.
    if (std::sscanf(read_text_file(pids).c_str(), "%lu %lu", &a, &b) == 2)
        ids = {static_cast<DWORD>(a), static_cast<DWORD>(b)};
    return ids;
}

} // namespace

TEST(UpdateCheck, AFetchProgramThatIsMissingOrMisbehavesFailsTheCheckSilently) {
    TempDir temp;
    write_text_file(temp / "answers.txt", description("7"));
    // The name ends in .exe but the content is not a runnable program, so starting it fails with
    // "cannot start".
    write_text_file(temp / "not-executable.exe", "MZ but no program");
    UpdateFetchBounds bounds;
    bounds.max_body_bytes = 1000;
    struct Case {
        std::string program;
        bool loaded;
        std::string failure_part;
        int32_t timeout_seconds = 50;
    };
    const std::string missing = utf8(temp / "missing.exe");
    const Case cases[] = {
        // A stand-in that answers as the program does shows the others fail for their own reason.
        {stand_in(temp.path(), "answers"), true, ""},
        {stand_in(temp.path(), "at-bound"), true, ""},
        {missing, false, "cannot start " + missing + ": "},
        {utf8(temp / "not-executable.exe"), false, "cannot start"},
        {stand_in(temp.path(), "crashes"), false, "crashed with exception 0xC0000005"},
        {stand_in(temp.path(), "over-bound"), false, "wrote more than 1000 bytes"},
        {stand_in(temp.path(), "endless"), false, "wrote more than 1000 bytes"},
        {stand_in(temp.path(), "odd-code"), false, "ended with code 3: confused"},
        // Killed with its whole job once past the transfer's time-out and the grace after it,
        // though the copy it started still holds its output open.
        {stand_in(temp.path(), "hangs"), false, "did not end within 11 s", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        bounds.timeout_seconds = c.timeout_seconds;
        const Finished finished =
            fetch_to_end(L"http://127.0.0.1:9/meta/release_tolvane.xml", bounds, c.program);
        EXPECT_EQ(finished.calls, 1);
        EXPECT_TRUE(finished.notified_from_worker);
        EXPECT_EQ(finished.result.loaded, c.loaded) << finished.result.failure;
        EXPECT_EQ(finished.result.program_failed, !c.loaded);
        EXPECT_TRUE(contains(finished.result.failure, c.failure_part)) << finished.result.failure;
        EXPECT_EQ(finished.offered_at_0, c.loaded && c.program == cases[0].program);
        if (!c.loaded) {
            EXPECT_EQ(finished.result.body, "");
        }
    }
    const std::vector<DWORD> hung = hanging_processes(temp.path());
    ASSERT_EQ(hung.size(), 2u);
    EXPECT_TRUE(process_gone(hung[0]));
    EXPECT_TRUE(process_gone(hung[1])) << "what the program started goes with it";
}

TEST(UpdateCheck, ReleasingAStalledFetchKillsTheProgramAndWhatItStartedAtOnceWithoutNotifying) {
    TempDir temp;
    std::atomic<int> calls{0};
    UpdateFetchBounds patient;
    // A one-hour time-out means only release can end this fetch within the test.
    patient.timeout_seconds = 3600;
    UpdateFetch* fetch = start_update_fetch(
        L"http://127.0.0.1:9/meta/release_tolvane.xml", [&] { ++calls; }, patient,
        stand_in(temp.path(), "hangs"));
    ASSERT_NE(fetch, nullptr);
    // Waiting for the ids ensures the sleeping copy has started before release is tried.
    const std::vector<DWORD> hung = hanging_processes(temp.path());
    ASSERT_EQ(hung.size(), 2u);
    EXPECT_FALSE(process_gone(hung[0]));
    EXPECT_FALSE(update_fetch_done(fetch));
    EXPECT_EQ(update_fetch_result(fetch), nullptr);

    release_update_fetch(fetch);
    EXPECT_EQ(fetch, nullptr);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(process_gone(hung[0]));
    EXPECT_TRUE(process_gone(hung[1]));

    UpdateFetch* none = nullptr;
    release_update_fetch(none); // releasing nothing is harmless
}

TEST(UpdateCheck, TheFetchProgramLiesBesideTheRunningExecutable) {
    const std::string program = update_fetch_program();
    // The string is converted back through UTF-8 so the two values compare as paths.
    EXPECT_EQ(std::filesystem::path(std::u8string(program.begin(), program.end())),
              test_program_folder() / "tolvane-fetch.exe");
}
#endif
