// The installer transfer: streamed straight into a new private file in the updater's folder
// while it is hashed (MD5, and SHA-256 when the release needs it), capped at the size the
// release description declares.
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class download_status {
    complete,    // the transfer ended normally; `received` may still differ from the size
    failed,      // no connection, an HTTP error status, or cancelled by the progress step
    too_long,    // the server sent more than the declared size
    cannot_save, // the file could not be created or written
};

struct download_result {
    download_status status = download_status::failed;
    long long received = 0;
    std::wstring digest_hex; // MD5 of the bytes received, when complete
    std::wstring sha256_hex; // SHA-256 of the same bytes, when complete and asked for
    std::wstring temp_path;  // the written file; empty when nothing is left on disk
    std::wstring error_text; // libcurl's reason when failed
};

// Gets the bytes received so far; gives false to cancel the transfer. Called at most about
// 10 times a second, also while the server is silent, so a cancel is noticed either way.
using download_progress = std::function<bool(long long received)>;

// Downloads `url` (http or https, redirects followed within those) into a new file created
// exclusively in `folder`, readable, writable and runnable by the user alone. Every outcome
// other than complete removes the file. The caller renames or removes a complete one. SHA-256
// is computed only `with_sha256`.
download_result download_installer(const std::wstring& url, long long expected_size,
                                   const std::wstring& folder, const std::wstring& file_name,
                                   const download_progress& progress, bool with_sha256);

// Percentage shown for `received` of `expected` bytes: truncated, at most 100, and 0 when the
// expected size is 0 or less.
int progress_percent(long long received, long long expected);

// "Download Progress:  (50% Complete)"
std::wstring progress_message(int percent);

} // namespace engine
