// The clock-face digits from data/numbers.png: twelve 80 x 100 cells, 1..9, 0, AM, PM.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "presentation/display_bitmap.h"

#include "vemo_system/files.h"
#include "vemo_system/image.h"

struct DigitStrip {
    int32_t glyph_width = 80;
    int32_t glyph_height = 100;
    std::map<int32_t, engine::Image_t*> glyphs; // cell index to type 1 image, owned
};

// Values for draw_glyph beyond the digits 0..9; GLYPH_NONE draws nothing (the 24-hour face has
// no marker).
constexpr int32_t GLYPH_AM = 11;
constexpr int32_t GLYPH_PM = 12;
constexpr int32_t GLYPH_NONE = -1;

DigitStrip* load_digit_strip(engine::FileSystem_t* fs, const std::wstring& path);
// Draws the cell for a value (0..9, GLYPH_AM, GLYPH_PM) into a glyph-sized target.
void draw_glyph(const DigitStrip* strip, DisplayBitmap* target, int32_t value);
void release_digit_strip(DigitStrip*& strip);
