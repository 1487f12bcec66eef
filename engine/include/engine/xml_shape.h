// The shape check every XML reader of both programs runs before TinyXML sees a document, and the
// cleaning to UTF-8 that comes first. TinyXML recurses once per nesting level and trusts a UTF-8
// lead byte's length, so a document from a user or the network must pass both first.
//
// Compiled into the engine library and into libvemo_system.so (hidden there), so the updater
// needs nothing but the engine library.
#pragma once

#include <string>
#include <string_view>

namespace engine::xml_shape {

// Both trees refuse deeper documents, and the alarm program's saver refuses deeper trees: the
// program's own files are four levels deep.
constexpr int max_depth = 256;

// Whether a code point may start a name, or continue one, such that TinyXML reads the same name
// back: ASCII letters and '_' (then also digits, '-', '.', ':'), and any character beyond ASCII
// except the surrogates, the byte-order mark and the non-characters U+FFFE and U+FFFF, which
// TinyXML skips between tokens.
bool starts_name(char32_t c);
bool continues_name(char32_t c);

// The bytes with every sequence that is not UTF-8 (a stray byte, an overlong form, a surrogate, a
// sequence cut short) replaced by U+FFFD.
std::string clean_utf8(std::string_view bytes);

// True for well-formed XML in clean UTF-8 with no zero byte: one root, every element closed by its
// own end tag, attributes quoted, names by the rule above, at most max_depth elements deep
// (empty elements included). It only reads the markup; entities are left to TinyXML. Linear
// time and no recursion, so hostile input costs nothing.
bool is_well_formed_within_depth(std::string_view text);

} // namespace engine::xml_shape
