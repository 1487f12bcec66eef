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
    // Optional, beside the nine: the installer's SHA-256 digest (64 lower-case hexadecimal
    // digits), the maker's Ed25519 signature over it in the first form (base64), the product key
    // the release is for and the signature in the second form, which covers the product and the
    // build as well. None when the element or its "value" is missing; readers that do not know
    // them never look.
    std::optional<std::wstring> sha256;
    std::optional<std::wstring> ed25519;
    std::optional<std::wstring> product;
    std::optional<std::wstring> ed25519_v2;
};

// None unless the root has a child "release" whose first child of each field name carries a
// "value". Integers are read the way atoi reads them. The optional fields never make a
// description unusable.
std::optional<ReleaseInfo> read_release_info(const config_element* root);

} // namespace engine
