// The installer transfer. The release notes name an installer by a link that a web page
// supplies, so what arrives is not trusted until it has been checked: it goes into a new file
// (created exclusively, so it never writes through a link or over someone else's file) and
// the caller renames it to the installer's name only after the size and digest agree. Bytes
// are written as they arrive and hashed on a thread of their own meanwhile, through a fixed
// number of blocks, so the transfer does not wait for the digests and memory use does not grow
// with the installer. The transfer is the engine's loader, with a write step that writes to the
// file instead of memory and a progress step that drives the progress dialog.
#include "installer_download.h"

#include "digest_thread.h"
#include "paths.h"
#include "updater_files.h"

#include "engine/ui_text.h"
#include "engine/url_loader.h"

#include <chrono>

namespace engine {

namespace {

using clock_type = std::chrono::steady_clock;
// Ten progress reports a second: a steady bar and a Cancel noticed within a tenth of a second.
// Each report repaints the dialog on the transfer's own thread; at 30 a second that slowed a
// fast download measurably.
constexpr auto report_interval = std::chrono::milliseconds(100);

struct installer_transfer : url_loader {
    private_file file;
    long long expected = 0;
    long long received = 0;
    bool too_long = false;
    bool write_failed = false;
    bool cancelled = false;
    digest_thread* digests = nullptr;
    const download_progress* report_to = nullptr;
    clock_type::time_point last_report{};
    bool reported = false;

    // False when the user cancelled.
    bool report() {
        if (report_to == nullptr || !*report_to)
            return true;
        const auto now = clock_type::now();
        if (reported && now - last_report < report_interval)
            return true;
        reported = true;
        last_report = now;
        if (!(*report_to)(received))
            cancelled = true;
        return !cancelled;
    }
};

std::size_t write_step(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<installer_transfer*>(user);
    const std::size_t total = size * count;
    // A server that sends more than the description promised, or never stops, fails at once.
    if (t->received + static_cast<long long>(total) > t->expected) {
        t->too_long = true;
        return 0;
    }
    if (!t->file.write(bytes, total)) {
        t->write_failed = true;
        return 0;
    }
    // Hashed in the same pass as the write, so checking reads nothing twice.
    t->digests->add(bytes, total);
    t->received += static_cast<long long>(total);
    return t->report() ? total : 0;
}

// Also called while no data arrives, so a Cancel during a stalled transfer is not missed.
bool progress_step(url_loader& loader) {
    return static_cast<installer_transfer&>(loader).report();
}

} // namespace

download_result download_installer(const std::wstring& url, long long expected_size,
                                   const std::wstring& folder, const std::wstring& file_name,
                                   const download_progress& progress, bool with_sha256) {
    download_result result;
    installer_transfer t;
    t.expected = expected_size;
    t.report_to = &progress;
    if (!t.file.create(join_path(folder, L"." + file_name + L".part-"))) {
        result.status = download_status::cannot_save;
        return result;
    }
    // Stopped and joined on every way out, whatever was queued.
    digest_thread digests(with_sha256);
    t.digests = &digests;

    // An installer may be large and the line slow: the user's Cancel ends a transfer that takes
    // long, not a clock. The connection bound stays, and so do http and https only and at most
    // max_redirects redirects. A declared length above the size fails before any byte is written.
    t.writer = &write_step;
    t.progress = &progress_step;
    t.timeout_seconds = 0;
    t.low_speed_bytes_per_second = 0;
    t.low_speed_seconds = 0;
    t.max_body_bytes = expected_size > 0 ? expected_size : 0;
    t.receive_buffer_bytes = 256 * 1024;
    const bool loaded = t.load(url);
    const bool closed = t.file.close();
    result.received = t.received;

    if (t.too_long || t.announced_too_large)
        result.status = download_status::too_long;
    else if (t.write_failed || (loaded && !closed))
        result.status = download_status::cannot_save;
    else if (!loaded || t.cancelled)
        result.status = download_status::failed;
    else
        result.status = download_status::complete;

    if (result.status == download_status::complete) {
        const stream_digests hashed = digests.finish();
        result.digest_hex = hashed.md5_hex;
        result.sha256_hex = hashed.sha256_hex;
        result.temp_path = t.file.path();
    } else {
        remove_file(t.file.path());
        result.error_text = t.error_text;
    }
    return result;
}

int progress_percent(long long received, long long expected) {
    if (expected <= 0 || received <= 0)
        return 0;
    const double share = static_cast<double>(received) / static_cast<double>(expected) * 100.0;
    return share >= 100.0 ? 100 : static_cast<int>(share);
}

std::wstring progress_message(int percent) {
    // TRANSLATORS: the progress dialog's line; %d%% is the share done ("50%").
    return fill_placeholders(tr(L"Download Progress:  (%d%% Complete)"), {std::to_wstring(percent)});
}

} // namespace engine
