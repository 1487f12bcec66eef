/*
 * Checks raw bytes before they reach an XML parser. clean_utf8 replaces every byte that does not
 * begin a valid UTF-8 sequence with U+FFFD. is_well_formed_within_depth walks the text once,
 * keeping a stack of open element names, and accepts only a single-rooted document whose nesting
 * stays within max_depth. Both depend on decode, which rejects overlong forms, surrogates and code
 * points above U+10FFFF by narrowing the allowed range of the second byte. starts_name and
 * continues_name give the character rules for the element and attribute names the walk reads.
 */
#include "engine/xml_shape.h"

#include <cstddef>
#include <vector>

namespace engine::xml_shape {

namespace {

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when none starts there.
size_t decode(std::string_view text, size_t i, char32_t& c) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t length = 0;
    // For example, a lead byte of 0xE0 needs a second byte of at least 0xA0, so the overlong E0 80
    // 80 returns 0.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    // Truncation is checked before any continuation byte is read, so a sequence cut off at the end
    // of the text is rejected rather than read past the end.
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return 0;
        // Each continuation byte adds six bits. For C3 A9, c starts as 0x03 and becomes 0x03 << 6
        // | 0x29 = 0xE9.
        c = c << 6 | (next & 0x3F);
    }
    return length;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool starts_name(char32_t c) {
    const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // Any code point from 0x80 upward qualifies, except surrogates, 0xFEFF, 0xFFFE and 0xFFFF.
    const bool beyond_ascii =
        c >= 0x80 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != 0xFEFF && c != 0xFFFE && c != 0xFFFF;
    return ascii_letter || beyond_ascii;
}

bool continues_name(char32_t c) {
    return starts_name(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

std::string clean_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const size_t length = decode(bytes, i, c);
        if (length == 0) {
            // One replacement is written per bad byte, and the loop moves on by a single byte so
            // the next byte gets a fresh decode. A lone 0xC3 followed by 'A' becomes U+FFFD then
            // 'A'.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

// TinyXML agrees with this walk on the documents it accepts, so it never goes deeper than the
// walk saw.
bool is_well_formed_within_depth(std::string_view text) {
    const size_t size = text.size();
    // Any embedded NUL byte rejects the whole text.
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::vector<std::string_view> open;
    bool root_seen = false;
    // A leading UTF-8 byte order mark is skipped.
    size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto skip_blanks = [&] {
        while (i < size && is_blank(text[i]))
            ++i;
    };
    const auto read_name = [&]() -> std::string_view {
        const size_t start = i;
        char32_t c = 0;
        // When no name starts at i, read_name returns empty and leaves i unchanged.
        size_t length = i < size ? decode(text, i, c) : 0;
        if (length == 0 || !starts_name(c))
            return {};
        do {
            i += length;
            length = i < size ? decode(text, i, c) : 0;
        } while (length > 0 && continues_name(c));
        return text.substr(start, i - start);
    };
    const auto starts_with = [&](std::string_view prefix) { return text.substr(i, prefix.size()) == prefix; };
    while (i < size) {
        if (text[i] != '<') {
            // Only blanks may appear outside the root element. Text inside elements is skipped
            // without checks.
            if (open.empty() && !is_blank(text[i]))
                return false; // text outside the root
            ++i;
            continue;
        }
        if (starts_with("<!--")) {
            // Comments are allowed at any level, and their content is not examined.
            const size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos)
                return false;
            i = end + 3;
        } else if (starts_with("<![CDATA[")) {
            const size_t end = text.find("]]>", i + 9);
            if (open.empty() || end == std::string_view::npos)
                return false;
            i = end + 3;
        } else if (starts_with("<?")) {
            // TinyXML ends some of these at the first '>', so none may hold one before "?>".
            const size_t end = text.find("?>", i + 2);
            // For example, "<?a b>c?>" has a '>' before its "?>", so it is rejected.
            if (end == std::string_view::npos || text.find('>', i) != end + 1)
                return false;
            i = end + 2;
        } else if (starts_with("<!")) {
            const size_t end = text.find('>', i);
            // Declarations that start with "<!" are accepted only outside elements and end at the
            // first '>'.
            if (!open.empty() || end == std::string_view::npos)
                return false;
            i = end + 1;
        } else if (starts_with("</")) {
            i += 2;
            const std::string_view name = read_name();
            skip_blanks();
            // The closing name must match the innermost open element. Blanks are allowed before
            // its '>'.
            if (open.empty() || name != open.back() || i >= size || text[i] != '>')
                return false;
            open.pop_back();
            ++i;
        } else {
            ++i;
            const std::string_view name = read_name();
            // A second top-level element is rejected.
            if (name.empty() || (open.empty() && root_seen))
                return false;
            // An empty element counts as a level too: the saver writes no deeper tree.
            if (open.size() + 1 > static_cast<size_t>(max_depth))
                return false;
            // Each attribute must follow at least one blank and have a value quoted with a
            // matching quote character. The value's content is not checked.
            for (;;) {
                const size_t before_blanks = i;
                skip_blanks();
                if (starts_with("/>")) {
                    i += 2;
                    break;
                }
                if (i < size && text[i] == '>') {
                    ++i;
                    open.push_back(name);
                    break;
                }
                // i == before_blanks means nothing separated this attribute from the name or value
                // before it.
                if (i == before_blanks || read_name().empty())
                    return false;
                skip_blanks();
                if (i >= size || text[i] != '=')
                    return false;
                ++i;
                skip_blanks();
                if (i >= size || (text[i] != '"' && text[i] != '\''))
                    return false;
                const size_t end = text.find(text[i], i + 1);
                if (end == std::string_view::npos)
                    return false;
                i = end + 1;
            }
            root_seen = true;
        }
    }
    // The text must contain a root, and every element must be closed.
    return root_seen && open.empty();
}

} // namespace engine::xml_shape
