// The one bitmap type the program draws with: 32-bit words, rows from the top, no padding.
// Word layout: byte 0 blue, 1 green, 2 red, 3 alpha; colour premultiplied by alpha wherever
// the bitmap is shown with per-pixel alpha. On little-endian machines this is exactly cairo's
// CAIRO_FORMAT_ARGB32, so the window layer wraps the pixels without converting them.
#pragma once

#include <cstdint>
#include <memory>

#include "vemo_system/color.h"
#include "vemo_system/image.h"

struct DisplayBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 32;
    std::unique_ptr<uint32_t[]> pixels; // width * height words
};

// Undefined pixels; null for a non-positive or unreasonably large size.
DisplayBitmap* create_display_bitmap(int32_t width, int32_t height);
void free_display_bitmap(DisplayBitmap*& bitmap);
// A bitmap holding the image's pixels (type 2 words as they are); the image is released either way.
DisplayBitmap* bitmap_from_image(engine::Image_t*& image);
DisplayBitmap* copy_display_bitmap(const DisplayBitmap* bitmap);
// Nearest sample with a plus-shaped smoothing; alpha of every result pixel is 0.
DisplayBitmap* resample_bitmap(const DisplayBitmap* source, int32_t width, int32_t height);
void make_opaque(DisplayBitmap* bitmap);
// The mask (same size, type 2) gives each pixel its alpha; colour is premultiplied by it.
void apply_mask(DisplayBitmap* bitmap, const engine::Image_t* mask);
// Writes one opaque-less pixel (alpha byte 0) of the given colour.
void put_pixel(const engine::Color_t& colour, DisplayBitmap* bitmap, int32_t x, int32_t y);
