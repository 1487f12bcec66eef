// Update check: once per start, when the settings allow it, the program fetches the release
// description of "tolvane" from the maker's server and offers the web updater when it names a
// build newer than this one. The answer may take long or never come, and the scheduler must keep
// firing alarms meanwhile, so the fetch runs on a worker thread; the window layer is told when
// the answer is in and decides on its own thread. Quitting abandons the fetch at once.
//
// Comparing with the program's own build number (0 unless a release build sets one) keeps a user
// who already runs the newest release from being asked at every start.
#include "update/update_check.h"

#include "update/release_info.h"

#include "engine/url_loader.h"
#include "vemo_system/config.h"
#include "vemo_system/files.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifndef QUARROW_META_BASE_URL
#error "QUARROW_META_BASE_URL must be defined by the build"
#endif
#ifndef QUARROW_SITE_URL
#error "QUARROW_SITE_URL must be defined by the build"
#endif
#ifndef TOLVANE_BUILD_NUMBER
#error "TOLVANE_BUILD_NUMBER must be defined by the build"
#endif

namespace {

// URLs are ASCII; each byte becomes the character of the same code, as the loader narrows back.
std::wstring widen(const char* bytes) {
    std::wstring wide;
    for (; *bytes != '\0'; ++bytes)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*bytes)));
    return wide;
}

} // namespace

std::wstring update_meta_base_url() {
    // A test or a staging install points the program at another server without rebuilding.
    const char* override_url = std::getenv("QUARROW_META_URL");
    if (override_url != nullptr && *override_url != '\0')
        return widen(override_url);
    return widen(QUARROW_META_BASE_URL);
}

std::wstring release_description_url() {
    return update_meta_base_url() + L"release_" + update_product_key + L".xml";
}

int32_t tolvane_build_number() {
    return TOLVANE_BUILD_NUMBER;
}

std::wstring maker_site_url() {
    return widen(QUARROW_SITE_URL);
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

std::wstring update_question_text() {
    return L"A new version of Tolvane is available.  Would you like to launch the web updater to download "
           L"and install it?\r\n\r\nTo disable checking for updates in the future, use the Help menu.";
}

std::wstring copy_error_text(const std::wstring& site_url) {
    return L"Unable to launch web updater.  Are you sure the updater is not already running?  If the problem "
           L"persists, please try updating manually by visiting " +
           site_url;
}

// ---- The fetch on a worker thread ----

struct UpdateFetch {
    engine::url_loader loader;
    std::thread worker;
    std::atomic<bool> done{false};
    bool loaded = false; // written by the worker before done is set
    std::function<void()> notify;
    std::mutex notify_mutex;
    bool released = false; // guarded by notify_mutex: no notify once set
};

UpdateFetch* start_update_fetch(const std::wstring& url, std::function<void()> notify,
                                std::function<void(engine::url_loader&)> adjust) {
    auto* fetch = new UpdateFetch;
    fetch->notify = std::move(notify);
    if (adjust)
        adjust(fetch->loader);
    try {
        fetch->worker = std::thread([fetch, url] {
            fetch->loaded = fetch->loader.load(url);
            fetch->done.store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(fetch->notify_mutex);
            if (!fetch->released && fetch->notify)
                fetch->notify();
        });
    } catch (const std::system_error&) {
        delete fetch;
        return nullptr;
    }
    return fetch;
}

bool update_fetch_done(const UpdateFetch* fetch) {
    return fetch != nullptr && fetch->done.load(std::memory_order_acquire);
}

const engine::url_loader* update_fetch_loader(const UpdateFetch* fetch) {
    return update_fetch_done(fetch) ? &fetch->loader : nullptr;
}

bool update_fetch_offers_update(const UpdateFetch* fetch, int32_t own_build) {
    if (!update_fetch_done(fetch) || !fetch->loaded)
        return false;
    return update_offered(fetch->loader.data, static_cast<std::size_t>(fetch->loader.size), own_build);
}

void release_update_fetch(UpdateFetch*& fetch) {
    if (fetch == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(fetch->notify_mutex);
        fetch->released = true;
    }
    // The cancel wakes the transfer's wait, so the join does not wait for the network.
    fetch->loader.cancel();
    if (fetch->worker.joinable())
        fetch->worker.join();
    delete fetch;
    fetch = nullptr;
}
