// The blend-mask list: read once at start-up; a list without a single usable mask is no list.
#include "presentation/blend_masks.h"

#include <new>

#include "vemo_system/files.h"
#include "vemo_system/misc.h"

namespace {

void log_line(const std::wstring& text) {
    engine::SystemLog::write(text, true);
}

} // namespace

// Returns null when the XML cannot be read, has no "masks" node or "mask" children, or keeps no
// entry whose file exists. Masks are only listed here, with their images left unloaded until
// mask_image first asks for them.
BlendMaskList* load_masks(const std::wstring& path, engine::FileSystem_t* fs) {
    engine::ConfigFile_t* file = engine::ConfigFile::load_xml(fs, path);
    if (file == nullptr) {
        log_line(L"MaskManager: Unable to load file: " + path);
        return nullptr;
    }
    // Only the root's first "masks" child is read; with none, the count is zero and the load
    // fails.
    engine::ConfigNode_t* masks_node =
        engine::ConfigNode::get_child_by_name(engine::ConfigFile::get_root(file), L"masks", 0);
    const int32_t count =
        masks_node == nullptr ? 0 : engine::ConfigNode::get_child_count_by_name(masks_node, L"mask");
    if (count <= 0) {
        engine::ConfigFile::release(file);
        log_line(L"MaskManager: Unable to load file (missing masks): " + path);
        return nullptr;
    }

    auto* list = new (std::nothrow) BlendMaskList;
    if (list == nullptr) {
        engine::ConfigFile::release(file);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        engine::ConfigNode_t* node = engine::ConfigNode::get_child_by_name(masks_node, L"mask", i);
        std::wstring name;
        std::wstring image_path;
        engine::ConfigNode::get_value_string(node, L"name", name);
        engine::ConfigNode::get_value_string(node, L"file", image_path);
        // A mask with an empty or missing file is dropped, so list indices need not match the
        // file's order of "mask" nodes.
        if (image_path.empty() || !engine::Files::does_file_exist(image_path)) {
            // Names the list file, not the image: the list is what the user would look into.
            log_line(L"MaskManager: Skipping missing mask: " + path);
            continue;
        }
        list->masks.push_back(BlendMask{name, nullptr, image_path});
    }
    // Kept for mask_image, which decodes each image later through this file system.
    list->fs = fs;
    engine::ConfigFile::release(file);

    // Every mask was skipped, as when a list names three files that are all missing.
    if (list->masks.empty()) {
        release_masks(list);
        return nullptr;
    }
    return list;
}

void release_masks(BlendMaskList*& list) {
    if (list == nullptr)
        return;
    for (BlendMask& mask : list->masks)
        engine::Image::release(mask.image);
    delete list;
    list = nullptr;
}

// Linear search in list order, so with duplicate names the first one wins; -1 for a null list or
// no match.
int32_t find_mask(const BlendMaskList* list, const std::wstring& name) {
    if (list == nullptr)
        return -1;
    for (size_t i = 0; i < list->masks.size(); ++i) {
        if (list->masks[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// An out-of-range index gives an empty string, the same result as a mask whose name is empty.
std::wstring mask_name_at(const BlendMaskList* list, int32_t index) {
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->masks.size())
        return std::wstring();
    return list->masks[static_cast<size_t>(index)].name;
}

std::wstring first_mask_name(const BlendMaskList* list) {
    return mask_name_at(list, 0);
}

const engine::Image_t* mask_image(const BlendMaskList* list, int32_t index) {
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->masks.size())
        return nullptr;
    const BlendMask& mask = list->masks[static_cast<size_t>(index)];
    // A failed decode leaves the image null, so each later call tries the file again.
    if (mask.image == nullptr && !mask.file.empty())
        mask.image = engine::Image::create_from_file(list->fs, engine::IMAGE_BGRA, mask.file, false, false);
    return mask.image;
}
