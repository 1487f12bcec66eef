// The update check's decision, texts and addresses, and its fetch on a worker thread against a
// real server on 127.0.0.1.
#include "update/update_check.h"

#include "engine/url_loader.h"

#include "loopback_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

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
    explicit MetaUrlOverride(const char* value) {
        if (value != nullptr)
            setenv("QUARROW_META_URL", value, 1);
        else
            unsetenv("QUARROW_META_URL");
    }
    ~MetaUrlOverride() { unsetenv("QUARROW_META_URL"); }
};

} // namespace

TEST(UpdateCheck, OffersOnlyABuildAboveItsOwn) {
    struct Case {
        std::string body;
        int32_t own_build;
        bool offered;
    };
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
    EXPECT_FALSE(update_offered(nullptr, 0, 0));
}

TEST(UpdateCheck, QuestionAndCopyErrorTextsAreExact) {
    EXPECT_EQ(std::wstring(update_question_caption), L"Updates Detected");
    EXPECT_EQ(
        update_question_text(),
        L"A new version of Tolvane is available.  Would you like to launch the web updater to download and "
        L"install it?\r\n\r\nTo disable checking for updates in the future, use the Help menu.");
    EXPECT_EQ(std::wstring(copy_error_caption), L"Copy Error");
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
        MetaUrlOverride empty("");
        EXPECT_EQ(update_meta_base_url(), wide(QUARROW_META_BASE_URL));
    }
    {
        MetaUrlOverride staging("http://127.0.0.1:8080/staging/meta/");
        EXPECT_EQ(release_description_url(), L"http://127.0.0.1:8080/staging/meta/release_tolvane.xml");
    }
    EXPECT_EQ(tolvane_build_number(), TOLVANE_BUILD_NUMBER);
}

TEST(UpdateCheck, FetchOnAWorkerThreadNotifiesOnceTheAnswerIsIn) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www" / "meta");
    write_text_file(temp / "www" / "meta" / "release_tolvane.xml", description("7"));
    LoopbackServer server(temp / "www");
    MetaUrlOverride local(server.url("/meta/").c_str());

    for (const auto& [url, offered_at_0] :
         {std::pair{release_description_url(), true}, std::pair{server.wurl("/meta/missing.xml"), false}}) {
        std::promise<std::thread::id> notified;
        std::atomic<int> calls{0};
        UpdateFetch* fetch = start_update_fetch(url, [&] {
            if (calls.fetch_add(1) == 0)
                notified.set_value(std::this_thread::get_id());
        });
        ASSERT_NE(fetch, nullptr);
        const std::thread::id worker = notified.get_future().get();
        EXPECT_NE(worker, std::this_thread::get_id());
        EXPECT_TRUE(update_fetch_done(fetch));
        ASSERT_NE(update_fetch_loader(fetch), nullptr);
        EXPECT_EQ(update_fetch_offers_update(fetch, 0), offered_at_0);
        EXPECT_FALSE(update_fetch_offers_update(fetch, 7));
        if (!offered_at_0) {
            EXPECT_EQ(update_fetch_loader(fetch)->error_text.rfind(L"Failed to load: ", 0), 0u);
        }
        release_update_fetch(fetch);
        EXPECT_EQ(fetch, nullptr);
        EXPECT_EQ(calls.load(), 1);
    }
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/meta/release_tolvane.xml", "/meta/missing.xml"}));
}

TEST(UpdateCheck, ReleasingAStalledFetchAbandonsItWithoutNotifying) {
    TempDir temp;
    std::filesystem::create_directories(temp / "www");
    LoopbackServer server(temp / "www", {"/meta/*=stall"});

    std::atomic<int> calls{0};
    // Network bounds far beyond the test's own time limit: only abandoning can end this fetch.
    UpdateFetch* fetch = start_update_fetch(
        server.wurl("/meta/release_tolvane.xml"), [&] { ++calls; },
        [](engine::url_loader& loader) {
            loader.low_speed_seconds = 3600;
            loader.timeout_seconds = 3600;
        });
    ASSERT_NE(fetch, nullptr);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_FALSE(update_fetch_done(fetch));
    EXPECT_EQ(update_fetch_loader(fetch), nullptr);
    EXPECT_FALSE(update_fetch_offers_update(fetch, 0));
    release_update_fetch(fetch);
    EXPECT_EQ(fetch, nullptr);
    EXPECT_EQ(calls.load(), 0);

    UpdateFetch* none = nullptr;
    release_update_fetch(none); // releasing nothing is harmless
}
