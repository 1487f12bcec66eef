// Configuration trees: XML documents as trees of named nodes with named text values.
#pragma once

#include <cstdint>
#include <string>

#include "vemo_system/api.h"
#include "vemo_system/files.h"

namespace engine {

struct ConfigNode_t;
struct ConfigFile_t;

namespace ConfigNode {
// The index counts only children of that name, from 0; null when there are not enough.
VEMO_API ConfigNode_t* get_child_by_name(ConfigNode_t* node, const std::wstring& name, int32_t index);
VEMO_API int32_t get_child_count_by_name(const ConfigNode_t* node, const std::wstring& name);
VEMO_API bool check_child_exists(const ConfigNode_t* node, const std::wstring& name);
VEMO_API bool check_value_exists(const ConfigNode_t* node, const std::wstring& name);
// A get gives false (and leaves out alone) when the value is missing or, for ints and
// booleans, when its text is not of that kind.
VEMO_API bool get_value_int(const ConfigNode_t* node, const std::wstring& name, int32_t& out);
VEMO_API bool get_value_bool(const ConfigNode_t* node, const std::wstring& name, bool& out);
VEMO_API bool get_value_string(const ConfigNode_t* node, const std::wstring& name, std::wstring& out);
// A set creates the value or overwrites it in place.
VEMO_API void set_value_int(ConfigNode_t* node, const std::wstring& name, int32_t value);
VEMO_API void set_value_bool(ConfigNode_t* node, const std::wstring& name, bool value);
VEMO_API void set_value_string(ConfigNode_t* node, const std::wstring& name, const std::wstring& value);
// Appends a new empty child after all others; the node owns it.
VEMO_API ConfigNode_t* create_child(ConfigNode_t* node, const std::wstring& name);
// Removes and frees one direct child; false when it is not a child of node.
VEMO_API bool remove_child(ConfigNode_t* node, ConfigNode_t* child);
VEMO_API void rename(ConfigNode_t* node, const std::wstring& name);
VEMO_API std::wstring get_name(const ConfigNode_t* node);
// All children regardless of name, in order.
VEMO_API int32_t get_child_count(const ConfigNode_t* node);
VEMO_API ConfigNode_t* get_child_at(ConfigNode_t* node, int32_t index);
} // namespace ConfigNode

namespace ConfigFile {
// A tree holding only a root node named "config".
VEMO_API ConfigFile_t* create_empty();
// Null for a missing, unreadable or malformed file, or one without a root element.
VEMO_API ConfigFile_t* load_xml(FileSystem_t* fs, const std::wstring& path);
VEMO_API ConfigFile_t* load_xml(const MemoryBlock_t* block);
// Atomic: the target is replaced only by a complete, flushed file. False leaves the old file as it
// was, with errno saying why (EINVAL for a tree that XML cannot hold).
VEMO_API bool save_xml(FileSystem_t* fs, const ConfigFile_t* file, const std::wstring& path);
VEMO_API ConfigNode_t* get_root(ConfigFile_t* file);
VEMO_API void release(ConfigFile_t*& file);
} // namespace ConfigFile

} // namespace engine
