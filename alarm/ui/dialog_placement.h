// Where a dialog or message box opens: centred over the window that owns it, kept on the
// primary screen. Plain arithmetic so the rule is tested without a display.
#pragma once

#include <cstdint>

#include "model/settings_file.h"

// A rectangle in screen pixels: top-left corner and size.
struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct PixelPoint {
    int32_t x = 0, y = 0;
};

// The top-left corner for a window of width x height over owner: centred (halves truncated
// toward zero), then pushed right/down to 0 and then left/up so its far edges stay on the
// screen. The screen wins over the top-left clamp for a window larger than the screen.
PixelPoint centered_over_parent(const PixelRect& owner, int32_t width, int32_t height, ScreenSize screen);
