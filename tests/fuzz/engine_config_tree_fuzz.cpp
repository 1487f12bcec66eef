// The updater's configuration tree from memory: no crash, no over-read, and no tree deeper than
// the nesting limit, whatever the server sends.
#include <cstddef>
#include <cstdint>

#include "engine/config_tree.h"
#include "engine/xml_shape.h"
#include "fuzz_support.h"

namespace {

int depth_of(const engine::config_element& node) {
    int deepest = 0;
    for (const auto& child : node.children) {
        const int depth = depth_of(*child);
        deepest = depth > deepest ? depth : deepest;
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::config_file file;
    if (!file.load_xml(data, size))
        return 0;
    const engine::config_element& root = file.root();
    FUZZ_EXPECT(depth_of(root) <= engine::xml_shape::max_depth);
    // Lookups walk what was built.
    for (const auto& child : root.children) {
        FUZZ_EXPECT(root.get_child_by_name(child->name, 0) != nullptr);
        for (const auto& [name, property] : child->properties) {
            FUZZ_EXPECT(child->get_property(name) == property.get());
            (void)property->as_int();
        }
    }
    return 0;
}
