// The visual page's decisions on real image files made with ImageMagick and real blend masks:
// which options are enabled, the warnings, the fitted image preview and the grey mask preview,
// and what the bitmap cache keeps afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alarm_fixture.h"
#include "host_command.h"
#include "ui/alarm_editor.h"
#include "ui/visual_page.h"

#include "vemo_system/files.h"

namespace {

// Converts a path to the wide form that the page and the alarm store, by way of its UTF-8 text, so
// paths written by the tests compare equal to what the page records.
std::wstring wide(const std::filesystem::path& path) {
    return engine::Files::from_utf8(path.string());
}

// Preview sizes near what 182 x 101 and 112 x 100 dialog units give on a common desktop.
constexpr int32_t kImageW = 274, kImageH = 164, kMaskW = 168, kMaskH = 162;

// A pure red pixel with no mask applied, used to check the fitted image where the mask leaves full
// colour or where no mask is set.
constexpr uint32_t kRed = 0x00FF0000u; // as the preview holds it: alpha byte 0

// An editor over a test context with two masks: "Even" (alpha 128 everywhere) and "Half"
// (transparent left half, opaque right half), and a working copy made like Create Alarm's.
class VisualPageTest : public ::testing::Test {
  protected:
    // Both masks are written as PNG files before masks.xml names them by absolute path. The
    // presentation must load before the alarm is made, because default_alarm takes the first mask
    // name from the loaded list, which here is "Even". The 0.50196 opacity is 128 / 255, which
    // gives "Even" its alpha of 128.
    void SetUp() override {
        magick("-size 16x16 xc:'rgba(255,255,255,0.50196)'", "even.png");
        // Two 32x32 squares joined side by side give a 64x32 mask: transparent on the left and
        // opaque on the right.
        magick("-size 32x32 xc:'rgba(255,255,255,0)' -size 32x32 xc:white +append", "half.png");
        write_text_file(tc_.dir / "masks.xml", "<config><masks>"
                                               "<mask name=\"Even\" file=\"" +
                                                   (tc_.dir / "even.png").string() +
                                                   "\"/>"
                                                   "<mask name=\"Half\" file=\"" +
                                                   (tc_.dir / "half.png").string() + "\"/></masks></config>");
        ASSERT_TRUE(tc_.add_presentation(wide(tc_.dir / "masks.xml")));
        editor_.context = tc_.context;
        editor_.alarm = default_alarm(tc_.now, first_mask_name(tc_.context->masks));
        // Without the built-in picture a new alarm has: the page as it starts for an alarm with none.
        editor_.alarm->effects->visual->image.clear();
        // The page is made only after the alarm is complete, so its first state reflects the
        // cleared image.
        page_ = create_visual_page_record(&editor_, kImageW, kImageH, kMaskW, kMaskH);
        ASSERT_NE(page_, nullptr);
    }
    // The page is destroyed before the alarm it was built over.
    void TearDown() override {
        destroy_visual_page_record(page_);
        destroy_alarm(editor_.alarm);
    }

    // Writes a file into the test folder with ImageMagick; PNG32 keeps the alpha channel.
    std::wstring magick(const std::string& arguments, const std::string& name) {
        // Runs convert inside the test folder so the output name can stay relative. Its error
        // output is discarded, and a non-zero exit status fails the test and prints the command.
        const std::string command = "cd '" + host_path(tc_.dir.path()) + "' && convert " + arguments +
                                    " PNG32:'" + name + "' 2>/dev/null";
        EXPECT_EQ(run_host_command(command), 0) << command;
        return wide(tc_.dir / name);
    }
    std::wstring red_image(const std::string& size, const std::string& name) {
        return magick("-size " + size + " xc:'#FF0000'", name);
    }

    // The visual effect of the alarm being edited, so tests can set or read the image and mask
    // behind the page's back.
    VisualEffect& visual() { return *editor_.alarm->effects->visual; }

    TestContext tc_;
    AlarmEditor editor_;
    VisualPage* page_ = nullptr;
};

// Reads row-major storage at y * width + x. The product is computed in size_t so a large bitmap
// cannot overflow int32_t.
uint32_t pixel(const DisplayBitmap* bitmap, int32_t x, int32_t y) {
    return bitmap
        ->pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap->width) + static_cast<size_t>(x)];
}

// True only when every pixel equals the preview background, meaning nothing was drawn.
bool is_plain(const DisplayBitmap* bitmap) {
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x)
            if (pixel(bitmap, x, y) != preview_background())
                return false;
    return true;
}

// The smallest rectangle holding every pixel that is not the background.
PreviewPlacement drawn_box(const DisplayBitmap* bitmap) {
    // Starting with left and top past the far edges and right and bottom at -1 lets the first
    // drawn pixel set all four bounds. If no pixel is found, right stays -1.
    int32_t left = bitmap->width, top = bitmap->height, right = -1, bottom = -1;
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x)
            if (pixel(bitmap, x, y) != preview_background()) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // With nothing drawn, the result is a default placement, the same as the zeros
    // preview_placement gives when nothing fits.
    if (right < 0)
        return PreviewPlacement{};
    // Width and height count pixels inclusively, so a box from x 2 to x 271 is 270 wide.
    return PreviewPlacement{left, top, right - left + 1, bottom - top + 1};
}

void expect_placement(const PreviewPlacement& actual, const PreviewPlacement& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

} // namespace

TEST_F(VisualPageTest, AnAlarmWithoutImageShowsPlainPreviewsAndDisabledOptionsWithoutWarning) {
    const VisualPageState state = refresh_visual_page_state(page_);
    EXPECT_FALSE(state.options_enabled);
    EXPECT_FALSE(state.warning.has_value());
    EXPECT_FALSE(editor_.missing_image_warned);
    EXPECT_TRUE(is_plain(page_->image_preview));
    EXPECT_TRUE(is_plain(page_->mask_preview));
    // The background is colour 1 of the engine's palette in the preview's pixel format.
    EXPECT_EQ(preview_background(), engine::Color::color_to_uint32(engine::Color::get(1)));
}

TEST_F(VisualPageTest, ChoosingAPngEnablesOptionsAndKeepsTheAlarmsMaskAndTimes) {
    const ImageChoice choice = choose_visual_image(page_, red_image("400x100", "wide.png"));
    ASSERT_TRUE(choice.accepted);
    EXPECT_FALSE(choice.warning.has_value());
    EXPECT_TRUE(choice.state.options_enabled);
    // Index 0 of the mask choices is "No Blend Mask", so the first real mask is entry 1.
    EXPECT_EQ(choice.state.mask_choice, 1); // "Even", the first mask, as Create Alarm sets it
    EXPECT_EQ(visual().image, wide(tc_.dir / "wide.png"));
    EXPECT_EQ(mask_choices(tc_.context->masks),
              (std::vector<std::wstring>{L"No Blend Mask", L"Even", L"Half"}));
    EXPECT_EQ(visual_time_value(page_, VisualTime::FadeIn), 3);
    EXPECT_EQ(visual_time_value(page_, VisualTime::Display), 5);
    EXPECT_EQ(visual_time_value(page_, VisualTime::FadeOut), 2);
    // The "Even" mask halves every colour byte of the premultiplied image and greys the mask preview.
    EXPECT_EQ(pixel(page_->image_preview, kImageW / 2, kImageH / 2), 0x00800000u);
    EXPECT_EQ(pixel(page_->mask_preview, kMaskW / 2, kMaskH / 2), 0x00808080u);
}

TEST_F(VisualPageTest, AFileThatIsNoImageIsRefusedAndThePreviousImageStays) {
    const std::wstring previous = red_image("40x40", "good.png");
    ASSERT_TRUE(choose_visual_image(page_, previous).accepted);
    write_text_file(tc_.dir / "notes.png", "just some text, not a picture");

    // The serial is taken before the failed choice, to show that a refused file causes no repaint.
    const uint32_t serial = page_->preview_serial;
    const ImageChoice choice = choose_visual_image(page_, wide(tc_.dir / "notes.png"));
    EXPECT_FALSE(choice.accepted);
    ASSERT_TRUE(choice.warning.has_value());
    EXPECT_EQ(choice.warning->caption, L"Load Failed");
    EXPECT_EQ(choice.warning->text, L"Unable to load image format.");
    EXPECT_EQ(visual().image, previous);
    EXPECT_EQ(page_->preview_serial, serial); // nothing to repaint
}

TEST(VisualPagePlacement, FitsWithATwoPixelMarginKeepingProportionsCentred) {
    struct Case {
        int32_t preview_w, preview_h, w, h;
        PreviewPlacement expected;
    };
    // Each preview has a 2-pixel margin, so 274 x 164 leaves 270 x 160 inside. For the wide case
    // the scale is min(270/400, 160/100) = 0.675, so 100 × 0.675 = 67.5 is cut to 67, and y = 2 +
    // (160 − 67) / 2 = 48. For 1920 x 1080 the scale is 270/1920, so the height is 151, and y = 2
    // + 9 / 2 = 6. A 4-pixel width leaves 0 inside, and 1 × 270/4000 rounds down to 0 rows; both
    // give zeros.
    const Case cases[] = {
        {274, 164, 400, 100, {2, 48, 270, 67}},   // wide: 270 / 400
        {274, 164, 100, 400, {117, 2, 40, 160}},  // tall: 160 / 400
        {274, 166, 400, 100, {2, 49, 270, 67}},   // an odd margin halves downwards
        {274, 164, 10, 10, {57, 2, 160, 160}},    // small images are enlarged to fit
        {274, 164, 1920, 1080, {2, 6, 270, 151}}, // a screen-sized bitmap
        {4, 100, 10, 10, {0, 0, 0, 0}},           // no room inside the margin
        {274, 164, 4000, 1, {0, 0, 0, 0}},        // a sliver thinner than a pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preview_w << "x" << c.preview_h << " <- " << c.w << "x" << c.h);
        expect_placement(preview_placement(c.preview_w, c.preview_h, c.w, c.h), c.expected);
    }
}

TEST_F(VisualPageTest, ImagePreviewDrawsTheFittedImageAtItsPlaceOnTheBackground) {
    // With the mask cleared, the red image is drawn unmasked, so its corners show plain red.
    visual().mask.clear();
    ASSERT_TRUE(choose_visual_image(page_, red_image("400x100", "wide.png")).accepted);
    expect_placement(drawn_box(page_->image_preview), PreviewPlacement{2, 48, 270, 67});
    // These are the first and last pixels of the fitted box: 2 + 270 − 1 = 271 and 48 + 67 − 1 =
    // 114.
    EXPECT_EQ(pixel(page_->image_preview, 2, 48), kRed);
    EXPECT_EQ(pixel(page_->image_preview, 271, 114), kRed);
    EXPECT_TRUE(is_plain(page_->mask_preview)); // "No Blend Mask"
}

TEST_F(VisualPageTest, MaskedImageIsDarkWhereTheMaskIsTransparentAndTheMaskPreviewIsItsAlphaInGrey) {
    // The alarm starts with "Even"; the image must be accepted before the mask is changed.
    ASSERT_TRUE(choose_visual_image(page_, red_image("400x100", "wide.png")).accepted);
    // Choice 2 is "Half". The mask is stretched over the fitted image, so its transparent left
    // half covers x 2 to 136.
    choose_visual_mask(page_, 2);
    EXPECT_EQ(visual().mask, L"Half");
    // Left quarter of the image: mask alpha 0, black; right quarter: alpha 255, red.
    EXPECT_EQ(pixel(page_->image_preview, 40, 80), 0x00000000u);
    EXPECT_EQ(pixel(page_->image_preview, 230, 80), kRed);
    EXPECT_EQ(pixel(page_->image_preview, 1, 1), preview_background());
    // The 64x32 mask fits its preview at about 164 x 82, starting at y 40, so row 80 lies inside
    // it on both sides.
    EXPECT_EQ(pixel(page_->mask_preview, 10, 80), 0x00000000u);
    EXPECT_EQ(pixel(page_->mask_preview, kMaskW - 10, 80), 0x00FFFFFFu);

    // Choice 0 clears the mask name. The image returns to full red and the mask preview to plain
    // background.
    choose_visual_mask(page_, 0);
    EXPECT_TRUE(visual().mask.empty());
    EXPECT_TRUE(is_plain(page_->mask_preview));
    EXPECT_EQ(pixel(page_->image_preview, 40, 80), kRed);
}

TEST_F(VisualPageTest, MissingImageWarnsOncePerOpeningWithTheOldPath) {
    const std::wstring path = red_image("40x40", "gone.png");
    std::filesystem::remove(tc_.dir / "gone.png");
    // The path is kept after its file is deleted, so the page sees an alarm whose image no longer
    // loads.
    visual().image = path;

    const VisualPageState first = refresh_visual_page_state(page_);
    EXPECT_FALSE(first.options_enabled);
    ASSERT_TRUE(first.warning.has_value());
    EXPECT_EQ(first.warning->caption, L"Missing Image");
    EXPECT_EQ(first.warning->text,
              L"This alarm is invalid because the associated image could not be loaded.\n\n"
              L"Select a new image, or restore the missing image previously specified as: " +
                  path);
    EXPECT_TRUE(is_plain(page_->image_preview));
    EXPECT_TRUE(is_plain(page_->mask_preview));

    // The second refresh stays silent because editor_.missing_image_warned was set by the first.
    EXPECT_FALSE(refresh_visual_page_state(page_).warning.has_value()); // the tab shown again
    EXPECT_EQ(visual().image, path);                                    // kept until a new image is chosen

    // Resetting the flag stands for reopening the editor, which must warn again.
    editor_.missing_image_warned = false; // the editor opens again
    EXPECT_TRUE(refresh_visual_page_state(page_).warning.has_value());
}

TEST_F(VisualPageTest, TimeArrowsStopAtTheirRanges) {
    struct Case {
        VisualTime which;
        int32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {VisualTime::FadeIn, 0, true},     {VisualTime::FadeIn, -1, false},   {VisualTime::FadeIn, 120, true},
        {VisualTime::FadeIn, 121, false},  {VisualTime::Display, 1, true},    {VisualTime::Display, 0, false},
        {VisualTime::Display, 120, true},  {VisualTime::Display, 121, false}, {VisualTime::FadeOut, 0, true},
        {VisualTime::FadeOut, 121, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.which) << " <- " << c.value);
        // A rejected value must leave the previous value in place, not clamp it to the nearest
        // bound.
        const int32_t before = visual_time_value(page_, c.which);
        EXPECT_EQ(set_visual_time(page_, c.which, c.value), c.accepted);
        EXPECT_EQ(visual_time_value(page_, c.which), c.accepted ? c.value : before);
    }
}

TEST_F(VisualPageTest, MaskChoiceMapsEntriesToNames) {
    const BlendMaskList* masks = tc_.context->masks;
    // An empty name and an unmatched name both map to entry 0, "No Blend Mask".
    EXPECT_EQ(mask_choice_index(masks, L""), 0);
    EXPECT_EQ(mask_choice_index(masks, L"Half"), 2);
    EXPECT_EQ(mask_choice_index(masks, L"half"), 0); // names match exactly
    EXPECT_EQ(mask_name_for_choice(masks, 0), L"");
    EXPECT_EQ(mask_name_for_choice(masks, 1), L"Even");
    // Entry 3 is past the two masks and gives an empty name, like entry 0.
    EXPECT_EQ(mask_name_for_choice(masks, 3), L"");
}

TEST_F(VisualPageTest, AnUnknownMaskFailsTheRefreshButDoesNotBlockChoosingAnImage) {
    const std::wstring image = red_image("40x40", "fine.png");
    visual().image = image;
    // The name matches no loaded mask, so the refresh cannot build the masked preview even though
    // the image file exists.
    visual().mask = L"Retired Mask";
    const VisualPageState state = refresh_visual_page_state(page_);
    EXPECT_FALSE(state.options_enabled);
    // The unknown name is shown as entry 0, and that is what a later image choice writes back.
    EXPECT_EQ(state.mask_choice, 0);
    EXPECT_TRUE(state.warning.has_value());

    const ImageChoice choice = choose_visual_image(page_, image);
    ASSERT_TRUE(choice.accepted);
    EXPECT_TRUE(choice.state.options_enabled);
    // Re-choosing the same image stores the mask that the choice list showed, which replaces the
    // unknown name with none.
    EXPECT_TRUE(visual().mask.empty()); // what the mask choice showed: "No Blend Mask"
}

TEST_F(VisualPageTest, TheCacheKeepsStoredAlarmsPairsAndTheEditedOneOnly) {
    const std::wstring stored = red_image("30x30", "stored.png");
    const std::wstring unused = red_image("20x20", "unused.png");
    const std::wstring edited = red_image("50x50", "edited.png");
    Alarm* alarm = new_alarm(AlarmType::Clock);
    // The stored alarm has an empty mask, so only its "NO-MASK" variant is in use.
    alarm->effects->visual->image = stored; // no mask
    tc_.context->alarms.push_back(alarm);
    BitmapCache* cache = tc_.context->bitmap_cache;
    // Three bitmaps are cached in advance. Two are variants of the stored image, and one is an
    // image that no alarm uses.
    ASSERT_NE(get_bitmap(tc_.context->file_system, L"", cache, tc_.context->masks, stored), nullptr);
    ASSERT_NE(get_bitmap(tc_.context->file_system, L"Half", cache, tc_.context->masks, stored), nullptr);
    ASSERT_NE(get_bitmap(tc_.context->file_system, L"", cache, tc_.context->masks, unused), nullptr);

    ASSERT_TRUE(choose_visual_image(page_, edited).accepted); // with "Even"
    choose_visual_mask(page_, 2);                             // now "Half"

    // After the page's choices only two entries remain. The unused image is dropped, and so is the
    // stored image's "Half" variant that no alarm needs.
    ASSERT_EQ(cache->entries.size(), 2u);
    ASSERT_TRUE(cache->entries.count(stored) && cache->entries.count(edited));
    EXPECT_EQ(cache->entries[stored]->variants.size(), 1u);
    EXPECT_EQ(cache->entries[stored]->variants.count(L"NO-MASK"), 1u);
    // The "Even" variant of the edited image, made when it was first chosen, is gone once the mask
    // became "Half".
    EXPECT_EQ(cache->entries[edited]->variants.size(), 1u);
    EXPECT_EQ(cache->entries[edited]->variants.count(L"Half"), 1u);
}
