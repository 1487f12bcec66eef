// The centring rule shared by message boxes, the About box, the alarm editor and the small
// "Loading Media..." window. The owner may lie partly off the screen; the dialog never does
// (unless it is larger than the screen, where its right and bottom edges are kept visible).
#include "ui/dialog_placement.h"

PixelPoint centered_over_parent(const PixelRect& owner, int32_t width, int32_t height, ScreenSize screen) {
    // Integer division truncates toward zero, also for a dialog wider than its owner.
    PixelPoint at{owner.x + (owner.width - width) / 2, owner.y + (owner.height - height) / 2};
    if (at.x < 0)
        at.x = 0;
    if (at.y < 0)
        at.y = 0;
    if (at.x + width > screen.width)
        at.x = screen.width - width;
    if (at.y + height > screen.height)
        at.y = screen.height - height;
    return at;
}
