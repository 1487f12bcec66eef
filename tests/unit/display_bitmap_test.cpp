// Display bitmaps: creation limits, resampling with its float steps and plus-shaped smoothing,
// opacity, masking with premultiplication, glyph pixels and copies.
#include "presentation/display_bitmap.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Packs bytes little-end first: blue in byte 0, green 1, red 2, alpha 3. For example, word(1, 2,
// 3, 4) is 0x04030201.
constexpr uint32_t word(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// Lets unique_ptr release bitmaps through free_display_bitmap, so every test frees them the way
// the code under test expects.
struct BitmapDeleter {
    void operator()(DisplayBitmap* bitmap) const { free_display_bitmap(bitmap); }
};
using BitmapPtr = std::unique_ptr<DisplayBitmap, BitmapDeleter>;

// width * height is computed in size_t so the count cannot overflow int32. A failed creation
// returns null untouched, which callers catch with ASSERT_NE.
BitmapPtr make_bitmap(int32_t width, int32_t height, uint32_t fill) {
    BitmapPtr bitmap(create_display_bitmap(width, height));
    if (bitmap)
        std::fill_n(bitmap->pixels.get(), static_cast<size_t>(width) * height, fill);
    return bitmap;
}

// Row-major index y * width + x with no bounds check, so callers must stay inside the bitmap. On a
// 3 x 2 bitmap, (1, 1) is word 4.
uint32_t& at(DisplayBitmap* bitmap, int32_t x, int32_t y) {
    return bitmap->pixels[static_cast<size_t>(y) * bitmap->width + x];
}

// A mask image the test owns: only its size and alpha bytes matter.
struct MaskImage {
    // Owns the mask's pixel words. image.pixels points into this buffer, so the vector must not be
    // resized and the MaskImage must outlive any call given &image.
    std::vector<uint32_t> words;
    engine::Image_t image;
    MaskImage(int32_t width, int32_t height, std::vector<uint32_t> pixels) : words(std::move(pixels)) {
        image.width = width;
        image.height = height;
        image.type = engine::IMAGE_BGRA;
        // Set in the body, after words has taken the moved vector, so it points at the member's
        // buffer rather than the emptied parameter.
        image.pixels = words.data();
    }
};

} // namespace

TEST(DisplayBitmap, IsCreatedOnlyForSensibleSizes) {
    struct Case {
        int32_t width, height;
        bool created;
    };
    // Any side at or below zero, or of 16385, is refused, as is INT32_MAX squared; the largest
    // accepted size here is 640 x 480.
    const Case cases[] = {{1, 1, true},      {640, 480, true},  {0, 10, false},
                          {10, 0, false},    {-5, 10, false},   {10, -5, false},
                          {16385, 1, false}, {1, 16385, false}, {INT32_MAX, INT32_MAX, false}};
    for (const Case& c : cases) {
        BitmapPtr bitmap(create_display_bitmap(c.width, c.height));
        EXPECT_EQ(bitmap != nullptr, c.created) << c.width << " x " << c.height;
        if (bitmap) {
            EXPECT_EQ(bitmap->width, c.width);
            EXPECT_EQ(bitmap->height, c.height);
            EXPECT_EQ(bitmap->bits_per_pixel, 32);
            ASSERT_NE(bitmap->pixels, nullptr);
            // Every word must be writable.
            std::fill_n(bitmap->pixels.get(), static_cast<size_t>(c.width) * c.height, 0xDEADBEEFu);
        }
    }
}

// free_display_bitmap takes the pointer by reference. The first call frees the bitmap and nulls
// the caller's variable; the second sees null and does nothing.
TEST(DisplayBitmap, FreeingClearsThePointerAndToleratesNull) {
    DisplayBitmap* bitmap = create_display_bitmap(2, 2);
    ASSERT_NE(bitmap, nullptr);
    free_display_bitmap(bitmap);
    EXPECT_EQ(bitmap, nullptr);
    free_display_bitmap(bitmap);
    EXPECT_EQ(bitmap, nullptr);
}

TEST(DisplayBitmap, FromImageKeepsTheWordsAndReleasesTheImage) {
    std::vector<uint32_t> words = {word(1, 2, 3, 4),     word(5, 6, 7, 8),     word(9, 10, 11, 12),
                                   word(13, 14, 15, 16), word(17, 18, 19, 20), word(21, 22, 23, 24)};
    // Aggregate order is width, height, type, pixels; the pixel words stay owned by the vector.
    engine::Image_t local{3, 2, engine::IMAGE_BGRA, words.data()};
    // An image the engine allocated, as bitmap_from_image releases it.
    engine::Image_t* image = engine::Image::get_sub_image(&local, 0, 0, 3, 2);
    ASSERT_NE(image, nullptr);

    // bitmap_from_image takes the engine image over and clears the caller's pointer.
    BitmapPtr bitmap(bitmap_from_image(image));
    EXPECT_EQ(image, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    // A byte comparison of all 6 words at 4 bytes each, so both word order and byte layout must
    // carry over unchanged.
    EXPECT_EQ(std::memcmp(bitmap->pixels.get(), words.data(), words.size() * 4), 0);

    engine::Image_t* none = nullptr;
    // Passed through a named variable because the call writes back to the caller's pointer.
    EXPECT_EQ(bitmap_from_image(none), nullptr);
}

// Each pixel gets distinct bytes, word(i, 10i, 20i, 255 - i), so any swapped, shifted or dropped
// word would show in the comparison.
TEST(DisplayBitmap, CopyHasTheSamePixelsInItsOwnBuffer) {
    BitmapPtr source = make_bitmap(3, 2, 0);
    for (int32_t i = 0; i < 6; ++i)
        source->pixels[i] = word(i, 10 * i, 20 * i, 255 - i);
    BitmapPtr copy(copy_display_bitmap(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 3);
    EXPECT_EQ(copy->height, 2);
    // A different buffer proves a deep copy rather than a shared pointer.
    EXPECT_NE(copy->pixels.get(), source->pixels.get());
    EXPECT_EQ(std::memcmp(copy->pixels.get(), source->pixels.get(), 6 * 4), 0);

    EXPECT_EQ(copy_display_bitmap(nullptr), nullptr);
}

TEST(ResampleBitmap, SmoothsInteriorSamplesWithTheTruncatedMeanOfFive) {
    // 4 x 4 to 2 x 2 samples (0,0), (2,0), (0,2) and (2,2); only (2,2) is away from the border.
    const uint32_t background = word(1, 2, 3, 0x80);
    // The source alpha is 0x80, yet the results expect alpha 0, so resampling clears alpha rather
    // than averaging it.
    BitmapPtr source = make_bitmap(4, 4, background);
    at(source.get(), 2, 2) = word(10, 200, 0, 0x80);
    at(source.get(), 1, 2) = word(11, 201, 0, 0x80);
    at(source.get(), 3, 2) = word(12, 202, 1, 0x80);
    at(source.get(), 2, 1) = word(13, 203, 2, 0x80);
    at(source.get(), 2, 3) = word(13, 203, 1, 0x80);
    // A diagonal neighbour is not part of the plus.
    at(source.get(), 3, 3) = word(255, 255, 255, 0x80);

    // 4 to 2 gives a step of 2 in each direction, so result (1, 1) samples source (2, 2), the
    // centre of the plus.
    BitmapPtr result(resample_bitmap(source.get(), 2, 2));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->width, 2);
    ASSERT_EQ(result->height, 2);
    // Sums 59, 1009 and 4 over five: 11.8, 201.8 and 0.8, truncated; alpha 0.
    EXPECT_EQ(at(result.get(), 1, 1), word(11, 201, 0, 0));
    // Border samples are copied even where a neighbour differs, e.g. (0,2) next to (1,2).
    EXPECT_EQ(at(result.get(), 0, 0), word(1, 2, 3, 0));
    EXPECT_EQ(at(result.get(), 1, 0), word(1, 2, 3, 0));
    EXPECT_EQ(at(result.get(), 0, 1), word(1, 2, 3, 0));
}

TEST(ResampleBitmap, CopiesSamplesInTheFirstAndLastRowsAndColumns) {
    // At the same size every pixel samples itself: the eight edge pixels stay as they were
    // (alpha cleared), only the centre is smoothed.
    BitmapPtr source = make_bitmap(3, 3, 0);
    for (int32_t i = 0; i < 9; ++i)
        source->pixels[i] = word(17 * i + 3, 250 - 23 * i, 29 * i % 256, 200);
    BitmapPtr result(resample_bitmap(source.get(), 3, 3));
    ASSERT_NE(result, nullptr);
    for (int32_t i = 0; i < 9; ++i) {
        if (i == 4)
            continue;
        // Edge pixels are compared with the alpha byte masked off, since the source alpha of 200
        // becomes 0.
        EXPECT_EQ(result->pixels[i], source->pixels[i] & 0x00FFFFFFu) << "pixel " << i;
    }
    // Centre: bytes of pixels 4, 3, 5, 1, 7.
    const uint32_t b = (71 + 54 + 88 + 20 + 122) / 5;
    // Sums of 355, 790 and 580 give 71, 158 and 116.
    const uint32_t g = (158 + 181 + 135 + 227 + 89) / 5;
    const uint32_t r = (116 + 87 + 145 + 29 + 203) / 5;
    EXPECT_EQ(result->pixels[4], word(b, g, r, 0));
}

TEST(ResampleBitmap, StepsSamplePositionsWithARoundedFloatAccumulator) {
    // A one-pixel-thick source is all border, so each result pixel is exactly the sample it took.
    // 100 to 30 steps by the float nearest 10/3; the running sum falls just short of 50, 60 and
    // 70 where exact arithmetic reaches them.
    struct Case {
        bool horizontal;
        int32_t result_index;
        uint32_t sample;
    };
    // The sample is the running position truncated. Index 1 sits at 3.33 and reads 3; index 29
    // sits at 96.67 and reads 96. The vertical cases repeat the three near-misses to show that
    // rows step the same way as columns.
    const Case cases[] = {{true, 0, 0},   {true, 1, 3},   {true, 14, 46},  {true, 15, 49},  {true, 18, 59},
                          {true, 21, 69}, {true, 29, 96}, {false, 15, 49}, {false, 18, 59}, {false, 21, 69}};
    // Blue in the row and green in the column hold each pixel's own index, so a result byte names
    // the source pixel that was sampled.
    BitmapPtr row = make_bitmap(100, 1, 0);
    BitmapPtr column = make_bitmap(1, 100, 0);
    for (uint32_t i = 0; i < 100; ++i) {
        row->pixels[i] = word(i, 0, 0, 255);
        column->pixels[i] = word(0, i, 0, 255);
    }
    BitmapPtr narrow(resample_bitmap(row.get(), 30, 1));
    BitmapPtr short_column(resample_bitmap(column.get(), 1, 30));
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(short_column, nullptr);
    for (const Case& c : cases) {
        const uint32_t got =
            c.horizontal ? narrow->pixels[c.result_index] : short_column->pixels[c.result_index];
        const uint32_t want = c.horizontal ? word(c.sample, 0, 0, 0) : word(0, c.sample, 0, 0);
        EXPECT_EQ(got, want) << (c.horizontal ? "column " : "row ") << c.result_index;
    }
}

TEST(ResampleBitmap, LongUpscaleNeverSamplesPastTheLastPixel) {
    // 7 to 16000: the float sum overshoots 7 for the last few columns.
    BitmapPtr source = make_bitmap(7, 1, 0);
    for (uint32_t i = 0; i < 7; ++i)
        source->pixels[i] = word(i + 1, 0, 0, 255);
    // Blue is index plus one, so pixel 6 reads 7 and no real pixel reads 0. All of the last ten
    // columns must read the last pixel rather than run past it.
    BitmapPtr wide(resample_bitmap(source.get(), 16000, 1));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->pixels[0], word(1, 0, 0, 0));
    for (int32_t x = 15990; x < 16000; ++x)
        EXPECT_EQ(wide->pixels[x], word(7, 0, 0, 0)) << "column " << x;
}

// A null source, or a zero or negative target side, gives null instead of a bitmap.
TEST(ResampleBitmap, GivesNothingForAnUnusableSourceOrSize) {
    BitmapPtr source = make_bitmap(4, 4, 0);
    EXPECT_EQ(resample_bitmap(nullptr, 2, 2), nullptr);
    EXPECT_EQ(resample_bitmap(source.get(), 0, 2), nullptr);
    EXPECT_EQ(resample_bitmap(source.get(), 2, -1), nullptr);
}

// Only the alpha byte is replaced; colour bytes pass through even where alpha was 0.
TEST(MakeOpaque, SetsAlphaAndKeepsColour) {
    BitmapPtr bitmap = make_bitmap(2, 1, 0);
    bitmap->pixels[0] = word(10, 20, 30, 0);
    bitmap->pixels[1] = word(40, 50, 60, 77);
    make_opaque(bitmap.get());
    EXPECT_EQ(bitmap->pixels[0], word(10, 20, 30, 255));
    EXPECT_EQ(bitmap->pixels[1], word(40, 50, 60, 255));
    // A null bitmap must be accepted without effect.
    make_opaque(nullptr);
}

// Alpha is taken from the mask in place of the pixel's own, and each colour byte becomes byte *
// alpha / 255, truncated. For example, 200 * 128 / 255 = 100.39 gives 100, and 255 * 254 / 255
// gives 254, where dividing by 256 would give 253.
TEST(ApplyMask, TakesAlphaFromTheMaskAndPremultipliesTruncating) {
    struct Case {
        uint32_t pixel;
        uint8_t mask_alpha;
        uint32_t expected;
    };
    const Case cases[] = {
        {word(200, 200, 200, 255), 128, word(100, 100, 100, 128)},
        {word(200, 90, 255, 255), 0, word(0, 0, 0, 0)},
        {word(200, 90, 255, 0), 255, word(200, 90, 255, 255)},
        {word(254, 255, 1, 17), 1, word(0, 1, 0, 1)},
        {word(100, 51, 255, 255), 254, word(99, 50, 254, 254)},
    };
    const int32_t count = static_cast<int32_t>(std::size(cases));
    BitmapPtr bitmap = make_bitmap(count, 1, 0);
    std::vector<uint32_t> mask_words;
    for (int32_t i = 0; i < count; ++i) {
        bitmap->pixels[i] = cases[i].pixel;
        // The mask's colour bytes must not leak into the result.
        mask_words.push_back(word(0x55, 0xAA, 0x33, cases[i].mask_alpha));
    }
    // Same size as the bitmap, count x 1, so every case's pixel meets its own mask word.
    MaskImage mask(count, 1, mask_words);
    apply_mask(bitmap.get(), &mask.image);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(bitmap->pixels[i], cases[i].expected) << "case " << i;
}

TEST(ApplyMask, LeavesTheBitmapAloneWhenTheMaskDoesNotMatch) {
    const uint32_t fill = word(1, 2, 3, 4);
    BitmapPtr bitmap = make_bitmap(3, 2, fill);
    // These masks are all zeros, so if one were applied the bitmap would be cleared; an unchanged
    // fill proves each was skipped.
    MaskImage wider(4, 2, std::vector<uint32_t>(8, 0));
    MaskImage taller(3, 3, std::vector<uint32_t>(9, 0));
    apply_mask(bitmap.get(), &wider.image);
    apply_mask(bitmap.get(), &taller.image);
    apply_mask(bitmap.get(), nullptr);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bitmap->pixels[i], fill);
}

// Each float component is scaled by 255 and truncated. Red goes to byte 2 and blue to byte 0, and
// the alpha byte is written as 0 even for alpha 1. NaN ends as 0.
TEST(PutPixel, WritesRedToByteTwoAndBlueToByteZeroWithoutAlpha) {
    struct Case {
        engine::Color_t colour;
        uint32_t expected;
    };
    // Bytes given to RGBA_bytes_to_color come back unchanged, so for these values the trip from
    // byte to float and back loses nothing.
    const Case cases[] = {
        {engine::Color::create(1, 0, 0, 1), word(0, 0, 255, 0)},
        {engine::Color::create(0, 1, 0, 1), word(0, 255, 0, 0)},
        {engine::Color::create(0, 0, 1, 1), word(255, 0, 0, 0)},
        // 127.5, 63.75 and 191.25 truncate.
        {engine::Color::create(0.5f, 0.25f, 0.75f, 0.3f), word(191, 63, 127, 0)},
        {engine::Color::RGBA_bytes_to_color(12, 34, 56, 78), word(56, 34, 12, 0)},
        // Components outside 0..1 are pinned rather than wrapped.
        {engine::Color::create(2.0f, -1.0f, NAN, 1), word(0, 0, 255, 0)},
    };
    // Filled with all ones so that both the cleared alpha byte and any stray write to a neighbour
    // are visible. Each case overwrites the same word 4.
    BitmapPtr bitmap = make_bitmap(3, 2, 0xFFFFFFFFu);
    for (const Case& c : cases) {
        put_pixel(c.colour, bitmap.get(), 1, 1);
        EXPECT_EQ(at(bitmap.get(), 1, 1), c.expected);
    }
    // Only the addressed word changes.
    for (int32_t i = 0; i < 6; ++i) {
        if (i != 4) {
            EXPECT_EQ(bitmap->pixels[i], 0xFFFFFFFFu) << "pixel " << i;
        }
    }
}

TEST(PutPixel, IgnoresPositionsOutsideTheBitmap) {
    BitmapPtr bitmap = make_bitmap(3, 2, 0xFFFFFFFFu);
    const engine::Color_t red = engine::Color::create(1, 0, 0, 1);
    // x must lie in 0..width-1 and y in 0..height-1. Negative positions and those one past either
    // edge are all ignored.
    const int32_t positions[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}};
    for (const auto& p : positions)
        put_pixel(red, bitmap.get(), p[0], p[1]);
    // A null bitmap is ignored as well.
    put_pixel(red, nullptr, 0, 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bitmap->pixels[i], 0xFFFFFFFFu);
}
