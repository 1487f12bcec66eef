// The clock-face digits, cut once from one strip image.
#include "presentation/digit_strip.h"

#include <new>

namespace {

// Value v maps to cell v - 1, so GLYPH_AM (11) and GLYPH_PM (12) land on the last two cells, 10
// and 11.
constexpr int32_t kCellCount = 12;
// Value 0 is the digit 0, which the strip keeps after the 9.
constexpr int32_t kZeroCell = 9;

} // namespace

DigitStrip* load_digit_strip(engine::FileSystem_t* fs, const std::wstring& path) {
    engine::Image_t* image = engine::Image::create_from_file(fs, engine::IMAGE_RGBA, path, false, false);
    if (image == nullptr)
        return nullptr;
    auto* strip = new (std::nothrow) DigitStrip;
    if (strip == nullptr) {
        engine::Image::release(image);
        return nullptr;
    }
    // The cell size is fixed, whatever size the strip has; cell n is cut from x = 80 * n, so cell
    // 11 (PM) spans x 880..959.
    strip->glyph_width = 80;
    strip->glyph_height = 100;
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
        // A strip too small for a cell leaves that cell without a picture; drawing it does nothing.
        engine::Image_t* glyph = engine::Image::get_sub_image(image, strip->glyph_width * cell, 0,
                                                              strip->glyph_width, strip->glyph_height);
        if (glyph != nullptr)
            strip->glyphs[cell] = glyph;
    }
    // Only the strip is released here; release_digit_strip releases each cut glyph.
    engine::Image::release(image);
    return strip;
}

void draw_glyph(const DigitStrip* strip, DisplayBitmap* target, int32_t value) {
    // Pixels are copied one to one without scaling, so the target must be exactly glyph-sized.
    if (strip == nullptr || target == nullptr || target->pixels == nullptr ||
        target->width != strip->glyph_width || target->height != strip->glyph_height)
        return;
    // Value 0 becomes cell 9 and value 7 becomes cell 6. GLYPH_NONE (-1) becomes cell -2, which is
    // never in the map, so nothing is drawn.
    const int32_t cell = value == 0 ? kZeroCell : value - 1;
    const auto found = strip->glyphs.find(cell);
    if (found == strip->glyphs.end() || found->second == nullptr)
        return;
    const engine::Image_t* glyph = found->second;
    for (int32_t y = 0; y < glyph->height; ++y) {
        for (int32_t x = 0; x < glyph->width; ++x)
            put_pixel(engine::Image::get_pixel_color(glyph, x, y), target, x, y);
    }
}

void release_digit_strip(DigitStrip*& strip) {
    if (strip == nullptr)
        return;
    // Only cells that were cut successfully are in the map, so each release gets a non-null image.
    for (auto& [cell, glyph] : strip->glyphs)
        engine::Image::release(glyph);
    delete strip;
    strip = nullptr;
}
