// Colour words, float colours and rectangles of the engine library.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "vemo_system/color.h"

using namespace engine;

namespace {

// EXPECT_FLOAT_EQ allows a few units in the last place, since bytes divided by 255 rarely give
// exact decimals.
void expect_color(const Color_t& actual, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(actual.r, r);
    EXPECT_FLOAT_EQ(actual.g, g);
    EXPECT_FLOAT_EQ(actual.b, b);
    EXPECT_FLOAT_EQ(actual.a, a);
}

} // namespace

TEST(ColorWord, PutsBlueInTheLowByteAndAlphaInTheHighByte) {
    // The word is alpha<<24 | red<<16 | green<<8 | blue, so red 0xFF alone gives 0x00FF0000.
    EXPECT_EQ(Color::RGBA_bytes_to_uint32(0x11, 0x22, 0x33, 0x44), 0x44112233u);
    EXPECT_EQ(Color::RGBA_bytes_to_uint32(0xFF, 0, 0, 0), 0x00FF0000u);
    EXPECT_EQ(Color::RGBA_bytes_to_uint32(0, 0, 0xFF, 0), 0x000000FFu);

    // In memory the word reads blue, green, red, alpha, as a 32-bit screen bitmap expects.
    const uint32_t word = Color::RGBA_bytes_to_uint32(0x11, 0x22, 0x33, 0x44);
    // Reading the word byte by byte shows its layout in memory; this order holds on a
    // little-endian machine.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(ColorWord, GivesBackEachByteItWasBuiltFrom) {
    // v runs 0, 15, ..., 255 (18 values), and the four channels are built differently from v so
    // they hold varied bytes.
    for (int v = 0; v < 256; v += 15) {
        const auto r = static_cast<uint8_t>(v), g = static_cast<uint8_t>(255 - v),
                   b = static_cast<uint8_t>(v ^ 0x5A), a = static_cast<uint8_t>(v / 2 + 64);
        const uint32_t word = Color::RGBA_bytes_to_uint32(r, g, b, a);
        EXPECT_EQ(Color::get_red_from_uint32(word), r);
        EXPECT_EQ(Color::get_green_from_uint32(word), g);
        EXPECT_EQ(Color::get_blue_from_uint32(word), b);
        EXPECT_EQ(Color::get_alpha_from_uint32(word), a);
    }
}

// Each channel is multiplied by 255, clamped to 0..255 and rounded to the nearest byte, with
// halves going up. Alpha above 1 clamps to 255 like any other channel.
TEST(ColorWord, FromFloatsClampsAndRoundsToTheNearestByte) {
    struct Case {
        Color_t color;
        uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Color::create(0, 0, 0, 0), 0x00000000u},
        {Color::create(1, 1, 1, 1), 0xFFFFFFFFu},
        {Color::create(0.5f, 0.25f, 0.75f, 1), 0xFF8040BFu}, // 127.5 -> 128, 63.75 -> 64, 191.25 -> 191
        {Color::create(0.998f, 0.002f, 0.003f, 0.5f), 0x80FE0101u}, // 254.49 -> 254, 0.51 -> 1, 0.77 -> 1
        {Color::create(-0.5f, 1.5f, -100, 7), 0xFF00FF00u},         // clamped at both ends
        {Color::create(nan, 1, 1, 1), 0xFF00FFFFu},                 // a broken component counts as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Color::color_to_uint32(c.color), c.word)
            << c.color.r << " " << c.color.g << " " << c.color.b << " " << c.color.a;
}

// For every byte b, b/255 scaled back by 255 and rounded must land on b, so the float path loses
// nothing in either direction.
TEST(ColorWord, SurvivesARoundTripThroughFloatsForEveryByte) {
    for (int v = 0; v < 256; ++v) {
        const auto byte = static_cast<uint8_t>(v);
        const uint32_t word = Color::RGBA_bytes_to_uint32(byte, static_cast<uint8_t>(255 - v), byte, byte);
        const Color_t color = Color::RGBA_bytes_to_color(byte, static_cast<uint8_t>(255 - v), byte, byte);
        EXPECT_EQ(Color::color_to_uint32(color), word) << v;
    }
}

TEST(Color, FromBytesScalesEachByteToZeroToOne) {
    // Bytes are divided by 255: 51 gives 0.2 and 102 gives 0.4. create keeps the floats it is
    // given.
    expect_color(Color::RGBA_bytes_to_color(255, 0, 51, 102), 1.0f, 0.0f, 0.2f, 0.4f);
    expect_color(Color::create(0.1f, 0.2f, 0.3f, 0.4f), 0.1f, 0.2f, 0.3f, 0.4f);
}

// Indices 0 to 5 give fixed opaque colours. Index 6, negative and very large indices all give
// opaque black, the same word as index 0.
TEST(Color, PredefinedColoursAreOpaqueAndUnknownIndicesGiveBlack) {
    struct Case {
        int32_t index;
        uint32_t word;
    };
    const Case cases[] = {
        {0, 0xFF000000u}, {1, 0xFFF0F0F0u}, {2, 0xFFFFFFFFu},  {3, 0xFFFF0000u},       {4, 0xFF00FF00u},
        {5, 0xFF0000FFu}, {6, 0xFF000000u}, {-1, 0xFF000000u}, {1000000, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Color::color_to_uint32(Color::get(c.index)), c.word) << c.index;
    // Index 1 has 0xF0 in each colour channel, checked again here as floats.
    expect_color(Color::get(1), 0xF0 / 255.0f, 0xF0 / 255.0f, 0xF0 / 255.0f, 1.0f);
}

TEST(Rectangle, ContainsPointsOnItsEdgesAndNoneOutside) {
    // top 10, left 20, bottom 30, right 60: x runs 20..60 and y 10..30.
    const Rectangle_t r = Rectangle::create(10, 20, 30, 60);
    EXPECT_FLOAT_EQ(r.top, 10);
    EXPECT_FLOAT_EQ(r.left, 20);
    EXPECT_FLOAT_EQ(r.bottom, 30);
    EXPECT_FLOAT_EQ(r.right, 60);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {40, 20, true},     {20, 10, true},     {60, 30, true},     {20, 30, true},
        {60, 10, true},     {19.9f, 20, false}, {60.1f, 20, false}, {40, 9.9f, false},
        {40, 30.1f, false}, {15, 25, false}, // inside only if left and top were swapped
        {25, 45, false},                     // inside only if x and y were swapped
    };
    // Edges count as inside: a point passes when left <= x <= right and top <= y <= bottom, as the
    // four corner cases show.
    for (const Case& c : cases)
        EXPECT_EQ(Rectangle::is_point_inside(r, c.x, c.y), c.inside) << c.x << ", " << c.y;
}

// With top below bottom or left right of right, no point can pass both comparisons on that axis,
// so nothing is inside.
TEST(Rectangle, InvertedRectangleContainsNothing) {
    const Rectangle_t upside_down = Rectangle::create(30, 20, 10, 60); // top below bottom
    const Rectangle_t mirrored = Rectangle::create(10, 60, 30, 20);    // left right of right
    for (float x : {10.0f, 20.0f, 40.0f, 60.0f})
        for (float y : {10.0f, 20.0f, 30.0f}) {
            EXPECT_FALSE(Rectangle::is_point_inside(upside_down, x, y)) << x << ", " << y;
            EXPECT_FALSE(Rectangle::is_point_inside(mirrored, x, y)) << x << ", " << y;
        }
    // A single point is a valid rectangle.
    EXPECT_TRUE(Rectangle::is_point_inside(Rectangle::create(5, 5, 5, 5), 5, 5));
}
