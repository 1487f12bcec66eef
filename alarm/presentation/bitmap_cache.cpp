// Alarm images fitted to the screen once, and their mask variants baked once, so every frame of an
// effect only blends a ready bitmap.
#include "presentation/bitmap_cache.h"

#include <new>
#include <unordered_set>

#include "vemo_system/files.h"

namespace {

const std::wstring kNoMaskKey = L"NO-MASK";

const std::wstring& variant_key(const std::wstring& mask_name) {
    return mask_name.empty() ? kNoMaskKey : mask_name;
}

void free_entry(BitmapEntry*& entry) {
    if (entry == nullptr)
        return;
    free_display_bitmap(entry->bitmap);
    for (auto& [key, variant] : entry->variants)
        free_display_bitmap(variant);
    delete entry;
    entry = nullptr;
}

// The size that just fits the screen, keeping proportions; the picture's own size when it fits.
// The ratios are 32-bit floats as stored; the product is taken in double precision, which is what
// makes 3000 x 1000 on 1920 x 1080 come out as 1919 x 639.
ScreenSize fitted_size(int32_t w, int32_t h, ScreenSize screen) {
    if (w <= screen.width && h <= screen.height)
        return ScreenSize{w, h};
    const float rx = static_cast<float>(screen.width) / static_cast<float>(w);
    const float ry = static_cast<float>(screen.height) / static_cast<float>(h);
    const float s = rx > ry ? ry : rx;
    return ScreenSize{static_cast<int32_t>(static_cast<double>(w) * static_cast<double>(s)),
                      static_cast<int32_t>(static_cast<double>(h) * static_cast<double>(s))};
}

// The decoded picture as a bitmap of the fitted size. A picture that needs fitting is resampled
// straight from the decoder's pixels: the same result as copying them into a bitmap first, without
// holding a second full-size copy of a large photo for a moment.
DisplayBitmap* fit_image(engine::Image_t*& image, ScreenSize screen) {
    if (image == nullptr || image->pixels == nullptr) {
        engine::Image::release(image);
        return nullptr;
    }
    const ScreenSize size = fitted_size(image->width, image->height, screen);
    if (size.width == image->width && size.height == image->height)
        return bitmap_from_image(image);
    // A borrowed view of the decoder's words; handed back before the image is released.
    DisplayBitmap decoded;
    decoded.width = image->width;
    decoded.height = image->height;
    decoded.pixels.reset(image->pixels);
    DisplayBitmap* fitted = resample_bitmap(&decoded, size.width, size.height);
    decoded.pixels.release();
    engine::Image::release(image);
    return fitted;
}

BitmapEntry* build_entry(engine::FileSystem_t* fs, const BitmapCache* cache, const std::wstring& image_path) {
    if (image_path.empty() || !engine::Files::does_file_exist(image_path))
        return nullptr;
    engine::Image_t* image =
        engine::Image::create_from_file(fs, engine::IMAGE_BGRA, image_path, false, false);
    if (image == nullptr)
        return nullptr;
    // An unknown screen is an empty one: nothing fits on it.
    const ScreenSize screen = cache->screen_size ? cache->screen_size() : ScreenSize{};
    DisplayBitmap* bitmap = fit_image(image, screen);
    if (bitmap == nullptr)
        return nullptr;
    auto* entry = new (std::nothrow) BitmapEntry;
    if (entry == nullptr) {
        free_display_bitmap(bitmap);
        return nullptr;
    }
    entry->bitmap = bitmap;
    return entry;
}

DisplayBitmap* build_masked_variant(const BitmapEntry* entry, const BlendMaskList* masks,
                                    const std::wstring& mask_name) {
    const engine::Image_t* mask = mask_image(masks, find_mask(masks, mask_name));
    if (mask == nullptr)
        return nullptr;
    DisplayBitmap* variant = copy_display_bitmap(entry->bitmap);
    if (variant == nullptr)
        return nullptr;
    engine::Image_t* resized =
        engine::Image::create_resized_copy(mask, engine::IMAGE_BGRA, variant->width, variant->height);
    if (resized == nullptr) {
        free_display_bitmap(variant);
        return nullptr;
    }
    apply_mask(variant, resized);
    engine::Image::release(resized);
    return variant;
}

size_t bitmap_bytes(const DisplayBitmap* bitmap) {
    if (bitmap == nullptr)
        return 0;
    return static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height) * sizeof(uint32_t);
}

} // namespace

BitmapCache* create_bitmap_cache(std::function<ScreenSize()> screen_size) {
    auto* cache = new (std::nothrow) BitmapCache;
    if (cache == nullptr)
        return nullptr;
    cache->screen_size = std::move(screen_size);
    return cache;
}

void destroy_bitmap_cache(BitmapCache*& cache) {
    if (cache == nullptr)
        return;
    for (auto& [path, entry] : cache->entries)
        free_entry(entry);
    delete cache;
    cache = nullptr;
}

const DisplayBitmap* get_bitmap(engine::FileSystem_t* fs, const std::wstring& mask_name, BitmapCache* cache,
                                const BlendMaskList* masks, const std::wstring& image_path) {
    if (cache == nullptr)
        return nullptr;
    auto slot = cache->entries.find(image_path);
    if (slot == cache->entries.end())
        slot = cache->entries.emplace(image_path, build_entry(fs, cache, image_path)).first;
    BitmapEntry* entry = slot->second;
    if (entry == nullptr)
        return nullptr;

    const std::wstring& key = variant_key(mask_name);
    if (auto found = entry->variants.find(key); found != entry->variants.end())
        return found->second;

    DisplayBitmap* variant = nullptr;
    if (mask_name.empty()) {
        variant = copy_display_bitmap(entry->bitmap);
        make_opaque(variant);
    } else {
        variant = build_masked_variant(entry, masks, mask_name);
    }
    if (variant == nullptr)
        return nullptr;
    entry->variants.emplace(key, variant);
    return variant;
}

void evict_image(BitmapCache* cache, const std::wstring& image_path) {
    if (cache == nullptr || image_path.empty())
        return;
    auto slot = cache->entries.find(image_path);
    if (slot == cache->entries.end())
        return;
    free_entry(slot->second);
    cache->entries.erase(slot);
}

void retain_in_use(BitmapCache* cache, const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
    if (cache == nullptr)
        return;
    std::unordered_map<std::wstring, std::unordered_set<std::wstring>> used;
    for (const auto& [image_path, mask_name] : pairs)
        used[image_path].insert(variant_key(mask_name));

    for (auto slot = cache->entries.begin(); slot != cache->entries.end();) {
        auto in_use = used.find(slot->first);
        if (in_use == used.end()) {
            free_entry(slot->second);
            slot = cache->entries.erase(slot);
            continue;
        }
        if (BitmapEntry* entry = slot->second) {
            for (auto variant = entry->variants.begin(); variant != entry->variants.end();) {
                if (in_use->second.count(variant->first) == 0) {
                    free_display_bitmap(variant->second);
                    variant = entry->variants.erase(variant);
                } else {
                    ++variant;
                }
            }
        }
        ++slot;
    }
}

size_t bitmap_cache_pixel_bytes(const BitmapCache* cache) {
    if (cache == nullptr)
        return 0;
    size_t total = 0;
    for (const auto& [path, entry] : cache->entries) {
        if (entry == nullptr)
            continue;
        total += bitmap_bytes(entry->bitmap);
        for (const auto& [key, variant] : entry->variants)
            total += bitmap_bytes(variant);
    }
    return total;
}
