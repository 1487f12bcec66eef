// Pixel work on display bitmaps: fitting, smoothing, masking. No window system involved, so all of
// it runs (and is tested) headless; the window layer only wraps the finished words.
#include "presentation/display_bitmap.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The same limit the engine puts on decoded images; anything larger is a corrupt size, not a picture.
constexpr int32_t kMaxSide = 16384;

size_t pixel_count(const DisplayBitmap* bitmap) {
    return static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
}

bool is_usable(const DisplayBitmap* bitmap) {
    return bitmap != nullptr && bitmap->pixels != nullptr && bitmap->width > 0 && bitmap->height > 0;
}

// Byte from a colour component 0..1, truncated as the glyph drawing expects. Out-of-range or NaN
// components are pinned so the float-to-integer conversion stays defined.
uint8_t component_byte(float component) {
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(scaled);
}

// Sample positions along one axis: the accumulator is a 32-bit float rounded after every addition,
// so the positions drift exactly as the stored step dictates. Positions that drift past the last
// source pixel (long upscales) are held at it rather than read outside the source.
std::unique_ptr<int32_t[]> sample_positions(int32_t source_size, int32_t result_size) {
    std::unique_ptr<int32_t[]> positions(new (std::nothrow) int32_t[static_cast<size_t>(result_size)]);
    if (positions == nullptr)
        return nullptr;
    const float step = static_cast<float>(source_size) / static_cast<float>(result_size);
    float accumulator = 0.0f;
    for (int32_t i = 0; i < result_size; ++i) {
        int32_t position = static_cast<int32_t>(accumulator);
        if (position > source_size - 1)
            position = source_size - 1;
        positions[static_cast<size_t>(i)] = position;
        accumulator += step;
    }
    return positions;
}

// x / 255 for any product of two bytes, without a division.
constexpr uint32_t divide_by_255(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

} // namespace

DisplayBitmap* create_display_bitmap(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    auto* bitmap = new (std::nothrow) DisplayBitmap;
    if (bitmap == nullptr)
        return nullptr;
    bitmap->pixels.reset(new (std::nothrow)
                             uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]);
    if (bitmap->pixels == nullptr) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits_per_pixel = 32;
    return bitmap;
}

void free_display_bitmap(DisplayBitmap*& bitmap) {
    delete bitmap;
    bitmap = nullptr;
}

DisplayBitmap* bitmap_from_image(engine::Image_t*& image) {
    if (image == nullptr)
        return nullptr;
    DisplayBitmap* bitmap = nullptr;
    if (image->pixels != nullptr) {
        bitmap = create_display_bitmap(image->width, image->height);
        if (bitmap != nullptr)
            std::memcpy(bitmap->pixels.get(), image->pixels, pixel_count(bitmap) * sizeof(uint32_t));
    }
    engine::Image::release(image);
    return bitmap;
}

DisplayBitmap* copy_display_bitmap(const DisplayBitmap* bitmap) {
    if (!is_usable(bitmap))
        return nullptr;
    DisplayBitmap* copy = create_display_bitmap(bitmap->width, bitmap->height);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy->pixels.get(), bitmap->pixels.get(), pixel_count(bitmap) * sizeof(uint32_t));
    return copy;
}

DisplayBitmap* resample_bitmap(const DisplayBitmap* source, int32_t width, int32_t height) {
    if (!is_usable(source))
        return nullptr;
    DisplayBitmap* result = create_display_bitmap(width, height);
    if (result == nullptr)
        return nullptr;

    const int32_t source_width = source->width;
    const int32_t source_height = source->height;
    // Columns repeat on every row, so they are worked out once.
    const std::unique_ptr<int32_t[]> columns = sample_positions(source_width, width);
    const std::unique_ptr<int32_t[]> rows = sample_positions(source_height, height);
    if (columns == nullptr || rows == nullptr) {
        free_display_bitmap(result);
        return nullptr;
    }

    // Sample columns only grow, so those away from the first and last source column form one run.
    int32_t inner_begin = 0;
    while (inner_begin < width && columns[static_cast<size_t>(inner_begin)] <= 0)
        ++inner_begin;
    int32_t inner_end = inner_begin;
    while (inner_end < width && columns[static_cast<size_t>(inner_end)] < source_width - 1)
        ++inner_end;

    const uint32_t* const src = source->pixels.get();
    uint32_t* out = result->pixels.get();
    for (int32_t y = 0; y < height; ++y, out += width) {
        const int32_t v = rows[static_cast<size_t>(y)];
        const uint32_t* row = src + static_cast<size_t>(v) * static_cast<size_t>(source_width);
        if (v <= 0 || v >= source_height - 1) {
            for (int32_t x = 0; x < width; ++x)
                out[x] = row[columns[static_cast<size_t>(x)]] & 0x00FFFFFFu;
            continue;
        }
        const uint32_t* above = row - source_width;
        const uint32_t* below = row + source_width;
        for (int32_t x = 0; x < inner_begin; ++x)
            out[x] = row[columns[static_cast<size_t>(x)]] & 0x00FFFFFFu;
        for (int32_t x = inner_begin; x < inner_end; ++x) {
            const int32_t u = columns[static_cast<size_t>(x)];
            const uint32_t c = row[u];
            const uint32_t l = row[u - 1];
            const uint32_t r = row[u + 1];
            const uint32_t a = above[u];
            const uint32_t b = below[u];
            // Bytes 0 and 2 are summed side by side in 16-bit lanes (five bytes never exceed 1275),
            // byte 1 on its own; alpha is dropped.
            const uint32_t outer = (c & 0x00FF00FFu) + (l & 0x00FF00FFu) + (r & 0x00FF00FFu) +
                                   (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
            const uint32_t middle = ((c >> 8) & 0xFFu) + ((l >> 8) & 0xFFu) + ((r >> 8) & 0xFFu) +
                                    ((a >> 8) & 0xFFu) + ((b >> 8) & 0xFFu);
            out[x] = (outer & 0xFFFFu) / 5 | (middle / 5) << 8 | (outer >> 16) / 5 << 16;
        }
        for (int32_t x = inner_end; x < width; ++x)
            out[x] = row[columns[static_cast<size_t>(x)]] & 0x00FFFFFFu;
    }
    return result;
}

void make_opaque(DisplayBitmap* bitmap) {
    if (!is_usable(bitmap))
        return;
    uint32_t* pixels = bitmap->pixels.get();
    const size_t count = pixel_count(bitmap);
    for (size_t i = 0; i < count; ++i)
        pixels[i] |= 0xFF000000u;
}

void apply_mask(DisplayBitmap* bitmap, const engine::Image_t* mask) {
    if (!is_usable(bitmap) || mask == nullptr || mask->pixels == nullptr || mask->width != bitmap->width ||
        mask->height != bitmap->height)
        return;
    uint32_t* pixels = bitmap->pixels.get();
    const uint32_t* alphas = mask->pixels;
    const size_t count = pixel_count(bitmap);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t m = alphas[i] >> 24;
        const uint32_t word = pixels[i];
        // Bytes 0 and 2 are scaled side by side in 16-bit lanes (a byte product never exceeds
        // 65025), byte 1 on its own; each lane is then divided by 255, truncating.
        const uint32_t outer = (word & 0x00FF00FFu) * m;
        const uint32_t middle = ((word >> 8) & 0xFFu) * m;
        const uint32_t outer_scaled =
            ((outer + 0x00010001u + ((outer >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        pixels[i] = outer_scaled | divide_by_255(middle) << 8 | m << 24;
    }
}

void put_pixel(const engine::Color_t& colour, DisplayBitmap* bitmap, int32_t x, int32_t y) {
    if (!is_usable(bitmap) || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
        return;
    // The word layout puts red in byte 2 and blue in byte 0, as the window system reads them.
    bitmap->pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap->width) + static_cast<size_t>(x)] =
        engine::Color::RGBA_bytes_to_uint32(component_byte(colour.r), component_byte(colour.g),
                                            component_byte(colour.b), 0);
}
