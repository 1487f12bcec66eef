// Colour conversions between float components and 32-bit words, and rectangles.
#include "vemo_system/color.h"

#include <cmath>

namespace engine {

namespace {

// 0..1 to a byte, nearest; NaN counts as 0 so a bad component cannot reach the cast.
uint8_t component_to_byte(float value) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

} // namespace

namespace Color {

Color_t get(int32_t index) {
    switch (index) {
    case 1: // the light grey of dialog and panel backgrounds
        return RGBA_bytes_to_color(0xF0, 0xF0, 0xF0, 0xFF);
    case 2:
        return create(1, 1, 1, 1);
    case 3:
        return create(1, 0, 0, 1);
    case 4:
        return create(0, 1, 0, 1);
    case 5:
        return create(0, 0, 1, 1);
    default:
        return create(0, 0, 0, 1);
    }
}

Color_t create(float r, float g, float b, float a) {
    Color_t color;
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = a;
    return color;
}

Color_t RGBA_bytes_to_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return create(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

uint32_t RGBA_bytes_to_uint32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

uint32_t color_to_uint32(const Color_t& color) {
    return RGBA_bytes_to_uint32(component_to_byte(color.r), component_to_byte(color.g),
                                component_to_byte(color.b), component_to_byte(color.a));
}

uint8_t get_red_from_uint32(uint32_t word) {
    return static_cast<uint8_t>(word >> 16);
}
uint8_t get_green_from_uint32(uint32_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t get_blue_from_uint32(uint32_t word) {
    return static_cast<uint8_t>(word);
}
uint8_t get_alpha_from_uint32(uint32_t word) {
    return static_cast<uint8_t>(word >> 24);
}

} // namespace Color

namespace Rectangle {

Rectangle_t create(float top, float left, float bottom, float right) {
    Rectangle_t rectangle;
    rectangle.top = top;
    rectangle.left = left;
    rectangle.bottom = bottom;
    rectangle.right = right;
    return rectangle;
}

bool is_point_inside(const Rectangle_t& rectangle, float x, float y) {
    // An inverted rectangle fails one of the pairs below for every point, so it holds nothing.
    return x >= rectangle.left && x <= rectangle.right && y >= rectangle.top && y <= rectangle.bottom;
}

} // namespace Rectangle

} // namespace engine
