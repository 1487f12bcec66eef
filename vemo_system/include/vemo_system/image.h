// Decoded images with 32-bit pixels, rows from the top, no padding.
#pragma once

#include <cstdint>
#include <string>

#include "vemo_system/api.h"
#include "vemo_system/color.h"
#include "vemo_system/files.h"

namespace engine {

// Pixel layouts by image type; byte 3 is alpha in all of them.
//  1: bytes R, G, B, A (straight alpha)
//  2: bytes B, G, R, A (straight alpha) - the layout of engine colour words
//  4: bytes B, G, R, A with colour premultiplied by alpha
enum ImageType : int32_t { IMAGE_RGBA = 1, IMAGE_BGRA = 2, IMAGE_BGRA_PREMULTIPLIED = 4 };

struct Image_t {
    int32_t width = 0;
    int32_t height = 0;
    int32_t type = 0;
    uint32_t* pixels = nullptr; // width * height words, owned by the image
};

namespace Image {
// Null for a missing file, a file that is not an image, a truncated one, or an unknown type.
// The two flags are accepted for callers' sake and have no effect.
VEMO_API Image_t* create_from_file(FileSystem_t* fs, int32_t type, const std::wstring& path, bool flag_a,
                                   bool flag_b);
// A smooth (bilinear) scale of the image to w x h, in the given type.
VEMO_API Image_t* create_resized_copy(const Image_t* image, int32_t type, int32_t width, int32_t height);
// A new image of the same type; null when the rectangle is not wholly inside.
VEMO_API Image_t* get_sub_image(const Image_t* image, int32_t x, int32_t y, int32_t width, int32_t height);
// Colour of one pixel as straight-alpha components 0..1; transparent black outside the image.
VEMO_API Color_t get_pixel_color(const Image_t* image, int32_t x, int32_t y);
VEMO_API void release(Image_t*& image);
} // namespace Image

} // namespace engine
