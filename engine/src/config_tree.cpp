// Configuration tree over XML.
//
// Release descriptions (and every other XML file of the maker) are read as a tree of named nodes,
// each carrying a set of named text values. An element is a node and its tag is the node's name;
// each attribute is one named value; child elements are the node's children in document order,
// told apart by their index among siblings of the same name. Only elements and attributes carry
// data, so text, comments, CDATA and processing instructions inside elements are skipped. For
//
//     <?xml version="1.0"?>
//     <!-- release description -->
//     <info>
//         <release version="2.1" build="214" url="http://host/setup.exe"/>
//         <release version="2.0" build="200"/>
//     </info>
//
// the top node is named "info" and has two children "release"; get_child_by_name("release", 1)
// gives the second, whose property "build" reads as 200 through as_int.
//
// TinyXML hands out narrow strings; each byte becomes the wide character of the same code, so
// names and values are expected to be ASCII (a UTF-8 sequence turns into several characters).
// Bytes that are not UTF-8 are read as U+FFFD before parsing, so they widen to its three bytes.
// The parsed document is kept beside the tree for as long as the configuration file lives.
#include "engine/config_tree.h"

#include "engine/xml_shape.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace engine {

namespace {

std::wstring widen(const char* text) {
    std::wstring wide;
    if (text == nullptr)
        return wide;
    for (; *text != '\0'; ++text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
    return wide;
}

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

void build(config_element& node, const TiXmlElement& element) {
    node.name = widen(element.Value());
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        auto property = std::make_unique<config_property>();
        property->value = widen(attribute->Value());
        node.properties[widen(attribute->Name())] = std::move(property);
    }
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        node.children.push_back(std::make_unique<config_element>());
        build(*node.children.back(), *child);
    }
}

struct error_store {
    std::mutex mutex;
    std::vector<std::wstring> texts;
};

error_store& errors() {
    static error_store store;
    return store;
}

} // namespace

int config_property::as_int() const {
    // The value holds widened bytes, so narrowing gives those bytes back, and atoi (C locale) only
    // looks at ASCII blanks, a sign and ASCII digits: reading the wide text directly is the same.
    // Unlike atoi, a number beyond the int range saturates rather than being undefined.
    std::size_t i = 0;
    while (i < value.size() && is_blank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) {
        negative = value[i] == L'-';
        ++i;
    }
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : static_cast<long long>(INT_MAX);
    long long magnitude = 0;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (value[i] - L'0'));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

const config_element* config_element::get_child_by_name(const std::wstring& child_name, int index) const {
    for (const auto& child : children) {
        if (child->name != child_name)
            continue;
        if (index == 0)
            return child.get();
        --index;
    }
    return nullptr;
}

bool config_element::has_property(const std::wstring& property_name) const {
    return properties.find(property_name) != properties.end();
}

const config_property* config_element::get_property(const std::wstring& property_name) const {
    auto found = properties.find(property_name);
    return found == properties.end() ? nullptr : found->second.get();
}

bool memory_file::init(const void* bytes, std::size_t count) {
    bytes_.clear();
    if (bytes == nullptr) {
        error_list::add(L"Unable to initialize memory file due to null pointer.");
        return false;
    }
    const char* begin = static_cast<const char*>(bytes);
    bytes_.assign(begin, begin + count);
    bytes_.push_back('\0');
    return true;
}

config_file::config_file() : document_(std::make_unique<TiXmlDocument>()) {}

config_file::~config_file() = default;

void config_file::clear() {
    root_.children.clear();
    root_.properties.clear();
    root_.name.clear();
    document_->Clear();
    document_->ClearError();
}

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// The encoding TinyXML would detect, decided here so that UTF-8 text always reaches it cleaned:
// UTF-8 after a byte-order mark or when the first declaration names UTF-8 or no encoding, single
// bytes otherwise. Only the prolog before the root is read.
bool reads_as_utf8(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        return true;
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        const std::string_view rest = text.substr(i);
        if (starts_with_ignoring_case(rest, "<?xml")) {
            const std::string_view declaration = rest.substr(0, rest.find('>'));
            for (std::size_t at = 5; at < declaration.size(); ++at) {
                const char before = declaration[at - 1];
                if ((before != ' ' && before != '\t' && before != '\n' && before != '\r') ||
                    !starts_with_ignoring_case(declaration.substr(at), "encoding"))
                    continue;
                const std::size_t quote = declaration.find_first_of("'\"", at);
                if (quote == std::string_view::npos)
                    return true;
                const std::string_view value = declaration.substr(quote + 1);
                return value.starts_with(declaration[quote]) || starts_with_ignoring_case(value, "utf-8") ||
                       starts_with_ignoring_case(value, "utf8");
            }
            return true;
        }
        if (rest.starts_with("<!--")) {
            i = text.find("-->", i);
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            i = text.find('>', i);
        } else {
            return false; // the root: no declaration before it
        }
        if (i == std::string_view::npos)
            return false;
    }
    return false;
}

} // namespace

bool config_file::load_xml(const void* bytes, std::size_t count) {
    clear();
    try {
        memory_file file;
        if (file.init(bytes, count)) {
            // The parser stops at a zero byte, as for any zero-terminated text.
            const std::string_view raw(file.text());
            // TinyXML trusts a UTF-8 lead byte's length (a download cut short after one reads past
            // the end) and recurses once per level: UTF-8 text is cleaned, and the shape of the
            // cleaned text (the same markup) checked, before TinyXML sees either.
            const std::string cleaned = xml_shape::clean_utf8(raw);
            const bool utf8 = reads_as_utf8(raw);
            const bool parsed = xml_shape::is_well_formed_within_depth(cleaned) &&
                                (document_->Parse(utf8 ? cleaned.c_str() : file.text(), nullptr,
                                                  utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY),
                                 !document_->Error());
            // A document without any element has nothing to read: a failed load like a parse error.
            const TiXmlElement* top = parsed ? document_->RootElement() : nullptr;
            if (top != nullptr) {
                build(root_, *top);
                return true;
            }
        }
    } catch (const std::exception&) {
        // Out of memory on a huge document: report it as an ordinary failed load.
    }
    clear();
    error_list::add(L"Unable to load configuration.");
    return false;
}

void error_list::add(const std::wstring& text) {
    error_store& store = errors();
    std::lock_guard<std::mutex> lock(store.mutex);
    try {
        store.texts.push_back(text);
    } catch (const std::bad_alloc&) {
        // Nothing reads the list back in the program; losing an entry beats failing the caller.
    }
}

std::vector<std::wstring> error_list::entries() {
    error_store& store = errors();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.texts;
}

} // namespace engine
