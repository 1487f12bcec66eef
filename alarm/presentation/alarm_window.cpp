// Runs one effect set on the alarm window: the image fades in, holds and fades out, centred on
// the screen, while the sound plays with its volume ramps. Both parts advance from one elapsed
// time taken from the context's millisecond clock; the arithmetic is effect_timeline's, and
// this file only applies it to the player and to the window surface.
//
// The player is shared. An alarm may fire while the editor previews another effect set, and the
// editor then ends its preview; that must not silence the alarm. So the set that last started
// sound owns the player, and only the owner (or anyone, when nobody owns it) may change or stop
// the player.
//
// A run that rings until answered (hold_effects) takes the held timeline instead: the same
// fade-in, then the picture at full alpha and the sound looping inside the player, with no end of
// its own. Its frames are the run's ordinary frames; the loop itself costs the program nothing.
#include "presentation/alarm_window.h"

#include "context/app_context.h"
#include "model/builtin_media.h"
#include "presentation/bitmap_cache.h"

#include "engine/ui_text.h"
#include "vemo_system/audio.h"

namespace {

// A run's error text stays English, as the history file keeps it; the list and the history
// translate it where they show it.
const wchar_t* const kImageFailure = tr_noop(L"Failed: Unable to load source image.");
const wchar_t* const kAudioFailure = tr_noop(L"Failed: Unable to load audio file.");

// What a run that rang with a built-in picture or sound records: the designed failure first.
std::wstring builtin_run_text(bool picture, bool sound) {
    if (picture && sound)
        return tr_noop(L"Failed: Unable to load source image. Failed: Unable to load audio file. Rang with "
                       "the built-in picture and sound.");
    if (picture)
        return tr_noop(L"Failed: Unable to load source image. Rang with the built-in picture.");
    if (sound)
        return tr_noop(L"Failed: Unable to load audio file. Rang with the built-in alarm sound.");
    return {};
}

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

const DisplayBitmap* look_up_builtin_bitmap(AlarmWindow* window, const std::wstring& mask) {
    VisualEffect builtin;
    builtin.image = BUILTIN_PICTURE_PATH;
    builtin.mask = mask;
    return look_up_bitmap(window, builtin);
}

// The built-in picture with the set's own mask, or with none when the mask is what failed.
const DisplayBitmap* look_up_builtin_bitmap(AlarmWindow* window, const VisualEffect& visual,
                                            std::wstring& mask_used) {
    for (const std::wstring& mask : {visual.mask, std::wstring()}) {
        if (const DisplayBitmap* bitmap = look_up_builtin_bitmap(window, mask)) {
            mask_used = mask;
            return bitmap;
        }
    }
    return nullptr;
}

// The picture a set shows in its run: its own, or the built-in one standing in for it.
const DisplayBitmap* run_bitmap(AlarmWindow* window, const EffectSet* effects) {
    if (window->builtin_owner == effects && window->builtin_picture)
        return look_up_builtin_bitmap(window, window->builtin_mask);
    return look_up_bitmap(window, *effects->visual);
}

void forget_builtin(AlarmWindow* window) {
    window->builtin_owner = nullptr;
    window->builtin_picture = false;
    window->builtin_mask.clear();
    window->builtin_sound = false;
}

bool prepared_player_in_use(const AlarmWindow* window) {
    return window->prepared_player != nullptr && window->audio_owner != nullptr &&
           window->run_player == window->prepared_player;
}

bool sound_prepared_for(const AlarmWindow* window, const AudioEffect& audio) {
    return window->prepared_player != nullptr && window->prepared_media == audio.media &&
           window->prepared_start == audio.start;
}

// Lets go of the prepared player unless a run plays on it.
void release_prepared_sound(AlarmWindow* window) {
    if (window->prepared_player == nullptr || prepared_player_in_use(window))
        return;
    if (window->run_player == window->prepared_player)
        window->run_player = nullptr;
    engine::WMAudioPlayer::release(window->prepared_player);
    window->prepared_media.clear();
    window->prepared_start = 0;
    window->prepared_builtin_sound = false;
}

// The player a set's sound would play on: the prepared one when it holds this very sound and no
// other run plays on it, else the shared one, which then still has to open the file.
engine::WMAudioPlayer_t* player_for(const AlarmWindow* window, const AudioEffect& audio, bool& ready) {
    ready = sound_prepared_for(window, audio) && !prepared_player_in_use(window);
    return ready ? window->prepared_player : shared_audio_player(window->context);
}

bool start_audio(AlarmWindow* window, EffectSet* effects) {
    if (!has_media(effects))
        return true;
    const AudioEffect& audio = *effects->audio;
    bool ready = false;
    engine::WMAudioPlayer_t* player = player_for(window, audio, ready);
    // The set that starts sound takes the output over: whatever played before falls silent.
    if (window->audio_owner != nullptr && window->run_player != nullptr && window->run_player != player)
        engine::WMAudioPlayer::stop(window->run_player);
    if (ready && window->prepared_builtin_sound) {
        window->builtin_owner = effects;
        window->builtin_sound = true;
    }
    if (!ready) {
        if (engine::WMAudioPlayer::set_current_file(player, audio.media)) {
            engine::WMAudioPlayer::set_position_seconds(player, audio.start);
        } else if (engine::WMAudioPlayer::set_current_file(player, BUILTIN_SOUND_PATH)) {
            // From its beginning: the set's start position belongs to its own file.
            window->builtin_owner = effects;
            window->builtin_sound = true;
        } else {
            return false;
        }
    }
    window->audio_owner = effects;
    window->run_player = player;
    // Without a fade-in the level is already the reference one: every end restores it.
    if (audio.fade_in > 0)
        engine::WMAudioPlayer::set_volume(player, 0);
    // A prerolled sound would start at once, ahead of the compositor showing the picture; it
    // follows on the first frame instead, a few milliseconds later.
    window->sound_waiting = ready;
    if (!ready)
        engine::WMAudioPlayer::play(player);
    return true;
}

engine::WMAudioPlayer_t* current_player(const AlarmWindow* window) {
    return window->run_player != nullptr ? window->run_player : window->context->audio_player;
}

void stop_audio(AlarmWindow* window, const EffectSet* effects) {
    if (window->audio_owner != nullptr && window->audio_owner != effects)
        return; // another set has taken the player over
    engine::WMAudioPlayer_t* player = current_player(window);
    engine::WMAudioPlayer::set_looping(player, false); // the player serves previews next
    engine::WMAudioPlayer::stop(player);
    engine::WMAudioPlayer::set_volume(player, engine::WMAudioPlayer::get_reference_volume(player));
    window->audio_owner = nullptr;
    window->run_player = nullptr;
    window->sound_waiting = false;
    // A prepared pipeline serves one run; the next preparation builds its own.
    if (player == window->prepared_player)
        release_prepared_sound(window);
}

bool update_visual(AlarmWindow* window, const EffectSet* effects, uint32_t elapsed) {
    window->current_bitmap = nullptr;
    if (!has_image(effects))
        return false;
    // Looked up on every tick: the cache may have dropped the entry since the last one.
    window->current_bitmap = run_bitmap(window, effects);
    if (window->current_bitmap == nullptr)
        return false;
    if (window->held)
        return advance_held_visual_timeline(*effects->visual, elapsed, window->visual);
    return advance_visual_timeline(*effects->visual, elapsed, window->visual);
}

bool update_audio(AlarmWindow* window, const EffectSet* effects, uint32_t elapsed) {
    if (!has_media(effects))
        return false;
    engine::WMAudioPlayer_t* player = current_player(window);
    const int32_t reference = engine::WMAudioPlayer::get_reference_volume(player);
    const AudioStep step = window->held ? held_audio_step_at(*effects->audio, elapsed, reference)
                                        : audio_step_at(*effects->audio, elapsed, reference);
    if (window->audio_owner != effects)
        return step.active; // runs its course silently; the player is someone else's now
    if (window->sound_waiting) {
        window->sound_waiting = false;
        engine::WMAudioPlayer::play(player);
    }
    switch (step.kind) {
    case AudioStep::SetVolume:
        // A held run asks for its full level on every tick; only a change reaches the player.
        if (!window->held || engine::WMAudioPlayer::get_volume(player) != step.volume)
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
    window->audio_owner = nullptr;
    release_prepared_effects(window);
    delete window->surface;
    delete window;
    window = nullptr;
}

void prepare_effects(AlarmWindow* window, const EffectSet* effects) {
    if (window == nullptr || effects == nullptr)
        return;
    AppContext* context = window->context;
    // A picture that cannot be had now is not remembered as missing: the start tries again.
    const DisplayBitmap* bitmap = has_image(effects) ? look_up_bitmap(window, *effects->visual) : nullptr;
    if (has_image(effects) && bitmap == nullptr) {
        evict_image(context->bitmap_cache, effects->visual->image);
        // The run will show the built-in picture instead, unless the file is back by then.
        std::wstring mask;
        bitmap = look_up_builtin_bitmap(window, *effects->visual, mask);
    }
    // The hidden window takes the picture now, so the start has no upload left, only the show.
    // It stays unmapped until then: a mapped window, however transparent, would lie over the
    // desktop for the seconds of lead, and on a screen without a compositor it would show the
    // picture early.
    if (bitmap != nullptr && !window->shown) {
        const FramePosition position =
            centred_frame_position(context->platform.screen_size(), bitmap->width, bitmap->height);
        window->surface->present(bitmap, position.x, position.y, 0);
        window->picture_prepared = true;
    }
    if (!has_media(effects) || sound_prepared_for(window, *effects->audio) || prepared_player_in_use(window))
        return;
    release_prepared_sound(window); // an edited sound is prepared afresh
    engine::WMAudioPlayer_t* player = engine::WMAudioPlayer::create();
    if (player == nullptr)
        return;
    const AudioEffect& audio = *effects->audio;
    bool builtin = false;
    if (!engine::WMAudioPlayer::set_current_file(player, audio.media)) {
        // The run will play the built-in sound instead: prepared under the set's own file name.
        builtin = engine::WMAudioPlayer::set_current_file(player, BUILTIN_SOUND_PATH);
        if (!builtin) {
            engine::WMAudioPlayer::release(player);
            return;
        }
    }
    if (!engine::WMAudioPlayer::set_position_seconds(player, builtin ? 0 : audio.start)) {
        engine::WMAudioPlayer::release(player);
        return;
    }
    window->prepared_player = player;
    window->prepared_media = audio.media;
    window->prepared_start = audio.start;
    window->prepared_builtin_sound = builtin;
}

void release_prepared_effects(AlarmWindow* window) {
    if (window == nullptr)
        return;
    if (window->picture_prepared && !window->shown)
        window->surface->clear();
    window->picture_prepared = false;
    release_prepared_sound(window);
}

bool effects_prepared(const AlarmWindow* window, const EffectSet* effects) {
    if (window == nullptr || effects == nullptr)
        return false;
    return !has_media(effects) || sound_prepared_for(window, *effects->audio);
}

std::wstring alarm_window_title(const std::wstring& alarm_name) {
    if (alarm_name.find_first_not_of(L" \t") == std::wstring::npos)
        return tr(L"Alarm");
    // TRANSLATORS: the title of the window that shows a ringing alarm's picture; %s is the
    // alarm's name.
    return fill_placeholders(tr(L"Alarm: %s"), {alarm_name});
}

void name_alarm_window(AlarmWindow* window, const std::wstring& alarm_name) {
    if (window != nullptr && window->surface != nullptr)
        window->surface->set_title(alarm_window_title(alarm_name));
}

bool start_effects(AlarmWindow* window, EffectSet* effects, std::wstring& error_text) {
    if (window == nullptr || effects == nullptr)
        return false;
    error_text.clear();
    forget_builtin(window);
    // The bitmap itself is not kept: every tick looks it up again.
    if (has_image(effects) && look_up_bitmap(window, *effects->visual) == nullptr) {
        if (look_up_builtin_bitmap(window, *effects->visual, window->builtin_mask) == nullptr) {
            error_text = kImageFailure;
            return false;
        }
        window->builtin_owner = effects;
        window->builtin_picture = true;
    }
    // The picture first: its first frame goes out before any sound work can hold the program up.
    // Presenting it replaces whatever the window held, so only a run without one clears it.
    window->clicked = false;
    window->visual = VisualState{};
    if (update_visual(window, effects, 0))
        render_frame(window);
    else
        window->surface->clear();
    window->surface->show_on_top();
    window->shown = true;
    window->picture_prepared = false;
    window->surface->flush();
    if (!start_audio(window, effects)) {
        window->shown = false;
        window->surface->clear();
        window->surface->hide();
        window->visual = VisualState{};
        window->current_bitmap = nullptr;
        forget_builtin(window);
        error_text = kAudioFailure;
        return false;
    }
    // Both parts count from here, when the sound has started too.
    window->start_time = window->context->platform.milliseconds();
    effects->running = true;
    error_text = builtin_run_text(window->builtin_picture, window->builtin_sound);
    return true;
}

void hold_effects(AlarmWindow* window, EffectSet* effects) {
    if (window == nullptr || effects == nullptr || !effects->running)
        return;
    window->held = true;
    if (window->audio_owner == effects && window->run_player != nullptr)
        engine::WMAudioPlayer::set_looping(window->run_player, true);
}

uint32_t effects_elapsed(const AlarmWindow* window) {
    return window == nullptr ? 0 : window->context->platform.milliseconds() - window->start_time;
}

bool update_effects(AlarmWindow* window, EffectSet* effects) {
    if (window == nullptr || effects == nullptr || !effects->running)
        return false;
    const uint32_t elapsed = window->context->platform.milliseconds() - window->start_time;
    // Both parts advance on every tick, in this order, whatever the other reports.
    const bool visual_active = update_visual(window, effects, elapsed);
    const bool audio_active = update_audio(window, effects, elapsed);
    // A held run lasts until it is answered, even when neither part can be shown (the picture
    // went from the cache and its file with it): the notification and the tray still end it.
    if (!visual_active && !audio_active && !window->held)
        return false;
    render_frame(window);
    return true;
}

void stop_effects(AlarmWindow* window, EffectSet* effects, bool keep_window) {
    if (window == nullptr || effects == nullptr)
        return;
    stop_audio(window, effects);
    if (window->builtin_owner == effects)
        forget_builtin(window);
    window->held = false;
    if (!keep_window) {
        window->clicked = false;
        window->shown = false;
        window->picture_prepared = false;
        window->surface->clear();
        window->surface->hide();
        window->visual = VisualState{};
        window->current_bitmap = nullptr;
    }
    effects->running = false;
}
