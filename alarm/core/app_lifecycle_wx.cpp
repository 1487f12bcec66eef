#include "core/app_lifecycle_wx.h"

#include "core/app_context.h"
#include "core/ui_resources_wx.h"
#include "model/alarm_store.h"
#include "presentation/alarm_window.h"
#include "presentation/alarm_window_wx.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "presentation/digit_strip.h"

#include "vemo_system/audio.h"

#include <wx/app.h>
#include <wx/display.h>

namespace {

ScreenSize full_screen_size() {
    // The area a maximised window gets: the primary display less panels and docks.
    const wxRect area = wxDisplay(0u).GetClientArea();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

ScreenSize primary_screen_size() {
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

} // namespace

AppContext* create_app_context() {
    AppContext* context = allocate_app_context(system_platform(full_screen_size, primary_screen_size));
    locate_data_directory(context);
    context->ui = create_ui_resources();
    open_app_storage(context);

    // A required member that cannot be made ends start-up here; the caller tells the user and
    // the process ends, so what was built is left as it is.
    context->masks = load_masks(L"data/masks.xml", context->file_system);
    if (context->masks == nullptr)
        return nullptr;
    context->digit_strip = load_digit_strip(context->file_system, L"data/numbers.png");
    if (context->digit_strip == nullptr)
        return nullptr;
    context->audio_player = engine::WMAudioPlayer::create();
    if (context->audio_player == nullptr)
        return nullptr;

    // The recent-alarm log, the history window and the main window are made here, in that
    // order, before the alarm window.
    context->alarm_window = create_alarm_window(context, "Alarm Window");
    if (context->alarm_window == nullptr)
        return nullptr;
    context->bitmap_cache = create_bitmap_cache(context->platform.screen_size);
    if (context->bitmap_cache == nullptr)
        return nullptr;
    return context;
}

void destroy_app_context(AppContext*& context) {
    if (context == nullptr)
        return;
    destroy_alarm_list(context);
    release_masks(context->masks);
    release_digit_strip(context->digit_strip);
    destroy_bitmap_cache(context->bitmap_cache);
    engine::WMAudioPlayer::release(context->audio_player);
    // The bitmaps it showed were the cache's, already freed; it holds its own copy of the last.
    destroy_alarm_window(context->alarm_window);
    destroy_ui_resources(context->ui);
    release_app_storage(context);
    free_app_context(context);
}

void exit_program(AppContext* context) {
    save_all(context);
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
}
