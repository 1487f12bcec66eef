// Update check: once per start, when the settings allow it, the program fetches the release
// description of "tolvane" from the maker's server and offers the web updater when it names a
// build newer than this one. The answer may take long or never come, and the scheduler must keep
// firing alarms meanwhile, so the fetch runs on a worker thread; the window layer is told when
// the answer is in and decides on its own thread. Quitting abandons the fetch at once.
//
// Comparing with the program's own build number (0 unless a release build sets one) keeps a user
// who already runs the newest release from being asked at every start.
#include "update/update_check.h"

#include "release_version.h"

#include "update/release_info.h"

#include "engine/byte_text.h"
#include "engine/ui_text.h"

#include "vemo_system/config.h"
#include "vemo_system/files.h"

#include "update/fetch_process.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef QUARROW_META_BASE_URL
#error "QUARROW_META_BASE_URL must be defined by the build"
#endif
#ifndef QUARROW_SITE_URL
#error "QUARROW_SITE_URL must be defined by the build"
#endif

std::wstring update_meta_base_url() {
    // A test or a staging install points the program at another server without rebuilding.
    const char* override_url = std::getenv("QUARROW_META_URL");
    if (override_url != nullptr && *override_url != '\0')
        return engine::widen_bytes(override_url);
    return engine::widen_bytes(QUARROW_META_BASE_URL);
}

std::wstring release_description_url() {
    return update_meta_base_url() + L"release_" + update_product_key + L".xml";
}

int32_t tolvane_build_number() {
    return TOLVANE_BUILD_NUMBER;
}

std::wstring maker_site_url() {
    return engine::widen_bytes(QUARROW_SITE_URL);
}

bool update_offered(const void* bytes, std::size_t size, int32_t own_build) {
    using namespace engine;
    // The block is only needed while the file is parsed from it.
    MemoryBlock_t* block = MemoryBlock::create(bytes, size);
    ConfigFile_t* file = ConfigFile::load_xml(block);
    MemoryBlock::release(block);
    if (file == nullptr)
        return false;
    AlarmReleaseInfo info;
    ConfigNode_t* root = ConfigFile::get_root(file);
    const bool offered = root != nullptr && read_alarm_release_info(root, info) && info.build > own_build;
    ConfigFile::release(file);
    return offered;
}

std::wstring update_question_caption() {
    return tr(L"Updates Detected");
}

std::wstring update_question_text() {
    return tr(L"A new version of Tolvane is available.  Would you like to launch the web updater to download "
              "and install it?\r\n\r\nTo disable checking for updates in the future, use the Help menu.");
}

std::wstring copy_error_caption() {
    return tr(L"Copy Error");
}

std::wstring copy_error_text(const std::wstring& site_url) {
    return fill_placeholders(
        // TRANSLATORS: %s is the address of the maker's web site.
        tr(L"Unable to launch web updater.  Are you sure the updater is not already running?  "
           "If the problem persists, please try updating manually by visiting %s"),
        {site_url});
}

// ---- The fetch on a worker thread ----
//
// The worker runs tolvane-fetch through the platform's half (fetch_process.h) and turns how it
// ended into the result: the body, or one line saying why not. The program is killed, with
// anything it started, when it writes more than the body bound, when it outlives the transfer's
// own time-out by the grace below, or when the fetch is released.

namespace {

// Beyond the transfer's own time-out, how long the program is given before it is killed.
constexpr int grace_seconds = 10;
// The longest reason kept from the program's standard error.
constexpr std::size_t max_reason_bytes = 512;

// The first line of text, without its ending.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

} // namespace

struct UpdateFetch {
    std::string program;
    std::string url;
    bool url_has_bytes = false;
    UpdateFetchBounds bounds;
    FetchProcess* process = nullptr;
    std::thread worker;
    std::atomic<bool> done{false};
    UpdateFetchResult result; // written by the worker before done is set
    std::function<void()> notify;
    std::mutex mutex;
    bool released = false; // guarded by mutex: no notify once set
};

namespace {

void run_fetch(UpdateFetch* fetch) {
    UpdateFetchResult& result = fetch->result;
    const std::string name = fetch->program.empty() ? std::string(fetch_program_name) : fetch->program;
    if (!fetch->url_has_bytes) {
        result.failure = "the URL has a character with no single-byte form";
        return;
    }
    FetchProgramLimits limits;
    limits.body_bytes =
        fetch->bounds.max_body_bytes < 0 ? 0 : static_cast<uint64_t>(fetch->bounds.max_body_bytes);
    limits.reason_bytes = max_reason_bytes;
    const int64_t allowed_seconds = int64_t{fetch->bounds.timeout_seconds} + grace_seconds;
    if (fetch->bounds.timeout_seconds > 0)
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(allowed_seconds);
    FetchProgramRun run = run_fetch_program(
        fetch->process, fetch_program_arguments(fetch->program, fetch->url, fetch->bounds), name, limits);

    using End = FetchProgramRun::End;
    switch (run.end) {
    case End::exited:
        if (run.code == 0) {
            result.loaded = true;
            result.body = std::move(run.body);
            return;
        }
        if (run.code == fetch_failed_exit_code) {
            // The transfer failed; the program said why.
            result.failure = first_line(run.reason);
            if (result.failure.empty())
                result.failure = name + " failed without a reason";
            return;
        }
        result.failure = name + " ended with code " + std::to_string(run.code);
        if (!first_line(run.reason).empty())
            result.failure += ": " + first_line(run.reason);
        break;
    case End::abnormal:
        result.failure = name + " " + run.how;
        break;
    case End::not_started:
        result.failure = run.how;
        break;
    case End::released:
        result.failure = "the fetch was abandoned";
        break;
    case End::too_long:
        result.failure = name + " wrote more than " + std::to_string(limits.body_bytes) + " bytes";
        break;
    case End::overdue:
        result.failure = name + " did not end within " + std::to_string(allowed_seconds) + " s";
        break;
    case End::wait_failed:
        result.failure = "cannot wait for " + name + ": " + run.how;
        break;
    }
    result.program_failed = true;
}

} // namespace

UpdateFetch* start_update_fetch(const std::wstring& url, std::function<void()> notify,
                                const UpdateFetchBounds& bounds, const std::string& program) {
    auto* fetch = new UpdateFetch;
    fetch->notify = std::move(notify);
    fetch->bounds = bounds;
    fetch->program = program.empty() ? update_fetch_program() : program;
    fetch->url_has_bytes = engine::narrow_to_bytes(url, fetch->url);
    fetch->process = make_fetch_process();
    if (fetch->process == nullptr) {
        delete fetch;
        return nullptr;
    }
    try {
        fetch->worker = std::thread([fetch] {
            run_fetch(fetch);
            fetch->done.store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(fetch->mutex);
            if (!fetch->released && fetch->notify)
                fetch->notify();
        });
    } catch (const std::system_error&) {
        free_fetch_process(fetch->process);
        delete fetch;
        return nullptr;
    }
    return fetch;
}

bool update_fetch_done(const UpdateFetch* fetch) {
    return fetch != nullptr && fetch->done.load(std::memory_order_acquire);
}

const UpdateFetchResult* update_fetch_result(const UpdateFetch* fetch) {
    return update_fetch_done(fetch) ? &fetch->result : nullptr;
}

bool update_fetch_offers_update(const UpdateFetch* fetch, int32_t own_build) {
    if (!update_fetch_done(fetch) || !fetch->result.loaded)
        return false;
    return update_offered(fetch->result.body.data(), fetch->result.body.size(), own_build);
}

void release_update_fetch(UpdateFetch*& fetch) {
    if (fetch == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(fetch->mutex);
        fetch->released = true;
    }
    cancel_fetch_process(fetch->process);
    if (fetch->worker.joinable())
        fetch->worker.join();
    free_fetch_process(fetch->process);
    delete fetch;
    fetch = nullptr;
}
