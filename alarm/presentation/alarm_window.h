// The one alarm window: runs an effect set (image with fades, sound with volume ramps) and
// reports the user's click. The decisions live here; the window system sits behind
// AlarmWindowSurface.
#pragma once

#include <cstdint>
#include <string>

#include "model/alarm.h"
#include "presentation/display_bitmap.h"
#include "presentation/effect_timeline.h"

namespace engine {
struct WMAudioPlayer_t;
}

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
    // Sends what was shown or presented to the window system now, before slower work follows.
    virtual void flush() {}
    // Shows the premultiplied bitmap at (x, y), scaled as a whole by alpha. The bitmap is the
    // same object from frame to frame while it does not change.
    virtual void present(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) = 0;
    // The window's title, which is also the name a screen reader gives it.
    virtual void set_title(const std::wstring&) {}
};

struct AlarmWindow {
    AlarmWindowSurface* surface = nullptr;         // owned
    const DisplayBitmap* current_bitmap = nullptr; // borrowed from the bitmap cache
    VisualState visual;
    uint32_t start_time = 0;
    bool clicked = false;
    bool shown = false;            // a run or a preview has the window on screen
    bool picture_prepared = false; // the hidden window holds a prepared run's picture
    bool sound_waiting = false;    // a prepared sound starts on the first frame after the picture
    bool held = false;             // the run rings until answered (hold_effects)
    AppContext* context = nullptr;
    // The effect set whose sound the player is playing, so that ending one set (an editor
    // preview) never silences another (an alarm that has just fired).
    const EffectSet* audio_owner = nullptr;
    // The player the current run's sound plays on: the context's shared one, or the prepared one.
    engine::WMAudioPlayer_t* run_player = nullptr;
    // A sound opened and prerolled ahead of its run (prepare_effects), on a player of its own, so
    // that nothing else that opens a file on the shared player can undo it. Torn down after the
    // run that used it, or when that run will not come.
    engine::WMAudioPlayer_t* prepared_player = nullptr; // owned
    std::wstring prepared_media;
    int32_t prepared_start = 0;
    // The prepared player holds the built-in sound, standing in for prepared_media, which would
    // not open.
    bool prepared_builtin_sound = false;
    // The set whose run shows the built-in picture or plays the built-in sound in place of its
    // own, which could not be loaded at its start; for that run only.
    const EffectSet* builtin_owner = nullptr;
    bool builtin_picture = false;
    std::wstring builtin_mask; // the blend mask the built-in picture is shown with
    bool builtin_sound = false;
};

AlarmWindow* create_alarm_window_record(AppContext* context, AlarmWindowSurface* surface);
void destroy_alarm_window_record(AlarmWindow*& window);

// "Alarm: Wake up": what the window is called while it shows the alarm's run (or its preview),
// in its title and to a screen reader. A blank name reads "Alarm".
std::wstring alarm_window_title(const std::wstring& alarm_name);
void name_alarm_window(AlarmWindow* window, const std::wstring& alarm_name);

// Readies a run ahead of its minute: the image decoded, fitted and masked into the bitmap cache,
// the sound opened and prerolled at its start position. A picture or sound that cannot be loaded
// is prepared as the built-in one the run will use instead. Other failures change nothing:
// whatever could not be prepared is done, or fails with its message, when the run starts.
void prepare_effects(AlarmWindow* window, const EffectSet* effects);
// Lets go of a prepared sound that no run is using, and of the picture put on the hidden window.
void release_prepared_effects(AlarmWindow* window);
bool effects_prepared(const AlarmWindow* window, const EffectSet* effects);

// Shows the window with the first frame before any sound work, then starts the sound (at once
// when it was prepared). A picture or sound of the set that cannot be loaded is replaced by the
// built-in one for this run: the start then succeeds and error_text names what failed and what
// stood in for it ("Failed: Unable to load source image. Rang with the built-in picture.").
// Only when the built-in one fails too does the start fail, with the designed message alone (a
// sound that cannot open hides the window again). error_text is empty after a clean start.
bool start_effects(AlarmWindow* window, EffectSet* effects, std::wstring& error_text);
// Turns the run just started into one that rings until answered: the picture stays at full
// alpha after its fade-in and the sound loops, until stop_effects. Call right after start_effects.
void hold_effects(AlarmWindow* window, EffectSet* effects);
// Milliseconds since the run started, on the context's clock.
uint32_t effects_elapsed(const AlarmWindow* window);
bool update_effects(AlarmWindow* window, EffectSet* effects);
void stop_effects(AlarmWindow* window, EffectSet* effects, bool keep_window);
