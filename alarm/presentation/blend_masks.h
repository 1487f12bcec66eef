// The blend-mask list from data/masks.xml: named images whose alpha shapes an alarm image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vemo_system/config.h"
#include "vemo_system/image.h"

struct BlendMask {
    std::wstring name;                        // matched exactly
    mutable engine::Image_t* image = nullptr; // type 2, owned; decoded on first use (mask_image)
    std::wstring file;                        // where it is decoded from; empty when given decoded
};

// Eight 512 x 512 masks are 8 MiB decoded, while most alarms use one mask or none, so start-up
// only checks that each listed file is there, and a mask is decoded when first asked for.
struct BlendMaskList {
    std::vector<BlendMask> masks; // file order; never empty once loaded
    engine::FileSystem_t* fs = nullptr;
};

BlendMaskList* load_masks(const std::wstring& path, engine::FileSystem_t* fs);
void release_masks(BlendMaskList*& list);
int32_t find_mask(const BlendMaskList* list, const std::wstring& name); // -1 when absent
std::wstring mask_name_at(const BlendMaskList* list, int32_t index);    // empty outside the list
std::wstring first_mask_name(const BlendMaskList* list);
// The mask's picture, decoded now if it was not yet; null outside the list or when the file can
// no longer be decoded (then asked again next time).
const engine::Image_t* mask_image(const BlendMaskList* list, int32_t index);
