// The release description the maker publishes for each product, read from the engine's
// configuration tree. The web updater uses it to fetch, check and store an installer.
#pragma once

#include <optional>
#include <string>

#include "engine/config_tree.h"

namespace engine {

struct ReleaseInfo {
    int build = 0;
    std::wstring version;
    std::wstring date;
    std::wstring download_link;
    int size = 0;
    std::wstring filename;
    std::wstring signature;
    std::wstring pad_file;
    std::wstring description;
};

// None unless the root has a child "release" whose first child of each field name carries a
// "value". Integers are read the way atoi reads them.
std::optional<ReleaseInfo> read_release_info(const config_element* root);

} // namespace engine
