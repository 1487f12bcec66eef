// Release-notes pages and release descriptions, fetched with the engine's HTTP loader and read
// with its configuration tree.
#include "release_fetch.h"

#include "engine/config_tree.h"
#include "engine/release_info.h"
#include "engine/url_loader.h"

namespace engine {

release_fetch fetch_release_description(const std::wstring& url, release_fields& release) {
    url_loader loader;
    if (!loader.load(url))
        return release_fetch::not_fetched;
    config_file file;
    // An empty body leaves no bytes at all; it is no description either.
    if (loader.data == nullptr || !file.load_xml(loader.data, static_cast<std::size_t>(loader.size)) ||
        file.root().get_child_by_name(L"release", 0) == nullptr)
        return release_fetch::unusable;
    const std::optional<ReleaseInfo> info = read_release_info(&file.root());
    if (!info)
        return release_fetch::unusable;
    release.download_link = info->download_link;
    release.size = info->size;
    release.signature = info->signature;
    release.filename = info->filename;
    release.build = info->build;
    release.sha256 = info->sha256;
    release.ed25519 = info->ed25519;
    release.product = info->product;
    release.ed25519_v2 = info->ed25519_v2;
    return release_fetch::ok;
}

bool fetch_page_text(const std::wstring& url, std::wstring& text) {
    url_loader loader;
    if (!loader.load(url))
        return false;
    text = loader.text();
    return true;
}

} // namespace engine
