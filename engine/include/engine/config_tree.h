// Configuration tree read from XML held in memory: elements are nodes, attributes are named text
// values. Used to read release descriptions.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;

namespace engine {

class config_property {
  public:
    config_property() = default;
    virtual ~config_property() = default;
    config_property(const config_property&) = delete;
    config_property& operator=(const config_property&) = delete;

    std::wstring as_string() const { return value; }
    // Like atoi on the value; saturates at the int limits instead of overflowing.
    int as_int() const;

    std::wstring value;
};

class config_element {
  public:
    config_element() = default;
    virtual ~config_element() = default;
    config_element(const config_element&) = delete;
    config_element& operator=(const config_element&) = delete;

    // The index-th child (from 0) among those named exactly `name`; null when there are fewer.
    const config_element* get_child_by_name(const std::wstring& name, int index) const;
    bool has_property(const std::wstring& name) const;
    const config_property* get_property(const std::wstring& name) const;

    std::wstring name;
    std::vector<std::unique_ptr<config_element>> children;
    std::map<std::wstring, std::unique_ptr<config_property>> properties;
};

// An owned, zero-terminated copy of a byte range, so the parser reads exactly those bytes.
class memory_file {
  public:
    memory_file() = default;
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;

    // False (and an entry in the error list) when `bytes` is null.
    bool init(const void* bytes, std::size_t count);
    const char* text() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }

  private:
    std::vector<char> bytes_;
};

class config_file {
  public:
    config_file();
    ~config_file();
    config_file(const config_file&) = delete;
    config_file& operator=(const config_file&) = delete;

    // Replaces any earlier content. On failure the tree is left empty.
    bool load_xml(const void* bytes, std::size_t count);
    const config_element& root() const { return root_; }

  private:
    void clear();

    // Declared first so that the tree goes before the document.
    std::unique_ptr<TiXmlDocument> document_;
    config_element root_;
};

// Process-wide list of error texts, created on first use.
class error_list {
  public:
    static void add(const std::wstring& text);
    static std::vector<std::wstring> entries();
};

} // namespace engine
