// Colours as float components and as 32-bit words (byte 0 blue, 1 green, 2 red, 3 alpha).
#pragma once

#include <cstdint>

#include "vemo_system/api.h"

namespace engine {

struct Color_t {
    float r = 0, g = 0, b = 0, a = 0; // each 0..1
};

struct Rectangle_t {
    float top = 0, left = 0, bottom = 0, right = 0;
};

namespace Color {
// Predefined colours: 0 black, 1 light grey (panel background), 2 white, 3 red, 4 green, 5 blue;
// any other index gives black.
VEMO_API Color_t get(int32_t index);
VEMO_API Color_t create(float r, float g, float b, float a);
VEMO_API Color_t RGBA_bytes_to_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
VEMO_API uint32_t RGBA_bytes_to_uint32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Components are clamped to 0..1 and rounded to the nearest byte.
VEMO_API uint32_t color_to_uint32(const Color_t& color);
VEMO_API uint8_t get_red_from_uint32(uint32_t word);
VEMO_API uint8_t get_green_from_uint32(uint32_t word);
VEMO_API uint8_t get_blue_from_uint32(uint32_t word);
VEMO_API uint8_t get_alpha_from_uint32(uint32_t word);
} // namespace Color

namespace Rectangle {
VEMO_API Rectangle_t create(float top, float left, float bottom, float right);
// Edges inclusive.
VEMO_API bool is_point_inside(const Rectangle_t& rectangle, float x, float y);
} // namespace Rectangle

} // namespace engine
