// The blend-mask list from data/masks.xml: named images whose alpha shapes an alarm image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vemo_system/config.h"
#include "vemo_system/image.h"

struct BlendMask {
    std::wstring name;                // matched exactly
    engine::Image_t* image = nullptr; // type 2, owned
};

struct BlendMaskList {
    std::vector<BlendMask> masks; // file order; never empty once loaded
};

BlendMaskList* load_masks(const std::wstring& path, engine::FileSystem_t* fs);
void release_masks(BlendMaskList*& list);
int32_t find_mask(const BlendMaskList* list, const std::wstring& name); // -1 when absent
std::wstring mask_name_at(const BlendMaskList* list, int32_t index);    // empty outside the list
std::wstring first_mask_name(const BlendMaskList* list);
