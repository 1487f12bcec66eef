// What the image layer's portable part and its platform decoders share: the pixel word layouts
// of the three image types and the allocation of an image.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "image_header.h"
#include "vemo_system/image.h"

namespace engine::image_pixels {

// Type 1 is defined by its byte order and types 2 and 4 by the colour word; packing bytes into
// numbers below gives both only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian machine");

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline bool is_known_type(int32_t type) {
    return type == IMAGE_RGBA || type == IMAGE_BGRA || type == IMAGE_BGRA_PREMULTIPLIED;
}

using image_header::is_allowed_size;

// c * a / 255 and c * 255 / a, both to the nearest integer.
inline uint8_t premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 127) / 255);
}
inline uint8_t unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0)
        return 0;
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// The engine's colour word (byte 0 blue .. byte 3 alpha), inlined here: the exported Color
// functions cost a call through the library's symbol table per pixel.
inline uint32_t colour_word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

inline uint32_t pack(const Rgba& p, int32_t type) {
    switch (type) {
    case IMAGE_RGBA:
        return static_cast<uint32_t>(p.r) | static_cast<uint32_t>(p.g) << 8 |
               static_cast<uint32_t>(p.b) << 16 | static_cast<uint32_t>(p.a) << 24;
    case IMAGE_BGRA_PREMULTIPLIED:
        return colour_word(premultiply(p.r, p.a), premultiply(p.g, p.a), premultiply(p.b, p.a), p.a);
    default:
        return colour_word(p.r, p.g, p.b, p.a);
    }
}

// Straight-alpha bytes of one pixel word of the given type.
inline Rgba unpack(uint32_t word, int32_t type) {
    Rgba p;
    p.a = static_cast<uint8_t>(word >> 24);
    if (type == IMAGE_RGBA) {
        p.r = static_cast<uint8_t>(word);
        p.g = static_cast<uint8_t>(word >> 8);
        p.b = static_cast<uint8_t>(word >> 16);
        return p;
    }
    p.r = static_cast<uint8_t>(word >> 16);
    p.g = static_cast<uint8_t>(word >> 8);
    p.b = static_cast<uint8_t>(word);
    if (type == IMAGE_BGRA_PREMULTIPLIED) {
        p.r = unpremultiply(p.r, p.a);
        p.g = unpremultiply(p.g, p.a);
        p.b = unpremultiply(p.b, p.a);
    }
    return p;
}

// An image of the given type and size with its pixels uninitialised; null for an unknown type, a
// size beyond the limits or when memory runs out.
Image_t* allocate(int32_t type, int32_t width, int32_t height);

// Decodes the file, whose header image_header::check gave the verdict (passed or not_ours), into
// a new image of the given (known) type; null when the decoder fails, the image is cut or its
// size is beyond the limits. The platform's decoder.
Image_t* decode_file(int32_t type, const std::wstring& path, image_header::Verdict verdict);

// Smoothly scales premultiplied B, G, R, A words (rows without padding) to the target's size,
// edge pixels extended outwards. False when it could not. The platform's scaler.
bool scale_premultiplied(const uint32_t* from, int32_t from_width, int32_t from_height, uint32_t* to,
                         int32_t to_width, int32_t to_height);

} // namespace engine::image_pixels
