// Where a running effect set stands at a given elapsed time. All lengths are whole seconds in the
// alarm records and become unsigned 32-bit milliseconds here; sums and differences wrap as such
// values do, and quotients are 32-bit floats, so a frame or a volume step is the same on every
// machine and can be tested to the millisecond.
#include "presentation/effect_timeline.h"

#include <algorithm>

namespace {

uint32_t milliseconds_of(int32_t seconds) {
    return static_cast<uint32_t>(seconds) * 1000u;
}

float quotient(uint32_t numerator, uint32_t denominator) {
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

int32_t ramp_volume(int32_t reference_volume, float level) {
    const auto volume = static_cast<int32_t>(static_cast<float>(reference_volume) * level + 0.5);
    return std::min(volume, 100);
}

} // namespace

bool advance_visual_timeline(const VisualEffect& effect, uint32_t elapsed, VisualState& state) {
    const uint32_t fi = milliseconds_of(effect.fade_in);
    const uint32_t d = milliseconds_of(effect.display);
    const uint32_t fo = milliseconds_of(effect.fade_out);
    const uint32_t total = fi + d + fo;

    VisualPhase phase = VisualPhase::FadeOut;
    uint32_t base = fi + d;
    if (elapsed <= fi) {
        phase = VisualPhase::FadeIn;
        base = 0;
    } else if (elapsed <= fi + d) {
        phase = VisualPhase::Display;
        base = fi;
    }

    if (elapsed > total)
        return false;

    switch (phase) {
    case VisualPhase::FadeIn:
        state.phase = VisualPhase::FadeIn;
        state.progress = fi == 0 ? 0.0f : quotient(elapsed - base, fi);
        return true;
    case VisualPhase::Display:
        state.phase = VisualPhase::Display;
        state.progress = 0;
        return true;
    case VisualPhase::FadeOut:
        // The last millisecond of the fade (and every tick of a zero-length one) keeps the frame
        // drawn before it.
        if (elapsed - base >= fo)
            return true;
        state.phase = VisualPhase::FadeOut;
        state.progress = quotient(elapsed - base, fo);
        return true;
    }
    return false;
}

bool advance_held_visual_timeline(const VisualEffect& effect, uint32_t elapsed, VisualState& state) {
    if (effect.image.empty())
        return false;
    const uint32_t fi = milliseconds_of(effect.fade_in);
    // The fade-in exactly as in a fixed-length run, its first tick included.
    if (elapsed <= fi) {
        state.phase = VisualPhase::FadeIn;
        state.progress = fi == 0 ? 0.0f : quotient(elapsed, fi);
        return true;
    }
    state.phase = VisualPhase::Display;
    state.progress = 0;
    return true;
}

uint8_t frame_alpha(const VisualState& state) {
    switch (state.phase) {
    case VisualPhase::FadeIn:
        return static_cast<uint8_t>(static_cast<int32_t>(state.progress * 255.0) & 0xFF);
    case VisualPhase::FadeOut:
        return static_cast<uint8_t>((255 - static_cast<int32_t>(state.progress * 255.0)) & 0xFF);
    case VisualPhase::Display:
        break;
    }
    return 255;
}

FramePosition centred_frame_position(ScreenSize screen, int32_t width, int32_t height) {
    FramePosition position;
    position.x = static_cast<int32_t>((screen.width - width) * 0.5);
    position.y = static_cast<int32_t>((screen.height - height) * 0.5);
    return position;
}

AudioStep audio_step_at(const AudioEffect& effect, uint32_t elapsed, int32_t reference_volume) {
    AudioStep step;
    if (effect.media.empty())
        return step;

    const uint32_t fi = milliseconds_of(effect.fade_in);
    const uint32_t fo = milliseconds_of(effect.fade_out);
    const uint32_t dur = milliseconds_of(effect.duration);

    if (elapsed > dur) {
        // The end restores the reference level itself, uncapped: it is the player's own value.
        step.kind = AudioStep::StopAndRestore;
        step.volume = reference_volume;
        return step;
    }

    step.active = true;
    if (fi > 0 && elapsed < fi) {
        const float f = std::clamp(quotient(elapsed, fi), 0.0f, 1.0f);
        step.kind = AudioStep::SetVolume;
        step.volume = ramp_volume(reference_volume, f);
        return step;
    }
    // A fade-out longer than the duration wraps the start of the ramp past every elapsed
    // value, so no fade-out step runs then.
    if (fo > 0 && elapsed > dur - fo) {
        const float f = std::clamp(quotient(elapsed - (dur - fo), fo), 0.0f, 1.0f);
        step.kind = AudioStep::SetVolume;
        step.volume = ramp_volume(reference_volume, 1.0f - f);
        return step;
    }
    return step;
}

AudioStep held_audio_step_at(const AudioEffect& effect, uint32_t elapsed, int32_t reference_volume) {
    AudioStep step;
    if (effect.media.empty())
        return step;
    step.active = true;
    const uint32_t fi = milliseconds_of(effect.fade_in);
    // The ramp of a fixed-length run. After it the full level is asked for on every tick: a ramp
    // whose last tick came early (a stalled program, a suspend) would otherwise leave the sound a
    // step below for the whole run. The window applies only a change.
    if (fi > 0) {
        step.kind = AudioStep::SetVolume;
        step.volume = ramp_volume(reference_volume, std::clamp(quotient(elapsed, fi), 0.0f, 1.0f));
    }
    return step;
}
