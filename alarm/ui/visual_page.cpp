// The visual page's decisions. The page edits the working copy's VisualEffect in place and keeps
// two preview bitmaps: the alarm image as it will be shown (mask baked in, fitted into the preview
// with a 2-pixel margin) and the mask alone as greys of its alpha. The previews are redrawn only
// when the image, the mask or the page's content changes; painting them is the window layer's.
#include "ui/visual_page.h"

#include <new>
#include <utility>

#include "context/app_context.h"
#include "model/builtin_media.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "ui/alarm_editor.h"

#include "vemo_system/color.h"
#include "vemo_system/image.h"

namespace {

constexpr TimeRange kFadeRange{0, 120};
constexpr TimeRange kDisplayRange{1, 120};

VisualEffect* visual_of(const VisualPage* page) {
    if (page == nullptr || page->editor == nullptr || page->editor->alarm == nullptr ||
        page->editor->alarm->effects == nullptr)
        return nullptr;
    return page->editor->alarm->effects->visual;
}

AppContext* context_of(const VisualPage* page) {
    return page->editor->context;
}

const BlendMaskList* masks_of(const VisualPage* page) {
    return context_of(page)->masks;
}

// Borrowed from the cache: valid until the next retain_in_use or evict_image.
const DisplayBitmap* look_up(const VisualPage* page, const std::wstring& image, const std::wstring& mask) {
    if (image.empty())
        return nullptr; // nothing to load; an empty path would only leave an empty slot behind
    AppContext* context = context_of(page);
    return get_bitmap(context->file_system, mask, context->bitmap_cache, context->masks, image);
}

void fill(DisplayBitmap* bitmap, uint32_t word) {
    const size_t count = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
    for (size_t i = 0; i < count; ++i)
        bitmap->pixels[i] = word;
}

// What the cache may keep: every stored alarm's pair, and the pair of the copy being edited so
// that switching tabs or previewing does not decode the file again.
void retain_pairs_in_use(const VisualPage* page) {
    AppContext* context = context_of(page);
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (const Alarm* alarm : context->alarms) {
        if (alarm != nullptr && alarm->effects != nullptr && alarm->effects->visual != nullptr &&
            !alarm->effects->visual->image.empty())
            pairs.emplace_back(alarm->effects->visual->image, alarm->effects->visual->mask);
    }
    if (const VisualEffect* visual = visual_of(page); visual != nullptr && !visual->image.empty())
        pairs.emplace_back(visual->image, visual->mask);
    retain_in_use(context->bitmap_cache, pairs);
}

std::wstring missing_image_text(const std::wstring& path) {
    return fill_placeholders(
        tr(L"This alarm is invalid because the associated image could not be loaded.\n\n"
           "Select a new image, or restore the missing image previously specified as: %s"),
        {path});
}

} // namespace

VisualPage* create_visual_page_record(AlarmEditor* editor, int32_t image_width, int32_t image_height,
                                      int32_t mask_width, int32_t mask_height) {
    auto* page = new (std::nothrow) VisualPage;
    if (page == nullptr)
        return nullptr;
    page->editor = editor;
    page->image_preview = create_display_bitmap(image_width, image_height);
    page->mask_preview = create_display_bitmap(mask_width, mask_height);
    if (page->image_preview == nullptr || page->mask_preview == nullptr) {
        destroy_visual_page_record(page);
        return nullptr;
    }
    fill(page->image_preview, preview_background());
    fill(page->mask_preview, preview_background());
    ++page->preview_serial;
    return page;
}

void destroy_visual_page_record(VisualPage*& page) {
    if (page == nullptr)
        return;
    free_display_bitmap(page->image_preview);
    free_display_bitmap(page->mask_preview);
    delete page;
    page = nullptr;
}

TimeRange visual_time_range(VisualTime which) {
    return which == VisualTime::Display ? kDisplayRange : kFadeRange;
}

int32_t visual_time_value(const VisualPage* page, VisualTime which) {
    const VisualEffect* visual = visual_of(page);
    if (visual == nullptr)
        return 0;
    switch (which) {
    case VisualTime::FadeIn:
        return visual->fade_in;
    case VisualTime::Display:
        return visual->display;
    case VisualTime::FadeOut:
        return visual->fade_out;
    }
    return 0;
}

bool set_visual_time(VisualPage* page, VisualTime which, int32_t value) {
    VisualEffect* visual = visual_of(page);
    const TimeRange range = visual_time_range(which);
    if (visual == nullptr || value < range.min || value > range.max)
        return false;
    switch (which) {
    case VisualTime::FadeIn:
        visual->fade_in = value;
        break;
    case VisualTime::Display:
        visual->display = value;
        break;
    case VisualTime::FadeOut:
        visual->fade_out = value;
        break;
    }
    return true;
}

std::vector<std::wstring> mask_choices(const BlendMaskList* masks) {
    std::vector<std::wstring> choices{tr(L"No Blend Mask")};
    if (masks != nullptr) {
        for (size_t i = 0; i < masks->masks.size(); ++i)
            choices.push_back(mask_name_at(masks, static_cast<int32_t>(i)));
    }
    return choices;
}

int32_t mask_choice_index(const BlendMaskList* masks, const std::wstring& mask_name) {
    if (mask_name.empty())
        return 0;
    return find_mask(masks, mask_name) + 1; // a name not in the list (-1) lands on entry 0
}

std::wstring mask_name_for_choice(const BlendMaskList* masks, int32_t choice) {
    if (choice <= 0)
        return std::wstring();
    return mask_name_at(masks, choice - 1);
}

PreviewPlacement preview_placement(int32_t preview_width, int32_t preview_height, int32_t bitmap_width,
                                   int32_t bitmap_height) {
    PreviewPlacement placement;
    if (bitmap_width <= 0 || bitmap_height <= 0 || preview_width <= 4 || preview_height <= 4)
        return placement;
    // The ratios are stored as 32-bit floats; the products are taken as the bitmap cache takes
    // them, in double precision, so both fit an image the same way.
    const float sx = static_cast<float>(preview_width - 4) / static_cast<float>(bitmap_width);
    const float sy = static_cast<float>(preview_height - 4) / static_cast<float>(bitmap_height);
    const float s = sx > sy ? sy : sx;
    const auto width = static_cast<int32_t>(static_cast<double>(bitmap_width) * static_cast<double>(s));
    const auto height = static_cast<int32_t>(static_cast<double>(bitmap_height) * static_cast<double>(s));
    if (width <= 0 || height <= 0)
        return placement; // a sliver too thin to show
    placement.width = width;
    placement.height = height;
    placement.x = (preview_width - width) >> 1;
    placement.y = (preview_height - height) >> 1;
    return placement;
}

uint32_t preview_background() {
    return engine::Color::color_to_uint32(engine::Color::get(1));
}

void draw_image_preview(VisualPage* page) {
    DisplayBitmap* preview = page->image_preview;
    fill(preview, preview_background());
    ++page->preview_serial;
    const VisualEffect* visual = visual_of(page);
    if (visual == nullptr)
        return;
    const DisplayBitmap* bitmap = look_up(page, visual->image, visual->mask);
    if (bitmap == nullptr)
        return;
    const PreviewPlacement place =
        preview_placement(preview->width, preview->height, bitmap->width, bitmap->height);
    if (place.width == 0)
        return;
    DisplayBitmap* scaled = resample_bitmap(bitmap, place.width, place.height);
    if (scaled == nullptr)
        return;
    // The alpha byte is cleared: the preview is painted opaque, and a masked image shows its
    // premultiplied colours, dark where the mask is transparent.
    for (int32_t row = 0; row < scaled->height; ++row) {
        const uint32_t* from = &scaled->pixels[static_cast<size_t>(row) * static_cast<size_t>(scaled->width)];
        uint32_t* to =
            &preview->pixels[static_cast<size_t>(place.y + row) * static_cast<size_t>(preview->width) +
                             static_cast<size_t>(place.x)];
        for (int32_t column = 0; column < scaled->width; ++column)
            to[column] = from[column] & 0x00FFFFFFu;
    }
    free_display_bitmap(scaled);
}

void draw_mask_preview(VisualPage* page) {
    DisplayBitmap* preview = page->mask_preview;
    fill(preview, preview_background());
    ++page->preview_serial;
    const VisualEffect* visual = visual_of(page);
    const BlendMaskList* masks = masks_of(page);
    if (visual == nullptr || masks == nullptr)
        return;
    const engine::Image_t* mask = mask_image(masks, find_mask(masks, visual->mask));
    if (mask == nullptr)
        return;
    engine::Image_t* resized = engine::Image::create_resized_copy(mask, engine::IMAGE_BGRA_PREMULTIPLIED,
                                                                  preview->width, preview->height);
    if (resized == nullptr)
        return;
    const size_t count = static_cast<size_t>(preview->width) * static_cast<size_t>(preview->height);
    for (size_t i = 0; i < count; ++i)
        preview->pixels[i] = (resized->pixels[i] >> 24) * 0x010101u;
    engine::Image::release(resized);
}

VisualPageState refresh_visual_page_state(VisualPage* page) {
    VisualPageState state;
    const VisualEffect* visual = visual_of(page);
    if (visual != nullptr && look_up(page, visual->image, visual->mask) != nullptr) {
        state.options_enabled = true;
        state.mask_choice = mask_choice_index(masks_of(page), visual->mask);
        draw_image_preview(page);
        draw_mask_preview(page);
    } else {
        fill(page->image_preview, preview_background());
        fill(page->mask_preview, preview_background());
        ++page->preview_serial;
        if (visual != nullptr && !visual->image.empty() && !page->editor->missing_image_warned) {
            state.warning = UserMessage{tr(L"Missing Image"), missing_image_text(visual->image)};
            page->editor->missing_image_warned = true;
        }
    }
    page->options_enabled = state.options_enabled;
    return state;
}

ImageChoice choose_visual_image(VisualPage* page, const std::wstring& path) {
    ImageChoice choice;
    VisualEffect* visual = visual_of(page);
    if (visual == nullptr)
        return choice;
    // A mask name the list does not know fails every lookup, and the mask choice is disabled
    // while no image loads: keeping such a name would make every image "fail". The choice shows
    // "No Blend Mask" for it, so an image that loads without a mask takes that setting.
    std::wstring mask = visual->mask;
    if (!mask.empty() && find_mask(masks_of(page), mask) < 0)
        mask.clear();
    if (look_up(page, path, mask) == nullptr) {
        choice.warning = UserMessage{tr(L"Load Failed"), tr(L"Unable to load image format.")};
        return choice;
    }
    visual->image = path;
    visual->mask = mask;
    choice.accepted = true;
    choice.state = refresh_visual_page_state(page);
    retain_pairs_in_use(page);
    return choice;
}

void choose_visual_mask(VisualPage* page, int32_t choice) {
    VisualEffect* visual = visual_of(page);
    if (visual == nullptr)
        return;
    visual->mask = mask_name_for_choice(masks_of(page), choice);
    draw_mask_preview(page);
    draw_image_preview(page);
    if (look_up(page, visual->image, visual->mask) != nullptr)
        retain_pairs_in_use(page);
}

ImageChoice choose_builtin_picture(VisualPage* page) {
    return choose_visual_image(page, BUILTIN_PICTURE_PATH);
}

std::wstring visual_image_label(const VisualPage* page) {
    const VisualEffect* visual = page != nullptr ? visual_of(page) : nullptr;
    if (visual == nullptr)
        return {};
    return is_builtin_picture(visual->image) ? builtin_picture_name() : visual->image;
}
