// run_update's decisions against a real HTTP server on 127.0.0.1, with real files in a real
// updater folder. The host records the message boxes and progress updates and runs the
// installer as a real program through the updater's own launcher, so exit codes come from real
// programs: shell scripts on Linux, on Windows a small program that exits with its last byte.
#include "run_update.h"

#include "installer_download.h"
#include "installer_process.h"
#include "md5.h"
#include "paths.h"
#include "release_signature.h"
#include "release_signing.h"
#include "temp_dir.h"
#include "updater_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::update_result;

// Site name passed to run_update_steps. The advice below names the same site, and every expected
// error message ends with that advice, so the two must change together.
const std::wstring site = L"Quarrow";
// Appended after two CR LF pairs to every error and retry message these tests expect.
// expect_only_error compares whole messages, so any change to the wording or the line breaks fails
// every error case.
const std::wstring advice =
    L"\r\n\r\nAlternatively, you can attempt to download the software directly from Quarrow.";
// Expected when the description itself could not be fetched (statuses 404, 500 and 503 below). It
// comes in a retry box, because the network may work on a second try.
const std::wstring not_fetched_text =
    L"Unable to download the requested file!  Please check your internet connection and try again later.";
// Expected when the description arrived but cannot be used: not XML, no release element, empty, a
// field missing, or a file name that is not plain. It comes in a plain error box, since the same
// bytes would arrive again.
const std::wstring unusable_text = L"Unable to retrieve information about the requested file.";
// Expected when the installer transfer fails: a 404, the user's Cancel, a scheme other than
// HTTP(S), a server error, a refused connection, or a body cut short under its declared length.
const std::wstring not_completed_text =
    L"The download was not completed successfully.  Please try again at a later time.";
// Expected for a size mismatch: more bytes than declared, a declared size of zero or below, a
// server that never stops, or a short body with no declared length.
const std::wstring size_text =
    L"The downloaded file appears to be incomplete or corrupt.  Please try again at a later time.";
// Expected for an MD5 or SHA-256 mismatch, and also for every signature refusal (see
// expect_refused). The box never tells the two apart; only the log line names the failed check.
const std::wstring digest_text = L"The downloaded file appears to be incomplete or corrupt (check sum.)  "
                                 L"Please try again at a later time.";
// Expected when the download cannot be written, which ReportsAnInstallerThatCannotBeSaved provokes
// with an updater folder that does not exist.
const std::wstring save_text = L"Unable to save the downloaded file.  Please try again at a later time.";
// Expected when the installer exits with a nonzero code or cannot be started at all.
const std::wstring install_text =
    L"The installation does not appear to have completed successfully.  Please try again at a later time.";

// One recorded message box. The host methods set kind to "error", "retry", "notice" or "question",
// so tests can check both the order and the kind of each box.
struct box {
    std::string kind;
    std::wstring message;
    std::wstring caption;
};

// Host that records everything the updater shows or asks and checks its ordering rules as it goes.
// opened and closed count progress dialogs, so opened == closed means no dialog is open. Error and
// retry boxes, and the installer run, are allowed only in that state; progress updates only when
// exactly one dialog is open. run_installer really starts the saved file, so exit codes come from
// real programs.
class RecordingHost : public engine::update_host {
  public:
    void show_error_box(const std::wstring& message, const std::wstring& caption) override {
        // Fails if an error box would appear while a progress dialog is still open. The box is
        // still recorded, so later expectations also see it.
        EXPECT_EQ(opened, closed) << "an error box under the progress dialog";
        boxes.push_back({"error", message, caption});
    }
    // Returns on_retry() when a test set it. Otherwise it returns false, which the updater takes
    // as Cancel: without on_retry, a network failure ends the run after one box.
    bool ask_retry_box(const std::wstring& message, const std::wstring& caption) override {
        EXPECT_EQ(opened, closed) << "a retry box under the progress dialog";
        boxes.push_back({"retry", message, caption});
        return on_retry ? on_retry() : false;
    }
    void show_notice_box(const std::wstring& message, const std::wstring& caption) override {
        boxes.push_back({"notice", message, caption});
    }
    // Answers with answer_yes, which defaults to true, so a conflicting file in the updater folder
    // is deleted unless a test answers no.
    bool ask_yes_no_box(const std::wstring& message, const std::wstring& caption) override {
        boxes.push_back({"question", message, caption});
        return answer_yes;
    }
    // Counts opened dialogs and keeps the URL and declared size for checking. The third argument
    // is ignored.
    void open_progress(const std::wstring& url, long long size, const std::wstring&) override {
        ++opened;
        progress_url = url;
        progress_size = size;
    }
    // Returning false reports the user's Cancel. Once cancel is set, the next update during a
    // transfer ends it, which the cancel case uses.
    bool update_progress(int percent, const std::wstring& message) override {
        EXPECT_EQ(opened, closed + 1) << "progress update without an open dialog";
        percents.push_back(percent);
        messages.push_back(message);
        return !cancel;
    }
    void close_progress() override { ++closed; }
    // Records the path, the mode (POSIX only) and the content before starting, because the updater
    // removes the file once it returns; tests later find the folder empty. Returns the program's
    // real exit code, or -1 when installer_process cannot start it.
    int run_installer(const std::wstring& path) override {
        EXPECT_EQ(opened, closed) << "the progress dialog must be gone while the installer runs";
        ran_path = path;
        const std::string file = engine::narrow_path(path);
#ifndef _WIN32
        struct stat info {};
        // Keeps permission, setuid, setgid and sticky bits (mask 07777). A failed stat records 0,
        // which no test expects.
        ran_mode = stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
#endif
        // Read before the run so tests can compare it with the published bytes, including the
        // bytes of an installer that cannot start.
        ran_content = read_text_file(file);
        engine::installer_process installer;
        return installer.start(path) ? installer.wait() : -1;
    }
    // Counted: the success path expects exactly one raise.
    void bring_to_front() override {
        ++raised;
    }
    // Only records the request; the test process goes on, and tests check ended to tell success
    // from refusal.
    void end_program() override {
        ended = true;
    }
    // Signature refusals are expected to write exactly one line here; every installed case expects
    // none.
    void log(const std::wstring& line) override {
        logged.push_back(line);
    }

    bool answer_yes = true;
    // Makes every update_progress call answer Cancel.
    bool cancel = false;
    // The answer to a retry box (Retry when true); none answers Cancel.
    std::function<bool()> on_retry;
    // Every box in the order shown; expect_only_error requires exactly one.
    std::vector<box> boxes;
    // opened and closed must be equal when any run ends, whatever path it took.
    int opened = 0, closed = 0, raised = 0;
    std::wstring progress_url;
    long long progress_size = 0;
    // Filled in step with messages: entry i of each comes from the same update_progress call.
    std::vector<int> percents;
    std::vector<std::wstring> messages;
    std::wstring ran_path;
    // Stays 0 on Windows, where no mode is read.
    unsigned ran_mode = 0;
    std::string ran_content;
    bool ended = false;
    std::vector<std::wstring> logged;
};

// Writes the bytes to a scratch file, hashes them with the engine's own file MD5 routine and
// deletes the scratch file again. The digest is returned as narrow text for the description's
// signature field. The scratch path is reused by every call.
std::string md5_of(const std::string& bytes, const fs::path& scratch) {
    write_text_file(scratch, bytes);
    const std::wstring digest = engine::md5_file_hex(engine::widen_path(scratch.string()));
    fs::remove(scratch);
    return engine::narrow_path(digest);
}

// Same as md5_of, but through digest_file. Only the SHA-256 hex string of the filled file_digests
// is used.
std::string sha256_of(const std::string& bytes, const fs::path& scratch) {
    write_text_file(scratch, bytes);
    engine::file_digests digests;
    engine::digest_file(engine::widen_path(scratch.string()), digests);
    fs::remove(scratch);
    return engine::narrow_path(digests.sha256_hex);
}

#ifdef _WIN32
// The stand-in program with the exit code as its last byte. Byte 12 lies in the program's
// MS-DOS header (a field Windows does not read), so a copy with it flipped still runs and exits 0.
std::string installer_script(int exit_code) {
    // The copied program followed by one extra byte holding the exit code; these tests use only 0
    // and 1.
    return read_text_file(INSTALLER_STAND_IN) + static_cast<char>(exit_code);
}
// Bytes Windows will not start as a program.
const std::string unstartable_installer = "this is not a program\r\n";
#else
// Byte 12 lies in the comment, so a copy with it flipped still runs and exits 0.
std::string installer_script(int exit_code) {
    // "#!/bin/sh\n" fills bytes 0 to 9, so byte 12 is the 'i' of "installer". The exit code is the
    // only part that varies between cases.
    return "#!/bin/sh\n# installer\nexit " + std::to_string(exit_code) + "\n";
}
// The first line names an interpreter that does not exist. Whether the start fails (-1) or the
// exit does, the test expects installation_failed.
const std::string unstartable_installer = "#!/nonexistent/interpreter\n";
#endif

// The fields of a release description; each can be changed, or left out with `omit`.
struct description {
    // Looked up with at() in xml(), so each of the nine names must be present unless it is the
    // omitted one; publish fills all nine.
    std::map<std::string, std::string> fields;
    // Compared with each of the nine names. A default description matches none of them and writes
    // all nine.
    std::string omit;
    // The optional fields after the nine, in order; those without a value are left out.
    std::optional<std::string> sha256, ed25519, product, ed25519_v2;

    // Builds the whole description on one line: one empty element per field with a value
    // attribute, in a fixed order, inside a release element. Values are inserted as they are.
    std::string xml() const {
        std::string text = "<?xml version=\"1.0\"?>\n<quarrow><release>";
        for (const char* name : {"build", "version", "date", "download_link", "size", "filename", "signature",
                                 "pad_file", "description"}) {
            if (omit != name)
                text += std::string("<") + name + " value=\"" + fields.at(name) + "\"/>";
        }
        // A reset optional leaves its element out, while an empty string writes value="". The
        // signature tests rely on this to tell a missing ed25519_v2 (signature_missing) from an
        // empty one (signature_malformed).
        if (sha256)
            text += "<sha256 value=\"" + *sha256 + "\"/>";
        if (ed25519)
            text += "<ed25519 value=\"" + *ed25519 + "\"/>";
        if (product)
            text += "<product value=\"" + *product + "\"/>";
        if (ed25519_v2)
            text += "<ed25519_v2 value=\"" + *ed25519_v2 + "\"/>";
        return text + "</release></quarrow>\n";
    }
};

// Quotes text as a JSON string for the server's route table. A quote or backslash gets a backslash
// in front, and a newline becomes the two characters \n. For example, a"b followed by a newline
// becomes "a\"b\n". Other control characters pass through unchanged. Doubling backslashes keeps
// Windows paths intact.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Fixture with an updater folder and a site folder under one temporary directory, a loopback
// server serving that directory, and a recording host. Each test starts with an exit-0 installer
// already published and a matching description on the server.
class RunUpdate : public ::testing::Test {
  protected:
    // The folders must exist before publish writes the site file, and the server must run before
    // any URL is built from it. A failed ASSERT here stops the test before its body.
    void SetUp() override {
        fs::create_directories(dir / "QuarrowWebUpdater");
        fs::create_directories(dir / "site");
        ASSERT_TRUE(server.running());
        // The folder handed to the updater. Tests may point it elsewhere before run().
        folder = engine::widen_path((dir / "QuarrowWebUpdater").string());
        publish(installer_script(0));
    }

    // Publishes `bytes` as the installer with a matching description; the routes can then be
    // changed by the test.
    void publish(const std::string& bytes) {
        // Kept so tests can compare what the host ran with what was published.
        installer = bytes;
        write_text_file(dir / "site" / "setup.sh", bytes);
        // Size and MD5 are computed from the bytes, so a fresh publish always describes the
        // installer correctly. The saved file name differs from the served name setup.sh: the
        // updater saves under the description's filename, which is what installer_path returns.
        release.fields = {{"build", "7"},
                          {"version", "1.1"},
                          {"date", "2026-12-01"},
                          {"download_link", server.url("/files/setup.sh")},
                          {"size", std::to_string(bytes.size())},
                          {"filename", "tolvane_setup.sh"},
                          {"signature", md5_of(bytes, dir / "scratch")},
                          {"pad_file", ""},
                          {"description", "Tolvane 1.1"}};
        // Kept apart from the description so a test can swap how the installer is served and then
        // call serve().
        installer_route = R"({"file": )" + json_text(served_path(dir / "site" / "setup.sh")) + "}";
        serve();
    }

    // Rebuilds the route table from the current release and installer_route. Changes to either
    // take effect only once this is called again.
    void serve() const {
        server.set_routes(R"({"/meta/release_tolvane.xml": {"text": )" + json_text(release.xml()) +
                          R"(}, "/files/setup.sh": )" + installer_route + "}");
    }

    // Reads the fixture's fields at call time: folder, description URL, site, and the command-line
    // triple (built-in key, product, installed build). Tests set these before calling.
    update_result run() {
        return engine::run_update_steps(host, folder,
                                        engine::widen_path(server.url("/meta/release_tolvane.xml")), site,
                                        {update_key, product, installed_build});
    }

    fs::path installer_path() const { return dir / "QuarrowWebUpdater" / "tolvane_setup.sh"; }

    // Counts installer requests in the server's whole log, including earlier runs in the same
    // test. The digest test therefore expects 2 after its two runs.
    int installer_requests() const {
        int count = 0;
        for (const auto& path : server.requests())
            count += path == "/files/setup.sh";
        return count;
    }

    // Empty after a run means the updater removed both downloads and anything it had saved.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "QuarrowWebUpdater"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // One box of that kind: "error", or "retry" for a network failure, which offers Retry.
    void expect_only_error(const std::wstring& message, const std::string& kind = "error") const {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].kind, kind);
        EXPECT_EQ(host.boxes[0].message, message);
        EXPECT_EQ(host.boxes[0].caption, L"Download Error");
        EXPECT_EQ(host.opened, host.closed) << "the progress dialog must be closed on every way out";
        EXPECT_FALSE(host.ended);
    }

    // Declared before server, which serves from its path. Members are destroyed in reverse order,
    // so the server stops before the directory goes.
    TempDir dir;
    UpdaterHttpServer server{dir.path()};
    std::wstring folder;
    std::string installer;
    description release;
    std::string installer_route;
    RecordingHost host;
    // An empty key means no key is built in. The signed tests show that signatures, product and
    // build are then not checked.
    std::string update_key; // the key built into the updater; none by default
    // The updater's command line: "-p tolvane", as Tolvane starts it, and no installed build.
    std::wstring product = L"tolvane";
    // nullopt means the command line gave no installed build, so the build is not compared.
    std::optional<long long> installed_build;
};

// The full success path: check, run, a single Success notice, and a request to end the program.
TEST_F(RunUpdate, InstallsACheckedInstallerAndEndsTheProgramOnExitCodeZero) {
    EXPECT_EQ(run(), update_result::installed);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, "notice");
    EXPECT_EQ(host.boxes[0].caption, L"Success");
    EXPECT_EQ(
        host.boxes[0].message,
        L"The update appears to have completed successfully!  Thanks for keeping your software up to date.");
    EXPECT_TRUE(host.ended);
    // It ran from its own name, complete, runnable by the user alone, and is gone afterwards.
    // The updater writes its paths with "/" on every system.
    std::wstring expected_path = engine::widen_path(installer_path().string());
    // The updater writes its paths with '/', so the expected path is converted the same way before
    // comparing.
    std::replace(expected_path.begin(), expected_path.end(), L'\\', L'/');
    EXPECT_EQ(host.ran_path, expected_path);
    EXPECT_EQ(host.ran_content, installer);
#ifndef _WIN32
    // Owner read, write and execute only.
    EXPECT_EQ(host.ran_mode, 0700u);
#endif
    EXPECT_EQ(host.raised, 1);
    // Empty means the installer was removed after it ran.
    EXPECT_TRUE(folder_entries().empty());
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(host.closed, 1);
    // The dialog got the declared size, which publish set to the byte count.
    EXPECT_EQ(host.progress_size, static_cast<long long>(installer.size()));
    ASSERT_FALSE(host.percents.empty());
    // The last progress update reports the whole transfer, with its text formatted as
    // progress_message gives it.
    EXPECT_EQ(host.percents.back(), 100);
    EXPECT_EQ(host.messages.back(), L"Download Progress:  (100% Complete)");
}

// An installer that exits 1 and one that cannot start are both reported as a failed installation.
// The mode is still checked, so the file was made runnable before the attempt.
TEST_F(RunUpdate, ReportsAnInstallerThatFailsOrCannotStartAndRemovesIt) {
    struct {
        std::string bytes;
        unsigned mode_after_run;
    } cases[] = {
        {installer_script(1), 0700},
        {unstartable_installer, 0700},
    };
    for (const auto& c : cases) {
        // A fresh host per case, because counters and boxes would otherwise accumulate across
        // cases.
        host = RecordingHost();
        // Replaces both the served bytes and the description, so size and digest match the new
        // installer.
        publish(c.bytes);
        EXPECT_EQ(run(), update_result::installation_failed);
        expect_only_error(install_text + advice);
        EXPECT_EQ(host.ran_content, c.bytes);
#ifndef _WIN32
        EXPECT_EQ(host.ran_mode, c.mode_after_run);
#endif
        EXPECT_TRUE(folder_entries().empty());
    }
}

// Each case serves only the description route, so a run that wrongly went on to the installer
// would get no installer.
TEST_F(RunUpdate, RefusesDescriptionsItCannotUse) {
    // Not fetched is the network's failure and offers Retry (answered Cancel here); what
    // arrived and is unusable would arrive the same again.
    struct {
        const char* what;
        std::string route; // the description's route
        std::wstring message;
        update_result result;
        std::string box;
    } cases[] = {
        {"missing", R"({"status": 404})", not_fetched_text + advice, update_result::description_not_fetched,
         "retry"},
        {"server error", R"({"status": 500})", not_fetched_text + advice,
         update_result::description_not_fetched, "retry"},
        {"not XML", R"({"text": "this is not xml <"})", unusable_text + advice,
         update_result::description_unusable, "error"},
        {"no release", R"({"text": "<quarrow><other/></quarrow>"})", unusable_text + advice,
         update_result::description_unusable, "error"},
        {"empty", R"({"text": ""})", unusable_text + advice, update_result::description_unusable, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        // Replaces the route table with just the description route in the case's form.
        server.set_routes(R"({"/meta/release_tolvane.xml": )" + c.route + "}");
        EXPECT_EQ(run(), c.result);
        // Without on_retry, the retry box is answered Cancel, so a single box is expected even for
        // network failures.
        expect_only_error(c.message, c.box);
        // The description fails before any progress dialog is opened.
        EXPECT_EQ(host.opened, 0);
    }
    EXPECT_EQ(installer_requests(), 0);
}

// Builds 17 descriptions from the published one: 9 each missing one field, and 8 whose filename
// points outside the folder, is a bare dot name, is blank, names a drive, or ends in a separator.
TEST_F(RunUpdate, RefusesADescriptionWithAFieldMissingOrAFileNameThatIsNotPlain) {
    std::vector<description> descriptions;
    for (const char* field : {"build", "version", "date", "download_link", "size", "filename", "signature",
                              "pad_file", "description"}) {
        description d = release;
        d.omit = field;
        descriptions.push_back(d);
    }
    for (const char* name : {"../tolvane_setup.sh", "/tmp/tolvane_setup.sh", "sub\\setup.sh", "..", ".", "  ",
                             "C:setup.sh", "sub/"}) {
        description d = release;
        d.fields["filename"] = name;
        descriptions.push_back(d);
    }
    for (const auto& d : descriptions) {
        // The trace names the bad filename, or the field left out.
        SCOPED_TRACE(d.omit.empty() ? "filename " + d.fields.at("filename") : "without " + d.omit);
        host = RecordingHost();
        // The fixture's release is replaced, then served, so the run sees exactly this
        // description.
        release = d;
        serve();
        EXPECT_EQ(run(), update_result::description_unusable);
        expect_only_error(unusable_text + advice);
    }
    EXPECT_EQ(installer_requests(), 0);
    EXPECT_TRUE(folder_entries().empty());
    // Also checks the parent of the updater folder, where "../" would have put the file.
    EXPECT_FALSE(fs::exists(dir / "tolvane_setup.sh"));
}

// Each case sets the declared size and how the installer route answers. The progress percentages
// must stay within 0 to 100 even when more bytes arrive than were declared.
TEST_F(RunUpdate, RefusesADownloadOfTheWrongSizeAndLeavesNoFile) {
    // A transfer that ended short was cut on the way and offers Retry (answered Cancel here);
    // more bytes than declared are refused outright.
    struct {
        const char* what;
        std::string route;
        long long declared; // the description's size
        std::string box;
    } cases[] = {
        {"one byte short", R"({"text": "12345"})", 6, "retry"},
        {"one byte more", R"({"text": "1234567"})", 6, "error"},
        {"a larger declared length", R"({"text": "123456", "length": 7})", 6, "error"},
        {"a server that never stops", R"({"endless": true})", 100000, "error"},
        {"a size of zero", R"({"text": "1"})", 0, "error"},
        {"a negative size", R"({"text": "1"})", -5, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        // The size is written as text, so zero and negative values reach the updater as the
        // description would carry them.
        release.fields["size"] = std::to_string(c.declared);
        installer_route = c.route;
        serve();
        EXPECT_EQ(run(), update_result::wrong_size);
        expect_only_error(size_text + advice, c.box);
        EXPECT_TRUE(folder_entries().empty());
        // Also holds for the endless server, whose bytes go far past the 100000 declared.
        for (int percent : host.percents)
            EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    }
}

TEST_F(RunUpdate, RemovesADownloadWhoseDigestDiffers) {
    // A tampered installer, and the right digest written in capitals, which never matches.
    const std::string right = release.fields["signature"];
    std::string upper = right;
    // Upper-cases each hex digit of the right digest. The comparison is case-sensitive, so the
    // same digest in capitals is refused.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Two runs, each of which downloads before comparing, hence two installer requests in total.
    for (const std::string& signature : {md5_of("something else", dir / "scratch"), upper}) {
        host = RecordingHost();
        release.fields["signature"] = signature;
        serve();
        EXPECT_EQ(run(), update_result::wrong_digest);
        expect_only_error(digest_text + advice);
        EXPECT_TRUE(folder_entries().empty());
        EXPECT_TRUE(host.ran_path.empty());
    }
    EXPECT_EQ(installer_requests(), 2);
}

// The 404 case fails at the server. The cancel case serves 17 bytes ("#!/bin/sh\n" is 10, "exit
// 0\n" is 7) four at a time with 0.05 s between pieces, so progress updates arrive mid-transfer
// and the first one answers Cancel.
TEST_F(RunUpdate, ReportsATransferThatFailsOrIsCancelledAndLeavesNoFile) {
    struct {
        const char* what;
        std::string route;
        bool cancel;
    } cases[] = {
        {"missing installer", R"({"status": 404})", false},
        {"cancelled", R"({"text": "#!/bin/sh\nexit 0\n", "chunk": 4, "delay": 0.05})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        host.cancel = c.cancel;
        installer_route = c.route;
        // Matches the 17 served bytes, so only the failure or the cancel can end the run.
        release.fields["size"] = "17";
        serve();
        EXPECT_EQ(run(), update_result::download_failed);
        // The user's own Cancel is not offered a Retry.
        expect_only_error(not_completed_text + advice, c.cancel ? "error" : "retry");
        EXPECT_TRUE(folder_entries().empty());
    }
}

// Both the direct link and the 302 end as download_failed with Retry offered, and nothing is saved
// or run, even though the file URL names the right bytes.
TEST_F(RunUpdate, TakesInstallersOnlyOverHttpOrHttps) {
    // The published installer itself, reached by another scheme: directly, or by a redirect.
    const std::string local = "file://" + (dir / "site" / "setup.sh").string();
    for (bool redirect : {false, true}) {
        SCOPED_TRACE(redirect ? "redirect" : "direct link");
        host = RecordingHost();
        if (redirect)
            installer_route = R"({"status": 302, "location": )" + json_text(local) + "}";
        else
            release.fields["download_link"] = local;
        serve();
        EXPECT_EQ(run(), update_result::download_failed);
        expect_only_error(not_completed_text + advice, "retry");
        EXPECT_TRUE(host.ran_path.empty());
        EXPECT_TRUE(folder_entries().empty());
    }
}

TEST_F(RunUpdate, ReportsAnInstallerThatCannotBeSaved) {
    // A folder that does not exist, so the download cannot be written.
    folder = engine::widen_path((dir / "no such folder").string());
    EXPECT_EQ(run(), update_result::cannot_save);
    expect_only_error(save_text + advice);
}

// A file with the right bytes and owner permissions already in the folder: no request is made, and
// a single progress update of 100 is reported before it runs.
TEST_F(RunUpdate, UsesACorrectInstallerAlreadyThereWithoutDownloading) {
    write_text_file(installer_path(), installer);
    fs::permissions(installer_path(), fs::perms::owner_all);
    EXPECT_EQ(run(), update_result::installed);
    EXPECT_EQ(installer_requests(), 0);
    EXPECT_EQ(host.percents, std::vector<int>{100});
    EXPECT_EQ(host.ran_content, installer);
    EXPECT_TRUE(host.ended);
    EXPECT_TRUE(folder_entries().empty());
}

// The first run answers no: the file is kept, and an error box follows the question. The second
// run answers yes by default: the file is replaced by one download and installed.
TEST_F(RunUpdate, AsksBeforeReplacingAnotherFileOfTheInstallersName) {
    const std::wstring question =
        L"An incompatible file exists where this updater would like to download the new "
        L"installer.  Would you like to delete the old file and continue?";
    write_text_file(installer_path(), "the user's own file");

    host.answer_yes = false;
    EXPECT_EQ(run(), update_result::old_file_kept);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].kind, "question");
    EXPECT_EQ(host.boxes[0].caption, L"File Detection");
    EXPECT_EQ(host.boxes[0].message, question);
    EXPECT_EQ(host.boxes[1].message, L"Unable to continue due to an existing, incompatible installer file.");
    EXPECT_EQ(host.boxes[1].caption, L"Download Error");
    EXPECT_EQ(read_text_file(installer_path()), "the user's own file");
    EXPECT_EQ(installer_requests(), 0);

    host = RecordingHost();
    EXPECT_EQ(run(), update_result::installed);
    EXPECT_EQ(host.boxes.front().caption, L"File Detection");
    EXPECT_EQ(host.boxes.back().caption, L"Success");
    EXPECT_EQ(host.ran_content, installer);
    EXPECT_EQ(installer_requests(), 1);
}

// The link points at a file with the published bytes. The updater must still treat the name as a
// conflicting file rather than run what the link points to.
TEST_F(RunUpdate, NeverFollowsALinkOfTheInstallersName) {
    // A link where the installer would go, pointing at a file that even has the right digest.
    write_text_file(dir / "elsewhere", installer);
    std::error_code link_error;
    fs::create_symlink(dir / "elsewhere", installer_path(), link_error);
    if (link_error)
        GTEST_SKIP() << "no link can be made here (Wine makes none): " << link_error.message();
    // Answering no keeps the link, and nothing is run through it.
    host.answer_yes = false;
    EXPECT_EQ(run(), update_result::old_file_kept);
    EXPECT_EQ(host.boxes[0].caption, L"File Detection");
    EXPECT_TRUE(host.ran_path.empty());

    // Answering yes removes the link itself. The file it pointed to keeps its bytes.
    host = RecordingHost();
    EXPECT_EQ(run(), update_result::installed);
    EXPECT_EQ(read_text_file(dir / "elsewhere"), installer);
    // symlink_status looks at the link, not its target, so a link left behind would count even if
    // its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer_path())));
}

// A non-empty directory of the installer's name cannot be removed. The question is answered yes
// (the default) and then fails, giving the second box.
TEST_F(RunUpdate, ReportsAnOldFileThatCannotBeRemoved) {
    fs::create_directories(installer_path() / "inside");
    EXPECT_EQ(run(), update_result::cannot_remove_old_file);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].message, L"Unable to delete the incompatible installer file.");
    EXPECT_EQ(host.boxes[1].caption, L"Download Error");
    EXPECT_TRUE(fs::is_directory(installer_path()));
    EXPECT_EQ(installer_requests(), 0);
}

// The route table is built by hand because serve() knows only the description and installer
// routes, and this case needs a third one for the redirect target.
TEST_F(RunUpdate, FollowsARedirectToTheInstaller) {
    installer_route = R"({"status": 302, "location": )" + json_text(server.url("/files/real.sh")) + "}";
    server.set_routes(R"({"/meta/release_tolvane.xml": {"text": )" + json_text(release.xml()) +
                      R"(}, "/files/setup.sh": )" + installer_route + R"(, "/files/real.sh": {"file": )" +
                      json_text(served_path(dir / "site" / "setup.sh")) + "}}");
    EXPECT_EQ(run(), update_result::installed);
    EXPECT_EQ(host.ran_content, installer);
}

// For each broken server the first run fails and shows a Retry box; on_retry repairs the server
// and answers Retry, and the second pass installs. Installer requests over both runs: 1 when the
// description failed first, 2 for a server error or a short body, 1 for a refused connection,
// which never reaches the server.
TEST_F(RunUpdate, RetryAfterANetworkFailureFetchesAgainAndInstalls) {
    // Each case breaks the server; the user's Retry comes once the server works again.
    const std::string good_route = installer_route;
    // Served from a file: the installer may hold bytes that a JSON text would not carry as they are.
    const fs::path short_installer = dir / "site" / "short.bin";
    // Three bytes short of the installer. The two cut-short cases differ only in whether a length
    // is declared.
    write_text_file(short_installer, installer.substr(0, installer.size() - 3));
    struct {
        const char* what;
        std::function<void()> break_server;
        std::wstring message;
        int installer_requests; // in both runs together
    } cases[] = {
        {"description: server error",
         [&] { server.set_routes(R"({"/meta/release_tolvane.xml": {"status": 503}})"); }, not_fetched_text,
         1},
        {"installer: server error",
         [&] {
             installer_route = R"({"status": 500})";
             serve();
         },
         not_completed_text, 2},
        {"installer: connection refused",
         [&] {
             // Port 1 of the loopback address: nothing listens there.
             release.fields["download_link"] = "http://127.0.0.1:1/files/setup.sh";
             serve();
         },
         not_completed_text, 1},
        {"installer: body cut short under its declared length",
         [&] {
             installer_route = R"({"file": )" + json_text(served_path(short_installer)) + R"(, "length": )" +
                               std::to_string(installer.size()) + "}";
             serve();
         },
         not_completed_text, 2},
        {"installer: body cut short without a declared length",
         [&] {
             installer_route = R"({"file": )" + json_text(served_path(short_installer)) + "}";
             serve();
         },
         size_text, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        // The description as published, restored by on_retry because the refused-connection case
        // changes download_link.
        const description published = release;
        // Requests logged before this case, so that requested counts only this case's two runs.
        const std::size_t earlier = server.requests().size();
        auto requested = [&](const std::string& path) {
            const std::vector<std::string> all = server.requests();
            return std::count(all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end(), path);
        };
        c.break_server();
        int retries = 0;
        // Checks the failed run left nothing in the folder, then repairs both routes before
        // answering Retry.
        host.on_retry = [&] {
            ++retries;
            EXPECT_TRUE(folder_entries().empty()) << "nothing is kept from the failed run";
            release = published;
            installer_route = good_route;
            serve();
            return true;
        };
        EXPECT_EQ(run(), update_result::installed);
        EXPECT_EQ(retries, 1);
        ASSERT_EQ(host.boxes.size(), 2u);
        EXPECT_EQ(host.boxes[0].kind, "retry");
        EXPECT_EQ(host.boxes[0].caption, L"Download Error");
        EXPECT_EQ(host.boxes[0].message, c.message + advice);
        EXPECT_EQ(host.boxes[1].caption, L"Success");
        EXPECT_EQ(host.ran_content, installer);
        EXPECT_TRUE(host.ended);
        EXPECT_EQ(requested("/files/setup.sh"), c.installer_requests);
        // The description is fetched again by the retry.
        EXPECT_EQ(requested("/meta/release_tolvane.xml"), 2);
        EXPECT_TRUE(folder_entries().empty());
    }
}

// on_retry answers Retry for the first two boxes and Cancel for the third. That gives three boxes
// and three description requests, and the program is never ended.
TEST_F(RunUpdate, CancelInTheRetryBoxEndsTheRunAndRetriesUntilCancelled) {
    server.set_routes(R"({"/meta/release_tolvane.xml": {"status": 500}})");
    int asked = 0;
    host.on_retry = [&] { return ++asked < 3; };
    EXPECT_EQ(run(), update_result::description_not_fetched);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(host.ended);
}

// The test key committed under tests/fixtures/webupdater: its private half signs here what
// the maker's release tool would sign.
engine::signing_key test_key() {
    // Loads the fixture key from a PEM file. If it cannot be loaded, the failure is recorded with
    // the loader's error text and a default-constructed key is returned, so the test goes on and
    // fails its checks.
    std::string error;
    std::optional<engine::signing_key> key =
        engine::signing_key::load(TOLVANE_TEST_FIXTURES_DIR "/webupdater/test_update_key.pem", error);
    EXPECT_TRUE(key.has_value()) << error;
    return key ? std::move(*key) : engine::signing_key();
}

// The signature the updater checks, over what the maker vouches for.
std::string sign(const engine::signing_key& key, const std::string& sha256, long long size,
                 const std::string& filename, const std::string& product = "tolvane", long long build = 7) {
    // Builds the six-line message the updater checks and signs it. If the fields cannot be written
    // as a message, the failure is recorded and the signature is empty. Product and build default
    // to what publish and the fixture's command line use.
    const std::optional<std::string> message = engine::signed_release_message(
        {engine::widen_path(product), build, engine::widen_path(sha256), size, engine::widen_path(filename)});
    EXPECT_TRUE(message.has_value());
    return message ? key.sign_base64(*message) : std::string();
}

// The first form, which updaters built before the signature covered product and build check.
std::string sign_first_form(const engine::signing_key& key, const std::string& sha256, long long size,
                            const std::string& filename) {
    // The four-line message covering only digest, size and file name, signed with the same key.
    const std::optional<std::string> message =
        engine::first_form_release_message(engine::widen_path(sha256), size, engine::widen_path(filename));
    EXPECT_TRUE(message.has_value());
    return message ? key.sign_base64(*message) : std::string();
}

// RunUpdate with a signing key built in and a description carrying SHA-256, product and both
// signature forms.
class SignedUpdate : public RunUpdate {
  protected:
    void SetUp() override {
        RunUpdate::SetUp();
        update_key = key.public_base64();
        // 44 characters is the padded base64 length of 32 bytes: 11 groups of 4.
        ASSERT_EQ(update_key.size(), 44u);
        sign_published();
    }

    // Signs what `publish` put on the server, in both forms, as the maker's release tool does.
    void sign_published() {
        const long long size = static_cast<long long>(installer.size());
        // SHA-256 of the bytes publish put on the server; both signatures cover this digest.
        release.sha256 = sha256_of(installer, dir / "scratch");
        release.product = "tolvane";
        release.ed25519_v2 = sign(key, *release.sha256, size, "tolvane_setup.sh");
        release.ed25519 = sign_first_form(key, *release.sha256, size, "tolvane_setup.sh");
        // Sends the signed description; publish had served the unsigned one.
        serve();
    }

    // Puts other bytes on the server in place of the signed installer.
    void replace_served_installer(const std::string& bytes) const {
        write_text_file(dir / "site" / "setup.sh", bytes);
    }

    // `detail` is what the log line adds to the check's description.
    void expect_refused(update_result result, engine::installer_check check,
                        const std::wstring& detail = L"") const {
        // Every refusal shows the checksum box, removes the file, and logs one line naming the
        // failed check, plus detail for product and build refusals.
        EXPECT_EQ(host.ran_path, L"") << "a refused installer must not run";
        expect_only_error(digest_text + advice);
        EXPECT_TRUE(folder_entries().empty()) << "a refused installer must not stay on disk";
        EXPECT_EQ(host.logged, std::vector<std::wstring>{L"Quarrow_WebUpdater: installer refused: " +
                                                         engine::describe_installer_check(check) + detail});
        (void)result;
    }

    // Loaded again for each test by each fixture instance.
    engine::signing_key key = test_key();
};

// Each case starts from a fresh publish and signature, sets whether the key is built in, applies
// one change and serves it. Some results show the order of the checks: a flipped byte with the
// published description fails the MD5 check first, while a flipped byte with both digests updated
// fails only the signature, which covers the SHA-256.
TEST_F(SignedUpdate, RunsOnlyAnInstallerWhoseSignatureAndDigestsHoldForTheBytesReceived) {
    using check = engine::installer_check;
    const std::string signed_installer = installer;
    // One bit of byte 12 flipped, so both digests change but the program still behaves the same.
    std::string flipped = signed_installer;
    flipped[12] ^= 0x01; // inside the comment: the flipped installer still runs and exits 0
    // A second key whose public half is not built in, so whatever it signs must fail.
    const engine::signing_key other_key = *engine::signing_key::generate();
    const std::string sha256 = *release.sha256;
    const long long size = static_cast<long long>(signed_installer.size());

    struct Case {
        const char* what;
        bool key_built_in;
        std::function<void()> change;
        update_result result;
        check failed; // passed when it installs
    };
    const Case cases[] = {
        {"valid", true, [] {}, update_result::installed, check::passed},
        {"one flipped byte, digests in the description changed to match", true,
         [&] {
             replace_served_installer(flipped);
             release.fields["signature"] = md5_of(flipped, dir / "scratch");
             release.sha256 = sha256_of(flipped, dir / "scratch");
         },
         update_result::wrong_signature, check::signature_wrong},
        {"one flipped byte, description as published", true, [&] { replace_served_installer(flipped); },
         update_result::wrong_digest, check::md5_mismatch},
        {"signed for another file name", true,
         [&] { release.ed25519_v2 = sign(key, sha256, size, "other_setup.sh"); },
         update_result::wrong_signature, check::signature_wrong},
        {"signed for another size", true,
         [&] { release.ed25519_v2 = sign(key, sha256, size + 1, "tolvane_setup.sh"); },
         update_result::wrong_signature, check::signature_wrong},
        {"signed with another key", true,
         [&] { release.ed25519_v2 = sign(other_key, sha256, size, "tolvane_setup.sh"); },
         update_result::wrong_signature, check::signature_wrong},
        {"another installer signed with another key, every field consistent", true,
         [&] {
             replace_served_installer(flipped);
             release.fields["signature"] = md5_of(flipped, dir / "scratch");
             release.sha256 = sha256_of(flipped, dir / "scratch");
             release.ed25519_v2 = sign(other_key, *release.sha256, size, "tolvane_setup.sh");
         },
         update_result::wrong_signature, check::signature_wrong},
        {"no ed25519_v2", true, [&] { release.ed25519_v2.reset(); }, update_result::wrong_signature,
         check::signature_missing},
        {"no ed25519_v2 and no sha256", true,
         [&] {
             release.ed25519_v2.reset();
             release.sha256.reset();
         },
         update_result::wrong_signature, check::signature_missing},
        {"no signature of either form", true,
         [&] {
             release.ed25519_v2.reset();
             release.ed25519.reset();
         },
         update_result::wrong_signature, check::signature_missing},
        {"ed25519_v2 empty", true, [&] { release.ed25519_v2 = ""; }, update_result::wrong_signature,
         check::signature_malformed},
        {"ed25519_v2 not base64", true, [&] { release.ed25519_v2 = std::string(86, '!') + "=="; },
         update_result::wrong_signature, check::signature_malformed},
        {"ed25519_v2 one character short", true, [&] { release.ed25519_v2 = release.ed25519_v2->substr(1); },
         update_result::wrong_signature, check::signature_malformed},
        {"ed25519_v2 without its padding", true,
         [&] { release.ed25519_v2 = release.ed25519_v2->substr(0, 86); }, update_result::wrong_signature,
         check::signature_malformed},
        {"ed25519_v2 with a blank inside", true,
         [&] {
             release.ed25519_v2 = release.ed25519_v2->substr(0, 40) + " " + release.ed25519_v2->substr(41);
         },
         update_result::wrong_signature, check::signature_malformed},
        {"the first form's signature in ed25519_v2", true, [&] { release.ed25519_v2 = release.ed25519; },
         update_result::wrong_signature, check::signature_wrong},
        {"valid, without the optional sha256: the digest is still computed for the signature", true,
         [&] { release.sha256.reset(); }, update_result::installed, check::passed},
        {"wrong sha256", true, [&] { release.sha256 = std::string(64, '0'); }, update_result::wrong_digest,
         check::sha256_mismatch},
        {"sha256 in capitals", true,
         [&] {
             std::string upper = sha256;
             for (auto& c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             release.sha256 = upper;
         },
         update_result::wrong_digest, check::sha256_mismatch},
        {"wrong sha256, no key built in", false, [&] { release.sha256 = std::string(64, 'f'); },
         update_result::wrong_digest, check::sha256_mismatch},
        {"empty sha256, no key built in", false, [&] { release.sha256 = ""; }, update_result::wrong_digest,
         check::sha256_mismatch},
        {"no key built in: an ed25519_v2 is not looked at", false,
         [&] {
             release.ed25519 = "not a signature";
             release.ed25519_v2 = "not a signature";
         },
         update_result::installed, check::passed},
        {"no key built in, unsigned release as designed", false,
         [&] {
             release.ed25519.reset();
             release.ed25519_v2.reset();
             release.product.reset();
             release.sha256.reset();
         },
         update_result::installed, check::passed},
    };
    // publish and sign_published reset the description, so no change leaks from one case into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        publish(signed_installer);
        sign_published();
        update_key = c.key_built_in ? key.public_base64() : "";
        c.change();
        serve();
        EXPECT_EQ(run(), c.result);
        if (c.failed == check::passed) {
            EXPECT_TRUE(host.ended);
            EXPECT_EQ(host.ran_content, signed_installer);
            EXPECT_TRUE(host.logged.empty());
            EXPECT_TRUE(folder_entries().empty());
        } else {
            expect_refused(c.result, c.failed);
        }
    }
}

// The v2 signature covers product and build, so only a release signed for this product with a
// build strictly above the installed one installs. Changing either after signing breaks the
// signature. An empty product on the command line accepts any product, and without a key neither
// is checked.
TEST_F(SignedUpdate, RunsOnlyAReleaseSignedForItsProductAndAboveTheInstalledBuild) {
    using check = engine::installer_check;
    const std::string sha256 = *release.sha256;
    const long long size = static_cast<long long>(installer.size());
    // Sets the product, the build and the matching v2 signature together, so the description stays
    // consistent for that product and build.
    auto signed_for = [&](const std::string& product, long long build) {
        release.product = product;
        release.fields["build"] = std::to_string(build);
        release.ed25519_v2 = sign(key, sha256, size, "tolvane_setup.sh", product, build);
    };
    struct Case {
        const char* what;
        bool key_built_in;
        std::wstring product;               // "-p"
        std::optional<long long> installed; // "--installed-build"
        bool file_already_there;
        std::function<void()> change;
        update_result result;
        check failed; // passed when it installs
        std::wstring detail;
    };
    const Case cases[] = {
        {"this product, no installed build given", true, L"tolvane", std::nullopt, false, [] {},
         update_result::installed, check::passed, L""},
        {"a build above the installed one", true, L"tolvane", 6, false, [] {}, update_result::installed,
         check::passed, L""},
        {"installed build 0", true, L"tolvane", 0, false, [] {}, update_result::installed, check::passed,
         L""},
        {"the installed build itself", true, L"tolvane", 7, false, [] {}, update_result::not_newer,
         check::build_not_newer, L" (the release's is 7, the installed 7)"},
        {"a build below the installed one", true, L"tolvane", 9, false, [] {}, update_result::not_newer,
         check::build_not_newer, L" (the release's is 7, the installed 9)"},
        {"a build below the installed one, found in the folder", true, L"tolvane", 9, true, [] {},
         update_result::not_newer, check::build_not_newer, L" (the release's is 7, the installed 9)"},
        {"signed for another product", true, L"tolvane", std::nullopt, false,
         [&] { signed_for("quarrow-clock", 7); }, update_result::wrong_product, check::wrong_product,
         L" (the release's is \"quarrow-clock\", this updater's \"tolvane\")"},
        {"the product changed after signing", true, L"tolvane", std::nullopt, false,
         [&] { release.product = "tolvane2"; }, update_result::wrong_signature, check::signature_wrong, L""},
        {"the build raised after signing", true, L"tolvane", 7, false, [&] { release.fields["build"] = "8"; },
         update_result::wrong_signature, check::signature_wrong, L""},
        {"an old release whose build was raised above the installed one", true, L"tolvane", 7, false,
         [&] {
             signed_for("tolvane", 5);
             release.fields["build"] = "9";
         },
         update_result::wrong_signature, check::signature_wrong, L""},
        {"no product in the description", true, L"tolvane", std::nullopt, false,
         [&] { release.product.reset(); }, update_result::wrong_signature, check::signature_wrong, L""},
        {"started without a product: a release of any product", true, L"", std::nullopt, false,
         [&] { signed_for("quarrow-clock", 7); }, update_result::installed, check::passed, L""},
        {"no key built in: product and build are not looked at", false, L"tolvane", 9, false,
         [&] { signed_for("quarrow-clock", 7); }, update_result::installed, check::passed, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost();
        publish(installer);
        sign_published();
        update_key = c.key_built_in ? key.public_base64() : "";
        // The -p value and the installed build of the command line passed to run().
        product = c.product;
        installed_build = c.installed;
        c.change();
        serve();
        // Written after serve(), so the run finds the right bytes already in the folder and makes
        // no request.
        if (c.file_already_there) {
            write_text_file(installer_path(), installer);
            fs::permissions(installer_path(), fs::perms::owner_all);
        }
        const int requests_before = installer_requests();
        EXPECT_EQ(run(), c.result);
        // One download unless the file was already there. Even a refused release is downloaded
        // before its checks.
        EXPECT_EQ(installer_requests() - requests_before, c.file_already_there ? 0 : 1);
        if (c.failed == check::passed) {
            EXPECT_TRUE(host.ended);
            EXPECT_EQ(host.ran_content, installer);
            EXPECT_TRUE(host.logged.empty());
            EXPECT_TRUE(folder_entries().empty());
        } else {
            expect_refused(c.result, c.failed, c.detail);
        }
    }
}

// Each key cannot be read as a key. "AAAA" holds only 3 bytes. The second, dropping the first
// character, has '=' inside. The third has 43 slashes, which leave nonzero spare bits before the
// padding. Each refuses even the correctly published installer.
TEST_F(SignedUpdate, AnUnusableBuiltInKeyRefusesEveryInstaller) {
    for (const std::string& bad_key :
         {std::string("AAAA"), key.public_base64().substr(1) + "A", std::string(43, '/') + "="}) {
        SCOPED_TRACE(bad_key);
        host = RecordingHost();
        update_key = bad_key;
        EXPECT_EQ(run(), update_result::wrong_signature);
        expect_refused(update_result::wrong_signature, engine::installer_check::key_unusable);
    }
}

// The first run finds correct bytes signed by a fresh key: refused and removed with no download.
// The second writes the file again with the right signatures and installs it, still with no
// download.
TEST_F(SignedUpdate, AFileAlreadyThereIsJudgedLikeADownloadAndRemovedWhenRefused) {
    // The right bytes, found in the folder: no download, the signature still decides.
    write_text_file(installer_path(), installer);
    fs::permissions(installer_path(), fs::perms::owner_all);
    release.ed25519_v2 = sign(engine::signing_key(*engine::signing_key::generate()), *release.sha256,
                              static_cast<long long>(installer.size()), "tolvane_setup.sh");
    serve();
    EXPECT_EQ(run(), update_result::wrong_signature);
    expect_refused(update_result::wrong_signature, engine::installer_check::signature_wrong);
    EXPECT_EQ(installer_requests(), 0);

    host = RecordingHost();
    write_text_file(installer_path(), installer);
    fs::permissions(installer_path(), fs::perms::owner_all);
    sign_published();
    EXPECT_EQ(run(), update_result::installed);
    EXPECT_EQ(installer_requests(), 0);
    EXPECT_EQ(host.ran_content, installer);
    EXPECT_TRUE(folder_entries().empty());
}

// The message is a fixed first line and then one "name value" line for each field, each ending in
// a newline. Inner and outer spaces are kept as they are. Any field that would be empty, contain a
// newline, not be ASCII, give a build of 0 or below, have a digest not 64 lowercase hex digits, or
// have a negative size yields no message. A size of 0 is allowed.
TEST(ReleaseSignature, TheSignedMessageIsExactlyTheSixLines) {
    const std::wstring sha256(64, L'a');
    EXPECT_EQ(engine::signed_release_message({L"tolvane", 214, sha256, 1048576, L"tolvane-2.1.run"}),
              "quarrow-release-signature-v2\nproduct tolvane\nbuild 214\nsha256 " + std::string(64, 'a') +
                  "\nsize 1048576\nfilename tolvane-2.1.run\n");
    EXPECT_EQ(engine::signed_release_message({L" p q ", 1, sha256, 0, L" a b "}),
              "quarrow-release-signature-v2\nproduct  p q \nbuild 1\nsha256 " + std::string(64, 'a') +
                  "\nsize 0\nfilename  a b \n");
    // What cannot be written down unambiguously is never signed or accepted.
    const engine::signed_release cannot[] = {
        {L"", 7, sha256, 1, L"x"},
        {L"tol\nvane", 7, sha256, 1, L"x"},
        {L"tolv\u00e4ne", 7, sha256, 1, L"x"},
        {L"tolvane", 0, sha256, 1, L"x"},
        {L"tolvane", -7, sha256, 1, L"x"},
        {L"tolvane", 7, std::wstring(63, L'a'), 1, L"x"},
        {L"tolvane", 7, std::wstring(64, L'A'), 1, L"x"},
        {L"tolvane", 7, sha256, -1, L"x"},
        {L"tolvane", 7, sha256, 1, L""},
        {L"tolvane", 7, sha256, 1, L"x\ny"},
    };
    for (const auto& r : cannot) {
        EXPECT_FALSE(engine::signed_release_message(r).has_value())
            << engine::narrow_path(r.product) << " " << r.build << " " << engine::narrow_path(r.sha256_hex)
            << " " << r.size << " " << engine::narrow_path(r.filename);
    }
}

// The same rules for the four-line form. A non-hex 'g' in the digest and a non-ASCII letter in the
// name are refused too.
TEST(ReleaseSignature, TheFirstFormIsExactlyTheFourLines) {
    const std::wstring sha256(64, L'a');
    EXPECT_EQ(engine::first_form_release_message(sha256, 1048576, L"tolvane-2.1.run"),
              "quarrow-release-signature-v1\nsha256 " + std::string(64, 'a') +
                  "\nsize 1048576\nfilename tolvane-2.1.run\n");
    EXPECT_EQ(engine::first_form_release_message(sha256, 0, L" a b "),
              "quarrow-release-signature-v1\nsha256 " + std::string(64, 'a') + "\nsize 0\nfilename  a b \n");
    // What cannot be written down unambiguously is never signed or accepted.
    for (const auto& [digest, size, name] : std::vector<std::tuple<std::wstring, long long, std::wstring>>{
             {std::wstring(63, L'a'), 1, L"x"},
             {std::wstring(64, L'A'), 1, L"x"},
             {std::wstring(63, L'a') + L"g", 1, L"x"},
             {sha256, -1, L"x"},
             {sha256, 1, L""},
             {sha256, 1, L"x\ny"},
             {sha256, 1, L"caf\u00e9.run"},
         }) {
        EXPECT_FALSE(engine::first_form_release_message(digest, size, name).has_value())
            << engine::narrow_path(digest) << " " << size << " " << engine::narrow_path(name);
    }
}

// "AAECAwQ=" holds bytes 0 to 4: five bytes take 8 characters with one '='. Only the exact
// spelling is taken. Refused: a missing or extra '=', nonzero spare bits ("R" in place of "Q"),
// any blank or newline, a spelling of 4 or 6 bytes when 5 are expected, '-' from the URL alphabet,
// and empty text.
TEST(ReleaseSignature, Base64DecodesOnlyTheCanonicalSpellingOfTheExpectedLength) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(engine::decode_base64("AAECAwQ=", 5, bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 1, 2, 3, 4}));
    EXPECT_EQ(engine::encode_base64(bytes.data(), bytes.size()), "AAECAwQ=");
    for (const char* text : {"AAECAwQ", "AAECAwQ==", "AAECAwR=", " AAECAwQ=", "AAECAwQ=\n",
                             "AAEC AwQ=", "AAECAw==", "AAECAwQA", "AA-CAwQ=", ""}) {
        EXPECT_FALSE(engine::decode_base64(text, 5, bytes)) << text;
    }
}

// The transfer itself, against the loopback server: the digests of what arrived through the
// hashing thread, compared with those of the published file read back whole.
class InstallerDownload : public ::testing::Test {
  protected:
    // Makes a published file of 3 MiB plus 12345 bytes from a fixed recurrence, so its content is
    // the same on every run and not one repeated byte. Its digests, read back whole, are what each
    // transfer must match.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        fs::create_directories(dir / "folder");
        std::string bytes(3 * 1024 * 1024 + 12345, '\0');
        unsigned state = 12345;
        for (auto& b : bytes) {
            // Each byte is the top 8 bits of the updated state.
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 24);
        }
        write_text_file(dir / "published", bytes);
        size = static_cast<long long>(bytes.size());
        ASSERT_TRUE(engine::digest_file(engine::widen_path((dir / "published").string()), published));
    }

    // Serves a single route and downloads it into the folder under the name setup.sh, with the
    // given expected size, progress callback and SHA-256 flag.
    engine::download_result download(const std::string& route, long long expected, bool with_sha256,
                                     const engine::download_progress& progress = {}) const {
        server.set_routes(R"({"/setup.sh": )" + route + "}");
        return engine::download_installer(engine::widen_path(server.url("/setup.sh")), expected,
                                          engine::widen_path((dir / "folder").string()), L"setup.sh",
                                          progress, with_sha256);
    }

    std::string file_route(const std::string& extra = "") const {
        // extra is inserted inside the route object, so it must begin with a comma.
        return R"({"file": )" + json_text(served_path(dir / "published")) + extra + "}";
    }

    bool folder_empty() const { return fs::is_empty(dir / "folder"); }

    TempDir dir;
    UpdaterHttpServer server{dir.path()};
    long long size = 0;
    engine::file_digests published;
};

TEST_F(InstallerDownload, DigestsTheBytesReceivedWhateverPiecesTheyCameIn) {
    const struct {
        const char* what;
        std::string extra; // added to the route
    } cases[] = {
        {"in one stream", ""},
        {"in pieces of 1000 bytes", R"(, "chunk": 1000, "delay": 0)"},
        {"in pieces of 1 MiB and one byte", R"(, "chunk": 1048577, "delay": 0)"},
    };
    // Each way of splitting the transfer is run with and without SHA-256. The digests of what
    // arrived must equal those of the file read whole.
    for (const auto& c : cases) {
        for (bool with_sha256 : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (with_sha256 ? ", with SHA-256" : ", MD5 only"));
            const engine::download_result got = download(file_route(c.extra), size, with_sha256);
            ASSERT_EQ(got.status, engine::download_status::complete) << engine::narrow_path(got.error_text);
            EXPECT_EQ(got.received, size);
            EXPECT_EQ(got.digest_hex, published.md5_hex);
            EXPECT_EQ(got.sha256_hex, with_sha256 ? published.sha256_hex : L"");
            // The file holds the same bytes as were hashed.
            engine::file_digests written;
            ASSERT_TRUE(engine::digest_file(got.temp_path, written));
            EXPECT_EQ(written.md5_hex, published.md5_hex);
            EXPECT_EQ(written.size, size);
            // The temporary file is left to the caller on success, so the test removes it.
            fs::remove(engine::narrow_path(got.temp_path));
        }
    }
}

// The callback keeps the last count and asks to cancel once received reaches cancel_after (1 << 20
// is 1048576). The server cases declare more bytes than they send. Every case must end as failed
// with no path, no digests, fewer bytes than expected and an empty folder.
TEST_F(InstallerDownload, ACancelOrAServerThatStopsHalfWayEndsTheTransferAndLeavesNoFile) {
    const struct {
        const char* what;
        std::string route;
        long long expected;
        long long cancel_after; // 0: never cancelled
    } cases[] = {
        {"cancelled after 1 MiB", file_route(R"(, "chunk": 65536, "delay": 0.005)"), size, 1 << 20},
        {"cancelled once the first bytes are in", file_route(R"(, "chunk": 65536, "delay": 0.005)"), size, 1},
        {"the server closes before its declared length",
         file_route(R"(, "length": )" + std::to_string(size + 4096)), size + 4096, 0},
        {"the server closes in pieces before its declared length",
         file_route(R"(, "chunk": 65536, "delay": 0.001, "length": )" + std::to_string(size * 2)), size * 2,
         0},
    };
    for (const auto& c : cases) {
        for (bool with_sha256 : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (with_sha256 ? ", with SHA-256" : ", MD5 only"));
            long long seen = 0;
            const engine::download_result got =
                download(c.route, c.expected, with_sha256, [&](long long received) {
                    seen = received;
                    return c.cancel_after == 0 || received < c.cancel_after;
                });
            EXPECT_EQ(got.status, engine::download_status::failed);
            EXPECT_TRUE(got.temp_path.empty());
            EXPECT_TRUE(got.digest_hex.empty());
            EXPECT_TRUE(got.sha256_hex.empty());
            EXPECT_LT(got.received, c.expected);
            EXPECT_TRUE(folder_empty());
            if (c.cancel_after > 0) {
                // The callback saw at least the threshold before the transfer stopped.
                EXPECT_GE(seen, c.cancel_after);
            }
        }
    }
}

// Truncates received * 100 / expected and clamps it to 0..100. For example, 1023 of 1024 gives 99,
// 2048 of 1024 gives 100, and 1 of 3 gives 33. An expected size of zero or below gives 0.
// 3000000000 of 4000000000 gives 75 with values beyond the 32-bit range.
TEST(DownloadProgress, ShowsTheTruncatedShareBetweenZeroAndOneHundred) {
    const struct {
        long long received, expected;
        int percent;
    } cases[] = {
        {512, 1024, 50}, {0, 1024, 0}, {1023, 1024, 99}, {1024, 1024, 100}, {2048, 1024, 100},
        {1, 3, 33},      {5, 0, 0},    {5, -10, 0},      {0, 0, 0},         {3000000000LL, 4000000000LL, 75},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::progress_percent(c.received, c.expected), c.percent)
            << c.received << "/" << c.expected;
    // Two spaces come after the colon, as the success test's last message shows.
    EXPECT_EQ(engine::progress_message(50), L"Download Progress:  (50% Complete)");
}

} // namespace
