// The installer transfer. The release notes name an installer by a link that a web page
// supplies, so what arrives is not trusted until it has been checked: it goes into a new file
// (created exclusively, so it never writes through a link or over someone else's file) and
// the caller renames it to the installer's name only after the size and digest agree. Bytes
// are written as they arrive and hashed on a thread of their own meanwhile, through a fixed
// number of blocks, so the transfer does not wait for the digests and memory use does not grow
// with the installer.
#include "installer_download.h"

#include "digest_thread.h"
#include "paths.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

using clock_type = std::chrono::steady_clock;
// Ten progress reports a second: a steady bar and a Cancel noticed within a tenth of a second.
// Each report repaints the dialog on the transfer's own thread; at 30 a second that slowed a
// fast download measurably.
constexpr auto report_interval = std::chrono::milliseconds(100);

struct transfer {
    int fd = -1;
    long long expected = 0;
    long long received = 0;
    bool too_long = false;
    bool write_failed = false;
    bool cancelled = false;
    digest_thread* digests = nullptr;
    const download_progress* progress = nullptr;
    clock_type::time_point last_report{};
    bool reported = false;

    // False when the user cancelled.
    bool report() {
        if (progress == nullptr || !*progress)
            return true;
        const auto now = clock_type::now();
        if (reported && now - last_report < report_interval)
            return true;
        reported = true;
        last_report = now;
        if (!(*progress)(received))
            cancelled = true;
        return !cancelled;
    }
};

size_t write_step(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<transfer*>(user);
    const size_t total = size * count;
    // A server that sends more than the description promised, or never stops, fails at once.
    if (t->received + static_cast<long long>(total) > t->expected) {
        t->too_long = true;
        return 0;
    }
    for (size_t done = 0; done < total;) {
        const ssize_t wrote = write(t->fd, bytes + done, total - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            t->write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(wrote);
    }
    // Hashed in the same pass as the write, so checking reads nothing twice.
    t->digests->add(bytes, total);
    t->received += static_cast<long long>(total);
    return t->report() ? total : 0;
}

// Also called while no data arrives, so a Cancel during a stalled transfer is not missed.
int progress_step(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<transfer*>(user)->report() ? 0 : 1;
}

void ensure_curl_initialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

} // namespace

download_result download_installer(const std::wstring& url, long long expected_size,
                                   const std::wstring& folder, const std::wstring& file_name,
                                   const download_progress& progress, bool with_sha256) {
    download_result result;
    std::string temp = narrow_path(join_path(folder, L"." + file_name + L".part-XXXXXX"));
    transfer t;
    t.expected = expected_size;
    t.progress = &progress;
    t.fd = mkostemp(temp.data(), O_CLOEXEC);
    if (t.fd < 0) {
        result.status = download_status::cannot_save;
        return result;
    }
    // The installer is a program for this user only.
    fchmod(t.fd, 0700);
    // Stopped and joined on every way out, whatever was queued.
    digest_thread digests(with_sha256);
    t.digests = &digests;

    ensure_curl_initialised();
    CURL* curl = curl_easy_init();
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        const std::string address = narrow_path(url);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // A declared length above the size fails before any byte is written.
        if (expected_size > 0)
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(expected_size));
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_step);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_step);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    const bool closed = close(t.fd) == 0;
    result.received = t.received;

    if (t.too_long || code == CURLE_FILESIZE_EXCEEDED)
        result.status = download_status::too_long;
    else if (t.write_failed || (code == CURLE_OK && !closed))
        result.status = download_status::cannot_save;
    else if (code != CURLE_OK || t.cancelled)
        result.status = download_status::failed;
    else
        result.status = download_status::complete;

    if (result.status == download_status::complete) {
        const stream_digests hashed = digests.finish();
        result.digest_hex = hashed.md5_hex;
        result.sha256_hex = hashed.sha256_hex;
        result.temp_path = widen_path(temp);
    } else {
        unlink(temp.c_str());
        result.error_text = widen_path(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code));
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
    return L"Download Progress: " + std::wstring(L" (") + std::to_wstring(percent) + L"% Complete)";
}

} // namespace engine
