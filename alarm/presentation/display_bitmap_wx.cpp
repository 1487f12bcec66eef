/*
 * Copies a display bitmap into an uncleared wxImage of the same size, moving each word's three
 * colour bytes into the image's packed RGB buffer and dropping alpha, then wraps it as a wxBitmap.
 */
#include "presentation/display_bitmap_wx.h"

#include "presentation/display_bitmap.h"

#include <wx/image.h>

wxBitmap opaque_wx_bitmap(const DisplayBitmap* bitmap) {
    wxImage image(bitmap->width, bitmap->height, false);
    unsigned char* rgb = image.GetData();
    const size_t count = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = bitmap->pixels[i];
        // Byte 2 holds red, so it goes first in the image's RGB order.
        rgb[3 * i] = static_cast<unsigned char>(word >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(word >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(word);
    }
    return wxBitmap(image);
}
