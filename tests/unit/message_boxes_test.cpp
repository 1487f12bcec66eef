/*
 * Checks where a message box is placed: centred on its owner with halves truncated toward zero,
 * then moved so it stays on a 1920×1080 screen.
 */
#include "ui/dialog_placement.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    PixelRect owner;
    int32_t width, height;
    PixelPoint expected;
};

TEST(CenteredOverParent, CentresOverTheOwnerAndKeepsTheBoxOnTheScreen) {
    const ScreenSize screen{1920, 1080};
    // In the first case, x = 100 + (601 − 300) / 2 = 250 and y = 100 + (401 − 200) / 2 = 200. Near
    // the right edge, 1800 − 50 = 1750 is pulled back to 1920 − 300 = 1620.
    const Case cases[] = {
        {"centred, halves truncated", {100, 100, 601, 401}, 300, 200, {250, 200}},
        {"owner near the right edge: right edge on the screen edge",
         {1800, 500, 200, 200},
         300,
         150,
         {1620, 525}},
        {"owner near the bottom edge", {500, 1000, 400, 300}, 200, 100, {600, 980}},
        {"owner partly above the top: y = 0", {500, -300, 400, 300}, 200, 100, {600, 0}},
        {"owner partly off the left: x = 0", {-350, 200, 400, 300}, 200, 100, {0, 300}},
        {"box wider than the owner: the negative half truncates toward zero",
         {500, 500, 101, 100},
         200,
         100,
         {451, 500}},
        {"box larger than the screen: far edges stay visible", {0, 0, 1920, 1080}, 2000, 1200, {-80, -120}},
        {"desktop owner: centred on the screen", {0, 0, 1920, 1080}, 400, 200, {760, 440}},
    };
    for (const Case& c : cases) {
        const PixelPoint at = centered_over_parent(c.owner, c.width, c.height, screen);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

} // namespace
