// Runs one effect set on the alarm window: the image fades in, holds and fades out, centred on
// the screen, while the sound plays with its volume ramps. Both parts advance from one elapsed
// time taken from the context's millisecond clock; the arithmetic is effect_timeline's, and
// this file only applies it to the player and to the window surface.
//
// The player is shared. An alarm may fire while the editor previews another effect set, and the
// editor then ends its preview; that must not silence the alarm. So the set that last started
// sound owns the player, and only the owner (or anyone, when nobody owns it) may change or stop
// the player.
#include "presentation/alarm_window.h"

#include "context/app_context.h"
#include "presentation/bitmap_cache.h"

#include "vemo_system/audio.h"

namespace {

const wchar_t* const kImageFailure = L"Failed: Unable to load source image.";
const wchar_t* const kAudioFailure = L"Failed: Unable to load audio file.";

bool has_image(const EffectSet* effects) {
    return effects->visual != nullptr && !effects->visual->image.empty();
}

bool has_media(const EffectSet* effects) {
    return effects->audio != nullptr && !effects->audio->media.empty();
}

const DisplayBitmap* look_up_bitmap(AlarmWindow* window, const VisualEffect& visual) {
    AppContext* context = window->context;
    return get_bitmap(context->file_system, visual.mask, context->bitmap_cache, context->masks, visual.image);
}

bool start_audio(AlarmWindow* window, EffectSet* effects) {
    if (!has_media(effects))
        return true;
    const AudioEffect& audio = *effects->audio;
    engine::WMAudioPlayer_t* player = window->context->audio_player;
    if (!engine::WMAudioPlayer::set_current_file(player, audio.media))
        return false;
    window->audio_owner = effects;
    engine::WMAudioPlayer::set_position_seconds(player, audio.start);
    // Without a fade-in the level is already the reference one: every end restores it.
    if (audio.fade_in > 0)
        engine::WMAudioPlayer::set_volume(player, 0);
    engine::WMAudioPlayer::play(player);
    return true;
}

void stop_audio(AlarmWindow* window, const EffectSet* effects) {
    if (window->audio_owner != nullptr && window->audio_owner != effects)
        return; // another set has taken the player over
    engine::WMAudioPlayer_t* player = window->context->audio_player;
    engine::WMAudioPlayer::stop(player);
    engine::WMAudioPlayer::set_volume(player, engine::WMAudioPlayer::get_reference_volume(player));
    window->audio_owner = nullptr;
}

bool update_visual(AlarmWindow* window, const EffectSet* effects, uint32_t elapsed) {
    window->current_bitmap = nullptr;
    if (!has_image(effects))
        return false;
    // Looked up on every tick: the cache may have dropped the entry since the last one.
    window->current_bitmap = look_up_bitmap(window, *effects->visual);
    if (window->current_bitmap == nullptr)
        return false;
    return advance_visual_timeline(*effects->visual, elapsed, window->visual);
}

bool update_audio(AlarmWindow* window, const EffectSet* effects, uint32_t elapsed) {
    if (!has_media(effects))
        return false;
    engine::WMAudioPlayer_t* player = window->context->audio_player;
    const AudioStep step =
        audio_step_at(*effects->audio, elapsed, engine::WMAudioPlayer::get_reference_volume(player));
    if (window->audio_owner != effects)
        return step.active; // runs its course silently; the player is someone else's now
    switch (step.kind) {
    case AudioStep::SetVolume:
        engine::WMAudioPlayer::set_volume(player, step.volume);
        break;
    case AudioStep::StopAndRestore:
        engine::WMAudioPlayer::stop(player);
        engine::WMAudioPlayer::set_volume(player, step.volume);
        break;
    case AudioStep::Keep:
        break;
    }
    return step.active;
}

void render_frame(AlarmWindow* window) {
    const DisplayBitmap* bitmap = window->current_bitmap;
    if (bitmap == nullptr)
        return;
    const FramePosition position =
        centred_frame_position(window->context->platform.screen_size(), bitmap->width, bitmap->height);
    window->surface->present(bitmap, position.x, position.y, frame_alpha(window->visual));
}

} // namespace

AlarmWindow* create_alarm_window_record(AppContext* context, AlarmWindowSurface* surface) {
    if (context == nullptr || surface == nullptr)
        return nullptr;
    auto* window = new AlarmWindow;
    window->context = context;
    window->surface = surface;
    return window;
}

void destroy_alarm_window_record(AlarmWindow*& window) {
    if (window == nullptr)
        return;
    // The current bitmap belongs to the bitmap cache.
    delete window->surface;
    delete window;
    window = nullptr;
}

bool start_effects(AlarmWindow* window, EffectSet* effects, std::wstring& error_text) {
    if (window == nullptr || effects == nullptr)
        return false;
    // The bitmap itself is not kept: every tick looks it up again.
    if (has_image(effects) && look_up_bitmap(window, *effects->visual) == nullptr) {
        error_text = kImageFailure;
        return false;
    }
    if (!start_audio(window, effects)) {
        error_text = kAudioFailure;
        return false;
    }
    window->surface->clear();
    window->clicked = false;
    window->start_time = window->context->platform.milliseconds();
    window->surface->show_on_top();
    effects->running = true;
    return true;
}

bool update_effects(AlarmWindow* window, EffectSet* effects) {
    if (window == nullptr || effects == nullptr || !effects->running)
        return false;
    const uint32_t elapsed = window->context->platform.milliseconds() - window->start_time;
    // Both parts advance on every tick, in this order, whatever the other reports.
    const bool visual_active = update_visual(window, effects, elapsed);
    const bool audio_active = update_audio(window, effects, elapsed);
    if (!visual_active && !audio_active)
        return false;
    render_frame(window);
    return true;
}

void stop_effects(AlarmWindow* window, EffectSet* effects, bool keep_window) {
    if (window == nullptr || effects == nullptr)
        return;
    stop_audio(window, effects);
    if (!keep_window) {
        window->clicked = false;
        window->surface->clear();
        window->surface->hide();
        window->visual = VisualState{};
        window->current_bitmap = nullptr;
    }
    effects->running = false;
}
