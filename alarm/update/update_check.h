// The update check at the end of start-up, free of the window system: where the release
// description lies, whether it offers a newer build, the texts shown, and the fetch that runs on
// a worker thread so that the scheduler keeps ticking while the server answers.
//
// The window layer's order: if settings_check_updates, start_update_fetch(release_description_url(),
// notify); on notify marshal to the user-interface thread and there ask update_fetch_offers_update
// (fetch, tolvane_build_number()), then release_update_fetch; on exit or session end release the
// fetch at once (it is abandoned, never waited for).
#pragma once

#include "fetch/fetch_options.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The product key, as the updater's command line and the description's file name carry it.
inline constexpr const wchar_t* update_product_key = L"tolvane";

// The metadata base URL (ending in "meta/"): the environment variable QUARROW_META_URL when it
// is set and not empty, else the build setting.
std::wstring update_meta_base_url();
// update_meta_base_url() + "release_tolvane.xml".
std::wstring release_description_url();
// This program's own build number (a build setting, 0 unless a release build sets it).
int32_t tolvane_build_number();

// Whether a fetched release description offers an update: it parses as a configuration file,
// has the shape of a release description and its build is greater than own_build.
bool update_offered(const void* bytes, std::size_t size, int32_t own_build);

// ---- Texts ----

std::wstring update_question_caption();
std::wstring copy_error_caption();
std::wstring update_question_text();
// Ends with the maker's web-site URL.
std::wstring copy_error_text(const std::wstring& site_url);
// The maker's web-site URL (a build setting).
std::wstring maker_site_url();

// ---- The fetch on a worker thread ----
//
// The transfer itself runs in tolvane-fetch, a program of its own beside this one, so that this
// resident program never loads libcurl and its TLS libraries. The worker thread starts it with an
// argument vector, reads its output up to the body bound and reaps it.

struct UpdateFetch;

// What a finished fetch gave.
struct UpdateFetchResult {
    bool loaded = false;
    std::string body;    // the whole body when loaded
    std::string failure; // one line saying why, when not loaded
    // The fetch program itself failed (could not start, was killed, wrote more than the bound,
    // ended with an unexpected code), as opposed to the transfer failing; worth a line in the log.
    bool program_failed = false;
};

// The fetch program beside this program's own executable (/proc/self/exe), never looked up in
// PATH; empty when the executable's folder cannot be read.
std::string update_fetch_program();

// Starts fetching url on a worker thread through program (default: update_fetch_program()).
// notify is called once from the worker when the answer is in (whether or not the load
// succeeded), never after release_update_fetch has returned and not at all when the fetch was
// released first. Null when no thread could be started.
UpdateFetch* start_update_fetch(const std::wstring& url, std::function<void()> notify,
                                const UpdateFetchBounds& bounds = {}, const std::string& program = {});
// Safe from any thread.
bool update_fetch_done(const UpdateFetch* fetch);
// Once done: the body or the reason of the failure; null before.
const UpdateFetchResult* update_fetch_result(const UpdateFetch* fetch);
// Once done: true when the load succeeded and the description offers a build above own_build.
bool update_fetch_offers_update(const UpdateFetch* fetch, int32_t own_build);
// Abandons a running fetch at once (the program is killed and reaped) and frees the record;
// nulls the handle.
void release_update_fetch(UpdateFetch*& fetch);
