// Path helpers. Paths are kept as wide text like every other text of the updater and turned
// into UTF-8 only when a file is opened, so folder names outside ASCII work too.
#include "paths.h"

#include "updater_files.h"

namespace engine {

namespace {

// Only the space character is trimmed, not tabs; "  a b " gives "a b", and a text of spaces alone
// gives empty.
std::wstring trim_spaces(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Explicit ASCII ranges, so the answer does not depend on the locale.
bool is_ascii_letter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

} // namespace

std::wstring join_path(const std::wstring& directory, const std::wstring& file_name) {
    const std::wstring folder = trim_spaces(directory);
    std::wstring result;
    // The folder counts unless empty or one non-letter character: "." adds nothing, so (".", "x")
    // gives "x", while "C" gives "C/x".
    if (!folder.empty() && !(folder.size() == 1 && !is_ascii_letter(folder[0]))) {
        result = folder;
        if (folder.back() != L'\\' && folder.back() != L'/')
            result += L'/';
    }
    result += trim_spaces(file_name);
    // Separators are unified only after joining, so "C:\tmp\" and "a.exe" give "C:/tmp/a.exe".
    for (auto& c : result) {
        if (c == L'\\')
            c = L'/';
    }
    // Each pass removes one slash of the first pair, so "a///b" becomes "a/b" in two passes.
    for (auto at = result.find(L"//"); at != std::wstring::npos; at = result.find(L"//"))
        result.erase(at, 1);
    return result;
}

bool is_plain_file_name(const std::wstring& file_name) {
    const std::wstring name = trim_spaces(file_name);
    // ":" is refused as well, so a name such as "C:x" does not count as plain.
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"/\\:") == std::wstring::npos;
}

std::wstring choose_updater_directory(const std::string& xdg_config_home, const std::string& home,
                                      const std::wstring& current_directory) {
    // An XDG folder given as a relative path is to be ignored, like an unset one.
    const std::wstring xdg = widen_path(xdg_config_home);
    // Only an absolute XDG value is used; otherwise the .config folder under HOME is tried.
    std::wstring config = is_absolute_path(xdg) ? xdg : L"";
    if (config.empty() && !home.empty())
        config = widen_path(home) + L"/.config";
    if (!is_directory(config))
        return current_directory;
    const std::wstring folder = config + L"//QuarrowWebUpdater";
    // Installers are programs the user will run: nobody else may place or swap one here.
    if (!make_private_directory(folder))
        return current_directory;
    return folder;
}

std::string narrow_path(const std::wstring& path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<char32_t>(path[i]);
        // Where wide text is UTF-16 (Windows), a surrogate pair is one character.
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size()) {
                const auto low = static_cast<char32_t>(path[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Lone surrogates and values past U+10FFFF become U+FFFD, so the output is always
        // well-formed UTF-8.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        // One to four bytes by range; U+00E9 takes two: 0xC0 | 0x03 = C3 and 0x80 | 0x29 = A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring widen_path(const std::string& path) {
    std::wstring out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        const auto lead = static_cast<unsigned char>(path[i]);
        // The sequence length comes from the lead byte; a continuation byte or 0xF8 and above
        // gives 0, which is treated as invalid.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t c = 0;
        // A sequence cut off by the end of the text is invalid too.
        bool valid = length > 0 && i + length <= path.size();
        if (valid) {
            // The lead keeps its payload bits by mask: 0x1F for two bytes, 0x0F for three, 0x07
            // for four.
            c = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(path[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
        }
        if (!valid) {
            // A byte that is not UTF-8 keeps its own code, as the single-byte conversion would.
            out += static_cast<wchar_t>(lead);
            // Advancing by one byte lets the following bytes start a sequence of their own.
            ++i;
            continue;
        }
        // UTF-16 wide text needs a pair above U+FFFF: 0x1F600 becomes D83D DE00.
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace engine
