// engine::url_loader against a real HTTP server on 127.0.0.1.
#include "engine/url_loader.h"

#include "loopback_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

std::string pattern_bytes(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    return bytes;
}

std::string body_of(const engine::url_loader& loader) {
    return loader.data == nullptr ? std::string()
                                  : std::string(loader.data, static_cast<std::size_t>(loader.size));
}

// The server's folder inside a temporary folder.
struct Site {
    TempDir temp;
    std::filesystem::path root = temp / "www";
    Site() { std::filesystem::create_directory(root); }
    void put(const std::string& name, const std::string& bytes) { write_text_file(root / name, bytes); }
};

} // namespace

TEST(UrlLoader, KeepsBodiesWithCapacitiesDoublingFrom1024) {
    Site site;
    struct Case {
        std::size_t bytes;
        bool data_expected;
        int32_t capacity;
    };
    const Case cases[] = {{0, false, 0},      {1, true, 1024},    {1023, true, 1024},
                          {1024, true, 2048}, {1500, true, 2048}, {5000, true, 8192}};
    for (const Case& c : cases)
        site.put("body" + std::to_string(c.bytes), pattern_bytes(c.bytes));
    LoopbackServer server(site.root);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        engine::url_loader loader;
        ASSERT_TRUE(loader.load(server.wurl("/body" + std::to_string(c.bytes))));
        EXPECT_TRUE(loader.error_text.empty());
        EXPECT_EQ(loader.data != nullptr, c.data_expected);
        EXPECT_EQ(loader.size, static_cast<int32_t>(c.bytes));
        EXPECT_EQ(loader.capacity, c.capacity);
        const std::string expected = pattern_bytes(c.bytes);
        EXPECT_EQ(body_of(loader), expected);
        EXPECT_EQ(loader.text(), std::wstring(expected.begin(), expected.end()));
    }
}

TEST(UrlLoader, KeepsEveryByteButTextStopsAtTheFirstZero) {
    Site site;
    const std::string body("abc\0def\xE9", 8);
    site.put("zero.bin", body);
    LoopbackServer server(site.root);

    engine::url_loader loader;
    ASSERT_TRUE(loader.load(server.wurl("/zero.bin")));
    EXPECT_EQ(body_of(loader), body);
    EXPECT_EQ(loader.text(), L"abc");

    // Bytes above 127 widen to the character of the same code.
    site.put("latin.bin", "caf\xE9");
    ASSERT_TRUE(loader.load(server.wurl("/latin.bin")));
    EXPECT_EQ(loader.text(), L"caf\u00E9");
}

TEST(UrlLoader, ReusedLoaderStartsFromAnEmptyBuffer) {
    Site site;
    site.put("big", pattern_bytes(3000));
    site.put("small", "tiny");
    LoopbackServer server(site.root, {"/missing=status:404"});

    engine::url_loader loader;
    ASSERT_TRUE(loader.load(server.wurl("/big")));
    ASSERT_EQ(loader.capacity, 4096);
    ASSERT_TRUE(loader.load(server.wurl("/small")));
    EXPECT_EQ(body_of(loader), "tiny");
    EXPECT_EQ(loader.capacity, 1024);

    // A failure clears the previous body too, and a later success clears the failure's text.
    EXPECT_FALSE(loader.load(server.wurl("/missing")));
    EXPECT_EQ(loader.size, 0);
    ASSERT_TRUE(loader.load(server.wurl("/small")));
    EXPECT_TRUE(loader.error_text.empty());
}

TEST(UrlLoader, HttpErrorsFailWithLibcurlsText) {
    Site site;
    LoopbackServer server(site.root, {"/gone=status:404", "/broken=status:500"});
    for (const char* path : {"/gone", "/broken", "/never-written"}) {
        SCOPED_TRACE(path);
        engine::url_loader loader;
        EXPECT_FALSE(loader.load(server.wurl(path)));
        EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "))
            << std::string(loader.error_text.begin(), loader.error_text.end());
        EXPECT_TRUE(contains(loader.error_text, std::string(path) == "/broken" ? L"500" : L"404"));
        EXPECT_EQ(loader.size, 0); // the error page is not handed to the write step
    }
}

TEST(UrlLoader, FollowsRedirectsOnlyToHttp) {
    Site site;
    site.put("new.txt", "moved here");
    TempDir secret_dir;
    write_text_file(secret_dir / "secret", "local secret");
    const std::string file_url = "file://" + (secret_dir / "secret").string();
    LoopbackServer server(site.root, {"/old=redirect:/new.txt", "/steal=redirect:" + file_url});

    engine::url_loader loader;
    ASSERT_TRUE(loader.load(server.wurl("/old")));
    EXPECT_EQ(body_of(loader), "moved here");

    EXPECT_FALSE(loader.load(server.wurl("/steal")));
    EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "));
    EXPECT_EQ(body_of(loader).find("secret"), std::string::npos);

    // Nor is a local file fetched when asked for directly.
    EXPECT_FALSE(loader.load(std::wstring(file_url.begin(), file_url.end())));
    EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "));
    EXPECT_EQ(loader.size, 0);
}

TEST(UrlLoader, RefusesAUrlThatHasNoByteForm) {
    engine::url_loader loader;
    EXPECT_FALSE(loader.load(L"http://127.0.0.1/\u4E2D"));
    EXPECT_TRUE(starts_with(loader.error_text, L"Unable to set URL: "));
}

namespace {

struct WriteRecord {
    int calls = 0;
    void* user = nullptr;
};
WriteRecord write_record;

// Keeps the first piece, then stops the transfer.
std::size_t append_then_abort(char* bytes, std::size_t size, std::size_t count, void* user) {
    ++write_record.calls;
    write_record.user = user;
    static_cast<engine::url_loader*>(user)->append(bytes, size * count);
    return 0;
}

// Asks for more than the largest buffer a loader may hold, without the bytes to back it.
std::size_t append_huge(char* bytes, std::size_t, std::size_t, void* user) {
    return static_cast<engine::url_loader*>(user)->append(bytes, std::size_t{1} << 30) ? 1 : 0;
}

} // namespace

TEST(UrlLoader, WriteStepThatAbortsFailsTheLoadAndKeepsWhatItAppended) {
    Site site;
    site.put("body", pattern_bytes(200000));
    LoopbackServer server(site.root);

    engine::url_loader loader;
    loader.writer = &append_then_abort;
    write_record = {};
    EXPECT_FALSE(loader.load(server.wurl("/body")));
    EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "));
    EXPECT_EQ(write_record.calls, 1);
    EXPECT_EQ(write_record.user, &loader);
    EXPECT_GT(loader.size, 0);
    EXPECT_LT(loader.size, 200000);
    EXPECT_EQ(body_of(loader), pattern_bytes(static_cast<std::size_t>(loader.size)));

    // The default step without a loader takes nothing.
    char byte = 'x';
    EXPECT_EQ(engine::url_loader::default_writer(&byte, 1, 1, nullptr), 0u);
}

TEST(UrlLoader, BodyThatWouldNeedMoreThan2To30BytesFails) {
    Site site;
    site.put("body", "some bytes");
    LoopbackServer server(site.root);

    engine::url_loader loader;
    loader.max_body_bytes = INT64_MAX; // only the capacity rule stands in the way
    loader.writer = &append_huge;
    EXPECT_FALSE(loader.load(server.wurl("/body")));
    EXPECT_EQ(loader.error_text, L"Failed to load: the body would need more than 1073741824 bytes.");
    EXPECT_EQ(loader.size, 0);
    EXPECT_EQ(loader.data, nullptr);

    // The last byte that fits a 2^30 capacity is the one before 2^30 in all.
    engine::url_loader direct;
    direct.max_body_bytes = INT64_MAX;
    ASSERT_TRUE(direct.append("abc", 3));
    EXPECT_FALSE(direct.append("abc", (std::size_t{1} << 30) - 3));
    EXPECT_EQ(direct.size, 3);
    EXPECT_EQ(direct.capacity, 1024);
}

TEST(UrlLoader, MisbehavingServersEndAtTheLoadersBounds) {
    Site site;
    site.put("large", pattern_bytes(300000));
    site.put("slow", pattern_bytes(100000));
    LoopbackServer server(site.root, {"/stall=stall", "/trickle=trickle", "/endless=endless",
                                      "/loop=redirect-loop", "/slow=slow:400"});
    struct Case {
        const char* path;
        int32_t timeout_seconds; // far beyond the low-speed bound, except where the whole-transfer limit is
                                 // tested
        const wchar_t* reason;   // libcurl's, or the loader's own
    };
    const Case cases[] = {
        {"/stall", 600, L"too slow"},                                // accepts, never answers
        {"/trickle", 600, L"too slow"},                              // one byte a second
        {"/endless", 600, L"larger than the limit of 100000 bytes"}, // chunked, no length announced
        {"/large", 600, L"Maximum file size exceeded"},              // length announced beyond the cap
        {"/loop", 600, L"Maximum (5) redirects followed"},
        {"/slow", 3, L"timed out"}, // steady and fast enough, but the whole transfer takes too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        engine::url_loader loader;
        loader.low_speed_bytes_per_second = 100;
        loader.low_speed_seconds = 2;
        loader.timeout_seconds = c.timeout_seconds;
        loader.max_body_bytes = 100000;
        EXPECT_FALSE(loader.load(server.wurl(c.path)));
        EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "));
        EXPECT_TRUE(contains(loader.error_text, c.reason))
            << std::string(loader.error_text.begin(), loader.error_text.end());
        EXPECT_LE(loader.size, 100000);
    }
}

TEST(UrlLoader, DefaultBoundsEndEveryTransferWithinAMinute) {
    const engine::url_loader loader;
    EXPECT_GT(loader.timeout_seconds, 0);
    EXPECT_LT(loader.timeout_seconds, 60);
    EXPECT_GT(loader.connect_timeout_seconds, 0);
    EXPECT_LE(loader.connect_timeout_seconds, loader.timeout_seconds);
    EXPECT_GT(loader.low_speed_bytes_per_second, 1); // a trickle of one byte a second is too slow
    EXPECT_GT(loader.low_speed_seconds, 0);
    EXPECT_LE(loader.max_redirects, 5);
    EXPECT_GE(loader.max_body_bytes, 64 * 1024); // room for a release description or page
    EXPECT_LE(loader.max_body_bytes, 16 * 1024 * 1024);
}

TEST(UrlLoader, CancelFromAnotherThreadEndsALoadAndEveryLaterOne) {
    Site site;
    site.put("fine", "fine");
    LoopbackServer server(site.root, {"/stall=stall"});

    engine::url_loader loader;
    // Bounds far beyond the test's own time limit: only the cancel can end this load.
    loader.low_speed_seconds = 3600;
    loader.timeout_seconds = 3600;
    bool loaded = true;
    std::thread worker([&] { loaded = loader.load(server.wurl("/stall")); });
    ASSERT_TRUE(server.wait_for_requests(1));
    loader.cancel();
    worker.join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loader.error_text, L"Failed to load: the transfer was cancelled.");

    EXPECT_FALSE(loader.load(server.wurl("/fine")));
    EXPECT_EQ(loader.error_text, L"Failed to load: the transfer was cancelled.");
    EXPECT_EQ(server.requests().size(), 1u);
}

namespace {

// A self-signed certificate for 127.0.0.1 and its key in one PEM file, made by the openssl tool.
#ifdef _WIN32
// Under Wine the openssl tool is a host program that cannot be waited for, so ctest makes the
// file with it before the test (tests/update.cmake) and names it here.
bool make_self_signed_pem(const std::filesystem::path&, std::filesystem::path& pem) {
    const char* made = std::getenv("TOLVANE_TEST_TLS_PEM");
    if (made == nullptr || !std::filesystem::exists(made))
        return false;
    pem = made;
    return true;
}
#else
bool make_self_signed_pem(const std::filesystem::path& folder, std::filesystem::path& pem) {
    const std::string key = (folder / "key.pem").string(), cert = (folder / "cert.pem").string();
    std::vector<std::string> args = {"openssl",  "req",
                                     "-x509",    "-newkey",
                                     "rsa:2048", "-nodes",
                                     "-keyout",  key,
                                     "-out",     cert,
                                     "-days",    "2",
                                     "-subj",    "/CN=127.0.0.1",
                                     "-addext",  "subjectAltName=IP:127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    pem = folder / "both.pem";
    write_text_file(pem, read_text_file(cert) + read_text_file(key));
    return true;
}
#endif

bool running_under_wine() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace

TEST(UrlLoader, RefusesAServerWhoseCertificateCannotBeVerified) {
    Site site;
    site.put("a.txt", "should not arrive");
    std::filesystem::path pem;
    ASSERT_TRUE(make_self_signed_pem(site.temp.path(), pem)) << "the openssl tool is needed (scripts/setup)";
    LoopbackServer server(site.root, {}, pem);

    engine::url_loader loader;
    EXPECT_FALSE(loader.load(server.wurl("/a.txt")));
    EXPECT_TRUE(starts_with(loader.error_text, L"Failed to load: "));
    // Wine's WinHTTP refuses the certificate but reports only a failed secure channel, with
    // neither the secure-failure reasons nor the certificate to ask the system about; Windows
    // and libcurl name the certificate.
    const bool under_wine = running_under_wine();
    EXPECT_TRUE(contains(loader.error_text, L"certificate") ||
                (under_wine && contains(loader.error_text, L"secure channel could not be set up")))
        << std::string(loader.error_text.begin(), loader.error_text.end());
    EXPECT_EQ(loader.size, 0);
    EXPECT_TRUE(server.requests().empty()); // no request went out over the unverified channel
}
