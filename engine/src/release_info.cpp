// Release description, as the web updater reads it:
//
//     <product>
//         <release>
//             <build value="214"/>
//             <version value="2.1"/>
//             <date value="2026-03-01"/>
//             <download_link value="https://downloads.quarrow.example/tolvane-2.1.run"/>
//             <size value="1048576"/>
//             <filename value="tolvane-2.1.run"/>
//             <signature value="0123456789abcdef0123456789abcdef"/>
//             <pad_file value="https://www.quarrow.example/pad/tolvane.xml"/>
//             <description value="Tolvane 2.1"/>
//             <sha256 value="(64 lower-case hexadecimal digits)"/>          optional
//             <ed25519 value="(base64 signature, first form)"/>            optional
//             <product value="tolvane"/>                                     optional
//             <ed25519_v2 value="(base64 signature, second form)"/>        optional
//         </release>
//     </product>
//
// The root's name is not read; only the first "release" and the first of each field count. All
// nine fields are required even though no reader interprets some of them, so that a half-written
// description is never acted on. The optional fields (their signed messages are spelled out in the
// updater's release_signature.cpp) are read when present and judged by the
// updater; a description without them is what older tools publish. Checking the values (size,
// digests, signature) is left to the download.
#include "engine/release_info.h"

namespace engine {

namespace {

const config_property* field_value(const config_element* release, const wchar_t* name) {
    const config_element* field = release->get_child_by_name(name, 0);
    return field == nullptr ? nullptr : field->get_property(L"value");
}

} // namespace

std::optional<ReleaseInfo> read_release_info(const config_element* root) {
    if (root == nullptr)
        return std::nullopt;
    const config_element* release = root->get_child_by_name(L"release", 0);
    if (release == nullptr)
        return std::nullopt;
    const wchar_t* const fields[] = {L"build",    L"version",   L"date",     L"download_link", L"size",
                                     L"filename", L"signature", L"pad_file", L"description"};
    for (const wchar_t* name : fields) {
        if (field_value(release, name) == nullptr)
            return std::nullopt;
    }
    ReleaseInfo info;
    info.build = field_value(release, L"build")->as_int();
    info.version = field_value(release, L"version")->as_string();
    info.date = field_value(release, L"date")->as_string();
    info.download_link = field_value(release, L"download_link")->as_string();
    info.size = field_value(release, L"size")->as_int();
    info.filename = field_value(release, L"filename")->as_string();
    info.signature = field_value(release, L"signature")->as_string();
    info.pad_file = field_value(release, L"pad_file")->as_string();
    info.description = field_value(release, L"description")->as_string();
    if (const config_property* sha256 = field_value(release, L"sha256"))
        info.sha256 = sha256->as_string();
    if (const config_property* ed25519 = field_value(release, L"ed25519"))
        info.ed25519 = ed25519->as_string();
    if (const config_property* product = field_value(release, L"product"))
        info.product = product->as_string();
    if (const config_property* ed25519_v2 = field_value(release, L"ed25519_v2"))
        info.ed25519_v2 = ed25519_v2->as_string();
    return info;
}

} // namespace engine
