// Configuration trees: every XML file of the program is a tree of named nodes, each holding named
// text values. An element is a node named by its tag, each attribute one value, child elements
// the children in document order; the root element is the top node. A saved file looks like this:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <alarms>
//       <alarm name="Réveil ☀" desc="first line&#x0A;second line" h_start="-12" active="true">
//           <effect/>
//       </alarm>
//   </alarms>
//
// Text is UTF-8 on disk and wide in memory. Ints are decimal, booleans "true" / "false"; reading
// also accepts "1" / "0" and any letter case, since people edit these files by hand. Attribute
// text escapes & < > " and every control character as a character reference, so line breaks
// and tabs in a description survive. U+0000 cannot be held by an XML file (nor by TinyXML, which
// cuts the text there), so it is left out when writing.
//
// The tree is our own, not TinyXML's: nodes stay valid while siblings are added or removed, and
// the parser is only used while loading. Reading takes well-formed XML only (one root, quoted
// attributes, at most 256 levels deep); it skips a declaration, comments and a DOCTYPE before
// the root and ignores text, comments and CDATA inside elements; names follow the rule saving
// follows, and a U+0000 from a character reference is left out as in writing. Bytes that are not UTF-8 read
// as U+FFFD.
//
// Saving is atomic (Files::replace_file_atomically), so a crash or full disk never leaves a half
// file.
#include "vemo_system/config.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "engine/xml_shape.h"
#include "native_path.h"

struct engine::ConfigNode_t {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> values; // in the order they were first set
    std::vector<std::unique_ptr<ConfigNode_t>> children;
};

struct engine::ConfigFile_t {
    std::unique_ptr<ConfigNode_t> root;
};

namespace engine {

namespace {
// The program's own files are four levels deep. Anything far deeper is refused both ways, which
// keeps the recursive walks here and in TinyXML well inside any thread's stack.
constexpr int max_depth = xml_shape::max_depth;

const std::pair<std::wstring, std::wstring>* find_value(const ConfigNode_t* node, const std::wstring& name) {
    if (node == nullptr)
        return nullptr;
    for (const auto& value : node->values) {
        if (value.first == name)
            return &value;
    }
    return nullptr;
}

void set_text(ConfigNode_t* node, const std::wstring& name, const std::wstring& text) {
    if (node == nullptr)
        return;
    for (auto& value : node->values) {
        if (value.first == name) {
            value.second = text;
            return;
        }
    }
    node->values.emplace_back(name, text);
}

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// A decimal integer with an optional sign. Blanks around it are allowed (a hand-edited file
// easily gets them); anything else makes the value unreadable.
bool parse_int(const std::wstring& untrimmed, int32_t& out) {
    size_t first = 0, end = untrimmed.size();
    while (first < end && is_blank(untrimmed[first]))
        ++first;
    while (end > first && is_blank(untrimmed[end - 1]))
        --end;
    const std::wstring text = untrimmed.substr(first, end - first);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    if (i == text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
        if (value > int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool equals_ignoring_case(const std::wstring& text, const wchar_t* word) {
    size_t i = 0;
    for (; i < text.size() && word[i] != L'\0'; ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != word[i])
            return false;
    }
    return i == text.size() && word[i] == L'\0';
}

// Names must read back as the same name; loading refuses the same names (xml_shape).
bool is_writable_name(const std::wstring& name) {
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<char32_t>(name[i]);
        if (!(i == 0 ? xml_shape::starts_name(c) : xml_shape::continues_name(c)))
            return false;
    }
    return true;
}

void append_attribute_text(std::string& out, const std::wstring& text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char byte : Files::to_utf8(text)) {
        switch (byte) {
        case '\0':
            break;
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
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                out += "&#x";
                out += hex[(byte >> 4) & 0xF];
                out += hex[byte & 0xF];
                out += ';';
            } else {
                out += byte;
            }
        }
    }
}

bool write_element(std::string& out, const ConfigNode_t& node, int depth) {
    if (depth > max_depth || !is_writable_name(node.name))
        return false;
    const std::string indent(static_cast<size_t>(depth - 1) * 4, ' ');
    const std::string tag = Files::to_utf8(node.name);
    out += indent;
    out += '<';
    out += tag;
    for (const auto& value : node.values) {
        if (!is_writable_name(value.first))
            return false;
        out += ' ';
        out += Files::to_utf8(value.first);
        out += "=\"";
        append_attribute_text(out, value.second);
        out += '"';
    }
    if (node.children.empty()) {
        out += "/>\n";
        return true;
    }
    out += ">\n";
    for (const auto& child : node.children) {
        if (!write_element(out, *child, depth + 1))
            return false;
    }
    out += indent;
    out += "</";
    out += tag;
    out += ">\n";
    return true;
}

// A character reference "&#0;" puts U+0000 into a value, which saving must leave out; reading
// leaves it out too, so that a loaded tree saves back equal.
std::wstring without_nul(std::wstring text) {
    std::erase(text, L'\0');
    return text;
}

std::unique_ptr<ConfigNode_t> build_node(const TiXmlElement* element) {
    auto node = std::make_unique<ConfigNode_t>();
    node->name = Files::from_utf8(element->ValueStr());
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        set_text(node.get(), Files::from_utf8(attribute->NameTStr()),
                 without_nul(Files::from_utf8(attribute->ValueStr())));
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        node->children.push_back(build_node(child));
    return node;
}

std::unique_ptr<ConfigNode_t> parse_document(const std::string& text) {
    if (!xml_shape::is_well_formed_within_depth(text))
        return nullptr;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || document.RootElement() == nullptr)
        return nullptr;
    return build_node(document.RootElement());
}

ConfigFile_t* file_from_bytes(const std::string& bytes) {
    // TinyXML trusts a lead byte's length, so a stray byte (a Latin-1 "é" from another editor)
    // would swallow the closing quote after it. Valid UTF-8 in, with U+FFFD for such bytes, keeps
    // the document's structure intact.
    std::unique_ptr<ConfigNode_t> root = parse_document(Files::to_utf8(Files::from_utf8(bytes)));
    if (root == nullptr)
        return nullptr;
    auto* file = new ConfigFile_t();
    file->root = std::move(root);
    return file;
}

} // namespace

namespace ConfigNode {
ConfigNode_t* get_child_by_name(ConfigNode_t* node, const std::wstring& name, int32_t index) {
    if (node == nullptr || index < 0)
        return nullptr;
    for (const auto& child : node->children) {
        if (child->name != name)
            continue;
        if (index == 0)
            return child.get();
        --index;
    }
    return nullptr;
}

int32_t get_child_count_by_name(const ConfigNode_t* node, const std::wstring& name) {
    if (node == nullptr)
        return 0;
    int32_t count = 0;
    for (const auto& child : node->children) {
        if (child->name == name)
            ++count;
    }
    return count;
}

bool check_child_exists(const ConfigNode_t* node, const std::wstring& name) {
    return get_child_count_by_name(node, name) > 0;
}

bool check_value_exists(const ConfigNode_t* node, const std::wstring& name) {
    return find_value(node, name) != nullptr;
}

bool get_value_int(const ConfigNode_t* node, const std::wstring& name, int32_t& out) {
    const auto* value = find_value(node, name);
    return value != nullptr && parse_int(value->second, out);
}

bool get_value_bool(const ConfigNode_t* node, const std::wstring& name, bool& out) {
    const auto* value = find_value(node, name);
    if (value == nullptr)
        return false;
    if (value->second == L"1" || equals_ignoring_case(value->second, L"true")) {
        out = true;
        return true;
    }
    if (value->second == L"0" || equals_ignoring_case(value->second, L"false")) {
        out = false;
        return true;
    }
    return false;
}

bool get_value_string(const ConfigNode_t* node, const std::wstring& name, std::wstring& out) {
    const auto* value = find_value(node, name);
    if (value == nullptr)
        return false;
    out = value->second;
    return true;
}

void set_value_int(ConfigNode_t* node, const std::wstring& name, int32_t value) {
    set_text(node, name, std::to_wstring(value));
}

void set_value_bool(ConfigNode_t* node, const std::wstring& name, bool value) {
    set_text(node, name, value ? L"true" : L"false");
}

void set_value_string(ConfigNode_t* node, const std::wstring& name, const std::wstring& value) {
    set_text(node, name, value);
}

ConfigNode_t* create_child(ConfigNode_t* node, const std::wstring& name) {
    if (node == nullptr)
        return nullptr;
    try {
        auto child = std::make_unique<ConfigNode_t>();
        child->name = name;
        node->children.push_back(std::move(child));
        return node->children.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool remove_child(ConfigNode_t* node, ConfigNode_t* child) {
    if (node == nullptr || child == nullptr)
        return false;
    for (auto it = node->children.begin(); it != node->children.end(); ++it) {
        if (it->get() == child) {
            node->children.erase(it);
            return true;
        }
    }
    return false;
}

void rename(ConfigNode_t* node, const std::wstring& name) {
    if (node != nullptr)
        node->name = name;
}

std::wstring get_name(const ConfigNode_t* node) {
    return node != nullptr ? node->name : std::wstring();
}

int32_t get_child_count(const ConfigNode_t* node) {
    return node != nullptr ? static_cast<int32_t>(node->children.size()) : 0;
}

ConfigNode_t* get_child_at(ConfigNode_t* node, int32_t index) {
    if (node == nullptr || index < 0 || static_cast<size_t>(index) >= node->children.size())
        return nullptr;
    return node->children[static_cast<size_t>(index)].get();
}
} // namespace ConfigNode

namespace ConfigFile {
ConfigFile_t* create_empty() {
    try {
        auto* file = new ConfigFile_t();
        file->root = std::make_unique<ConfigNode_t>();
        file->root->name = L"config";
        return file;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ConfigFile_t* load_xml(FileSystem_t* fs, const std::wstring& path) {
    if (fs == nullptr || path.empty())
        return nullptr;
    try {
        std::ifstream in(native_path(path), std::ios::binary);
        if (!in)
            return nullptr;
        std::string text;
        char chunk[16384];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            text.append(chunk, static_cast<size_t>(in.gcount()));
        // A folder opens but fails to read; end of file alone sets only eof and fail.
        if (in.bad())
            return nullptr;
        return file_from_bytes(text);
    } catch (...) {
        return nullptr;
    }
}

ConfigFile_t* load_xml(const MemoryBlock_t* block) {
    if (block == nullptr)
        return nullptr;
    try {
        // The parser reads up to a zero byte; std::string keeps one after the copy.
        std::string text;
        if (MemoryBlock::get_size(block) > 0)
            text.assign(reinterpret_cast<const char*>(MemoryBlock::get_data(block)),
                        MemoryBlock::get_size(block));
        return file_from_bytes(text);
    } catch (...) {
        return nullptr;
    }
}

bool save_xml(FileSystem_t* fs, const ConfigFile_t* file, const std::wstring& path) {
    if (fs == nullptr || file == nullptr || file->root == nullptr)
        return false;
    try {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (!write_element(text, *file->root, 1)) {
            errno = EINVAL;
            return false;
        }
        return Files::replace_file_atomically(path, text);
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

ConfigNode_t* get_root(ConfigFile_t* file) {
    return file != nullptr ? file->root.get() : nullptr;
}

void release(ConfigFile_t*& file) {
    delete file;
    file = nullptr;
}
} // namespace ConfigFile

} // namespace engine
