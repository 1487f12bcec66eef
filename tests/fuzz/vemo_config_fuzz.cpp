// The engine library's XML loader from memory. Whatever it loads must save, and the saved file
// must load back as the same tree: loading and saving follow one rule for names, depth and text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "vemo_system/config.h"
#include "vemo_system/files.h"

using namespace engine;

namespace {

bool same_tree(ConfigNode_t* a, ConfigNode_t* b) {
    if (ConfigNode::get_name(a) != ConfigNode::get_name(b))
        return false;
    const int32_t count = ConfigNode::get_child_count(a);
    if (count != ConfigNode::get_child_count(b))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!same_tree(ConfigNode::get_child_at(a, i), ConfigNode::get_child_at(b, i)))
            return false;
    }
    return true;
}

// Values have no listing call, so the ones named in the document are compared by name.
bool same_values(ConfigNode_t* a, ConfigNode_t* b, const std::wstring& name) {
    std::wstring first, second;
    const bool in_a = ConfigNode::get_value_string(a, name, first);
    const bool in_b = ConfigNode::get_value_string(b, name, second);
    return in_a == in_b && first == second;
}

bool same_values_everywhere(ConfigNode_t* a, ConfigNode_t* b, const std::wstring& name) {
    if (!same_values(a, b, name))
        return false;
    for (int32_t i = 0; i < ConfigNode::get_child_count(a); ++i) {
        if (!same_values_everywhere(ConfigNode::get_child_at(a, i), ConfigNode::get_child_at(b, i), name))
            return false;
    }
    return true;
}

// Every attribute name of the input, found the simple way: text before '=' back to a blank.
void for_each_attribute_name(const std::string& text, const auto& visit) {
    for (size_t eq = text.find('='); eq != std::string::npos; eq = text.find('=', eq + 1)) {
        size_t start = eq;
        while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t' && text[start - 1] != '\n' &&
               text[start - 1] != '\r' && text[start - 1] != '<' && eq - start < 64)
            --start;
        if (start < eq)
            visit(Files::from_utf8(text.substr(start, eq - start)));
    }
}

struct Release {
    void operator()(ConfigFile_t* file) const { ConfigFile::release(file); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBlock_t* block = MemoryBlock::create(data, size);
    std::unique_ptr<ConfigFile_t, Release> loaded(ConfigFile::load_xml(block));
    MemoryBlock::release(block);
    if (loaded == nullptr)
        return 0;

    static FileSystem_t* fs = FileSystem::create();
    const std::wstring path = Files::from_utf8((fuzz::scratch_dir() / "config.xml").string());
    FUZZ_EXPECT(ConfigFile::save_xml(fs, loaded.get(), path));
    std::unique_ptr<ConfigFile_t, Release> reloaded(ConfigFile::load_xml(fs, path));
    FUZZ_EXPECT(reloaded != nullptr);
    ConfigNode_t* a = ConfigFile::get_root(loaded.get());
    ConfigNode_t* b = ConfigFile::get_root(reloaded.get());
    FUZZ_EXPECT(same_tree(a, b));
    for_each_attribute_name(
        std::string(reinterpret_cast<const char*>(data), size),
        [&](const std::wstring& name) { FUZZ_EXPECT(same_values_everywhere(a, b, name)); });
    return 0;
}
