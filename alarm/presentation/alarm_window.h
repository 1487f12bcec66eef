// The one alarm window: runs an effect set (image with fades, sound with volume ramps) and
// reports the user's click. The decisions live here; the window system sits behind
// AlarmWindowSurface.
#pragma once

#include <cstdint>
#include <string>

#include "model/alarm.h"
#include "presentation/display_bitmap.h"
#include "presentation/effect_timeline.h"

struct AppContext;

// What the alarm window needs from the window system.
class AlarmWindowSurface {
  public:
    virtual ~AlarmWindowSurface() = default;
    // Topmost, in the foreground, fully transparent until presented.
    virtual void show_on_top() = 0;
    virtual void hide() = 0;
    // Fully transparent at its current place and size.
    virtual void clear() = 0;
    // Shows the premultiplied bitmap at (x, y), scaled as a whole by alpha. The bitmap is the
    // same object from frame to frame while it does not change.
    virtual void present(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) = 0;
};

struct AlarmWindow {
    AlarmWindowSurface* surface = nullptr;         // owned
    const DisplayBitmap* current_bitmap = nullptr; // borrowed from the bitmap cache
    VisualState visual;
    uint32_t start_time = 0;
    bool clicked = false;
    AppContext* context = nullptr;
    // The effect set whose sound the player is playing, so that ending one set (an editor
    // preview) never silences another (an alarm that has just fired).
    const EffectSet* audio_owner = nullptr;
};

AlarmWindow* create_alarm_window_record(AppContext* context, AlarmWindowSurface* surface);
void destroy_alarm_window_record(AlarmWindow*& window);

bool start_effects(AlarmWindow* window, EffectSet* effects, std::wstring& error_text);
bool update_effects(AlarmWindow* window, EffectSet* effects);
void stop_effects(AlarmWindow* window, EffectSet* effects, bool keep_window);
