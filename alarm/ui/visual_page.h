// The visual page of the alarm editor: image, blend mask and the three times of the working
// copy's visual effect, with an image preview and a mask preview. The window layer only applies
// what these functions decide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presentation/display_bitmap.h"
#include "ui/user_message.h"

struct AlarmEditor;
struct BlendMaskList;

struct VisualPage {
    AlarmEditor* editor = nullptr;
    DisplayBitmap* image_preview = nullptr; // owned; the image preview's client size
    DisplayBitmap* mask_preview = nullptr;  // owned; the mask preview's client size
    bool options_enabled = false;
    // Goes up whenever a preview bitmap was redrawn, so the window layer repaints only then.
    uint32_t preview_serial = 0;
};

enum class VisualTime : int32_t { FadeIn, Display, FadeOut };

struct TimeRange {
    int32_t min = 0, max = 0;
};

// Null when a preview bitmap cannot be made. Both previews start plain.
VisualPage* create_visual_page_record(AlarmEditor* editor, int32_t image_width, int32_t image_height,
                                      int32_t mask_width, int32_t mask_height);
void destroy_visual_page_record(VisualPage*& page);

TimeRange visual_time_range(VisualTime which);
int32_t visual_time_value(const VisualPage* page, VisualTime which);
// One step of an arrow control: false (nothing changes) when value is outside the range.
bool set_visual_time(VisualPage* page, VisualTime which, int32_t value);

// "No Blend Mask", then every mask's name in list order: entry i + 1 is mask i.
std::vector<std::wstring> mask_choices(const BlendMaskList* masks);
// The entry for a mask name; the empty name and names not in the list give entry 0.
int32_t mask_choice_index(const BlendMaskList* masks, const std::wstring& mask_name);
// The mask name an entry stands for; empty for entry 0 and entries outside the list.
std::wstring mask_name_for_choice(const BlendMaskList* masks, int32_t choice);

// Where a w x h bitmap goes in a W x H preview: scaled to leave at least 2 pixels all round,
// proportions kept, centred. Width and height are 0 when the preview is too small for it.
struct PreviewPlacement {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
PreviewPlacement preview_placement(int32_t preview_width, int32_t preview_height, int32_t bitmap_width,
                                   int32_t bitmap_height);

// The background colour of both previews as a pixel word.
uint32_t preview_background();
void draw_image_preview(VisualPage* page);
void draw_mask_preview(VisualPage* page);

struct VisualPageState {
    bool options_enabled = false;
    int32_t mask_choice = 0;
    std::optional<UserMessage> warning; // "Missing Image", at most once per opening of the editor
};
// Brings the record and both previews in line with the working copy.
VisualPageState refresh_visual_page_state(VisualPage* page);

// The user picked an image file. On success the working copy's image is the path and the state
// to show is returned; otherwise the "Load Failed" warning is returned and the image is kept.
struct ImageChoice {
    bool accepted = false;
    VisualPageState state;
    std::optional<UserMessage> warning;
};
ImageChoice choose_visual_image(VisualPage* page, const std::wstring& path);
// "Built-in..." beside "Select Image...": back to the built-in picture, as if it had been chosen.
ImageChoice choose_builtin_picture(VisualPage* page);
// What the page says the picture is: "Built-in picture", the chosen file's path, or nothing.
std::wstring visual_image_label(const VisualPage* page);
// The user picked a mask entry: the working copy's mask changes and both previews follow.
void choose_visual_mask(VisualPage* page, int32_t choice);
