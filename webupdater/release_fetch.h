// Fetching over HTTP for the updater: release-notes pages as text and release descriptions as
// the fields an update needs.
#pragma once

#include <optional>
#include <string>

namespace engine {

struct release_fields {
    std::wstring download_link;
    long long size = 0;
    std::wstring signature;
    std::wstring filename;
    long long build = 0;
    // None when the description does not carry them.
    std::optional<std::wstring> sha256;
    std::optional<std::wstring> ed25519;
    std::optional<std::wstring> product;
    std::optional<std::wstring> ed25519_v2;
};

enum class release_fetch { ok, not_fetched, unusable };

// not_fetched when the description could not be downloaded; unusable when it is not XML, has
// no "release" or lacks one of the fields a release description must have.
release_fetch fetch_release_description(const std::wstring& url, release_fields& release);

// The page at `url` as text; false when it could not be fetched.
bool fetch_page_text(const std::wstring& url, std::wstring& text);

} // namespace engine
