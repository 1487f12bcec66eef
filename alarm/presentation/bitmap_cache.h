// Screen-fitted alarm images and their blend-mask variants, built once per (image, mask) pair.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/settings_file.h"
#include "presentation/blend_masks.h"
#include "presentation/display_bitmap.h"

struct BitmapEntry {
    DisplayBitmap* bitmap = nullptr;                           // the image fitted to the screen, owned
    std::unordered_map<std::wstring, DisplayBitmap*> variants; // mask name or "NO-MASK", owned
};

struct BitmapCache {
    std::function<ScreenSize()> screen_size; // the whole primary screen
    // Image path (exact) to its entry; a null entry records a file that could not be loaded.
    std::unordered_map<std::wstring, BitmapEntry*> entries;
};

BitmapCache* create_bitmap_cache(std::function<ScreenSize()> screen_size);
void destroy_bitmap_cache(BitmapCache*& cache);
// Borrowed: valid until evict_image, retain_in_use or destruction removes it.
const DisplayBitmap* get_bitmap(engine::FileSystem_t* fs, const std::wstring& mask_name, BitmapCache* cache,
                                const BlendMaskList* masks, const std::wstring& image_path);
void evict_image(BitmapCache* cache, const std::wstring& image_path);
// Keeps only what the (image path, mask name) pairs use; an empty mask name means "NO-MASK".
void retain_in_use(BitmapCache* cache, const std::vector<std::pair<std::wstring, std::wstring>>& pairs);
// Pixel bytes held by the cache's bitmaps.
size_t bitmap_cache_pixel_bytes(const BitmapCache* cache);
