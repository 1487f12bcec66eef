// The arithmetic of a running effect set at a given elapsed time: visual phase and alpha, the
// image's place on screen, and the audio volume ramps. Pure, so it is tested to the millisecond.
#pragma once

#include <cstdint>

#include "model/alarm.h"
#include "model/settings_file.h"

enum class VisualPhase { FadeIn, Display, FadeOut };

struct VisualState {
    VisualPhase phase = VisualPhase::Display;
    float progress = 0; // 0..1 within the phase; 0 in Display
};

// Advances the phase and progress for the elapsed milliseconds; false once the visual part is
// over (phase and progress then keep their last values).
bool advance_visual_timeline(const VisualEffect& effect, uint32_t elapsed, VisualState& state);
// The same for a run that rings until answered: the fade-in as designed, then the picture held
// (Display, full alpha) for as long as the run lasts; the display and fade-out lengths do not
// apply. True while the effect has a picture at all.
bool advance_held_visual_timeline(const VisualEffect& effect, uint32_t elapsed, VisualState& state);
// The constant alpha of the whole frame.
uint8_t frame_alpha(const VisualState& state);

struct FramePosition {
    int32_t x = 0, y = 0;
};
FramePosition centred_frame_position(ScreenSize screen, int32_t width, int32_t height);

// What the audio part does to the player on one tick.
struct AudioStep {
    enum Kind { Keep, SetVolume, StopAndRestore } kind = Keep;
    int32_t volume = 0; // for SetVolume
    bool active = false;
};
AudioStep audio_step_at(const AudioEffect& effect, uint32_t elapsed, int32_t reference_volume);
// The audio part of a run that rings until answered: the fade-in ramp as designed, then the
// full level (asked for on every tick after a fade-in) while the sound loops; the duration and
// fade-out do not apply, so it never stops.
AudioStep held_audio_step_at(const AudioEffect& effect, uint32_t elapsed, int32_t reference_volume);
