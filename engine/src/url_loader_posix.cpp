// HTTP fetch into memory over libcurl.
//
// The transfer runs on the caller's thread and looks like one blocking call, but it is driven
// through a private multi handle so that cancel, from another thread, can wake the wait and end
// it at once: the alarm program abandons a fetch that way when it is asked to quit.
//
// A URL character becomes the byte of the same code for libcurl.
#include "engine/url_loader.h"

#include "engine/byte_text.h"

#include <curl/curl.h>

#include <cstring>

namespace engine {

namespace {

// Longest wait inside one poll; a cancel wakes it earlier.
constexpr int poll_interval_ms = 1000;

// libcurl's transfer-information callback: asks the loader's progress step, whose false aborts.
int progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* loader = static_cast<url_loader*>(user);
    return loader->progress(*loader) ? 0 : 1;
}

} // namespace

void url_loader::cancel() {
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(wake_mutex_);
    if (active_wake_ != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(active_wake_));
}

bool url_loader::load(const std::wstring& url) {
    free_buffer();
    error_text.clear();
    refusal_.clear();
    announced_too_large = false;

    // The first handle of the process initialises libcurl with its default flags.
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        error_text = L"Unable to create connection.";
        return false;
    }
    char error_buffer[CURL_ERROR_SIZE];
    std::memset(error_buffer, 0, sizeof error_buffer);

    std::string narrow_url;
    const bool url_narrowed = narrow_to_bytes(url, narrow_url);
    const auto fail_setup = [&](const wchar_t* text, bool with_buffer) {
        error_text = text;
        if (with_buffer)
            error_text += widen_bytes(error_buffer);
        curl_easy_cleanup(easy);
        return false;
    };
    if (curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) != CURLE_OK)
        return fail_setup(L"Unable to set fail settings.", false);
    if (curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer) != CURLE_OK)
        return fail_setup(L"Unable to set error buffer.", false);
    if (!url_narrowed || curl_easy_setopt(easy, CURLOPT_URL, narrow_url.c_str()) != CURLE_OK)
        return fail_setup(L"Unable to set URL: ", true);
    if (curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK)
        return fail_setup(L"Unable to set redirect: ", true);
    if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writer != nullptr ? writer : &default_writer) !=
        CURLE_OK)
        return fail_setup(L"Unable to set writer: ", true);
    if (curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(this)) != CURLE_OK)
        return fail_setup(L"Unable to set write data: ", true);

    // The bounds. TLS peer and host verification stay at libcurl's default: on.
    const curl_off_t file_cap = max_body_bytes < 0 ? 0 : static_cast<curl_off_t>(max_body_bytes);
    const bool limits_set =
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(max_redirects)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout_seconds)) ==
            CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(low_speed_bytes_per_second)) ==
            CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed_seconds)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds)) == CURLE_OK &&
        // libcurl reads 0 as "no cap"; a cap of 0 is still enforced by append.
        (file_cap == 0 || curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, file_cap) == CURLE_OK) &&
        // Loads may run on a worker thread: no signals, and a cancel during name resolution
        // must not wait for the resolver.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
        (receive_buffer_bytes <= 0 ||
         curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(receive_buffer_bytes)) == CURLE_OK) &&
        (progress == nullptr ||
         (curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progress_callback) == CURLE_OK &&
          curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(this)) == CURLE_OK &&
          curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK));
    if (!limits_set)
        return fail_setup(L"Unable to set limits: ", true);

    CURLM* multi = curl_multi_init();
    if (multi == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) {
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        return fail_setup(L"Unable to create connection.", false);
    }
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        active_wake_ = multi;
    }

    bool done = false;
    CURLcode result = CURLE_OK;
    std::wstring stopped; // why the loop ended without libcurl finishing
    while (!done) {
        if (cancelled_.load()) {
            stopped = L"the transfer was cancelled.";
            break;
        }
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                done = true;
                result = message->data.result;
            }
        }
        if (done)
            break;
        // A write step that ignored a refused append would otherwise carry on.
        if (!refusal_.empty()) {
            stopped = refusal_;
            break;
        }
        if (code == CURLM_OK && running > 0)
            code = curl_multi_poll(multi, nullptr, 0, poll_interval_ms, nullptr);
        if (code != CURLM_OK || running == 0) {
            stopped = code != CURLM_OK ? widen_bytes(curl_multi_strerror(code)) : widen_bytes(error_buffer);
            break;
        }
    }

    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        active_wake_ = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    if (done && result == CURLE_OK && refusal_.empty())
        return true;
    announced_too_large = done && result == CURLE_FILESIZE_EXCEEDED;
    if (!refusal_.empty())
        error_text = L"Failed to load: " + refusal_;
    else if (!done)
        error_text = L"Failed to load: " + stopped;
    else
        error_text = L"Failed to load: " + widen_bytes(error_buffer);
    return false;
}

} // namespace engine
