// The release description a maker publishes and the first form of the signed message; the key
// itself is the platform's (signing_key_posix.cpp with OpenSSL, signing_key_win.cpp with
// libgcrypt).
#include "release_signing.h"

#include "release_signature.h"

#include <utility>

namespace engine {

namespace {

std::string attribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> first_form_release_message(const std::wstring& sha256_hex, long long size,
                                                      const std::wstring& filename) {
    // The current form's rules for these three values are the same, so its builder checks them.
    if (!signed_release_message({L"x", 1, sha256_hex, size, filename}))
        return std::nullopt;
    return "quarrow-release-signature-v1\nsha256 " + std::string(sha256_hex.begin(), sha256_hex.end()) +
           "\nsize " + std::to_string(size) + "\nfilename " + std::string(filename.begin(), filename.end()) +
           "\n";
}

std::string release_description_xml(const release_description& release) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"build", &release.build},
        {"version", &release.version},
        {"date", &release.date},
        {"download_link", &release.download_link},
        {"size", &release.size},
        {"filename", &release.filename},
        {"signature", &release.signature},
        {"pad_file", &release.pad_file},
        {"description", &release.description},
        {"sha256", &release.sha256},
        {"ed25519", &release.ed25519},
        {"product", &release.product},
        {"ed25519_v2", &release.ed25519_v2},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quarrow>\n    <release>\n";
    for (const auto& [name, value] : fields)
        xml += std::string("        <") + name + " value=\"" + attribute(*value) + "\"/>\n";
    return xml + "    </release>\n</quarrow>\n";
}

} // namespace engine
