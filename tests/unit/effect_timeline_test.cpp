#include "presentation/effect_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

VisualEffect visual(int32_t fade_in, int32_t display, int32_t fade_out) {
    VisualEffect effect;
    effect.image = L"image.png";
    effect.fade_in = fade_in;
    effect.display = display;
    effect.fade_out = fade_out;
    return effect;
}

AudioEffect audio(int32_t fade_in, int32_t fade_out, int32_t duration) {
    AudioEffect effect;
    effect.media = L"sound.wav";
    effect.fade_in = fade_in;
    effect.fade_out = fade_out;
    effect.duration = duration;
    return effect;
}

// One tick of a run: the elapsed time, whether the visual part is still active, and the alpha
// the frame of that tick is drawn with (the last phase and progress once the part is over).
struct Tick {
    uint32_t elapsed;
    bool active;
    int alpha;
};

// Runs the ticks in order on one state, as the window does.
void expect_ticks(const VisualEffect& effect, const std::vector<Tick>& ticks) {
    VisualState state;
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(testing::Message() << "elapsed " << tick.elapsed);
        EXPECT_EQ(advance_visual_timeline(effect, tick.elapsed, state), tick.active);
        EXPECT_EQ(frame_alpha(state), tick.alpha);
    }
}

} // namespace

TEST(VisualTimeline, FadesInHoldsAndFadesOutToTheMillisecond) {
    expect_ticks(visual(2, 3, 2), {{0, true, 0},
                                   {1000, true, 127},
                                   {1999, true, 254},
                                   {2000, true, 255},
                                   {2001, true, 255},
                                   {5000, true, 255},
                                   {5001, true, 255},
                                   {6000, true, 128},
                                   {6999, true, 1},
                                   {7000, true, 1}, // the last millisecond keeps the previous frame
                                   {7001, false, 1},
                                   {60000, false, 1}});
}

TEST(VisualTimeline, ReportsThePhaseAndProgressOfEachTick) {
    const VisualEffect effect = visual(2, 3, 2);
    VisualState state;
    ASSERT_TRUE(advance_visual_timeline(effect, 2000, state));
    EXPECT_EQ(state.phase, VisualPhase::FadeIn);
    EXPECT_EQ(state.progress, 1.0f);
    ASSERT_TRUE(advance_visual_timeline(effect, 3000, state));
    EXPECT_EQ(state.phase, VisualPhase::Display);
    EXPECT_EQ(state.progress, 0.0f);
    ASSERT_TRUE(advance_visual_timeline(effect, 5500, state));
    EXPECT_EQ(state.phase, VisualPhase::FadeOut);
    EXPECT_EQ(state.progress, 0.25f);
    // A tick after the end changes nothing.
    EXPECT_FALSE(advance_visual_timeline(effect, 9000, state));
    EXPECT_EQ(state.phase, VisualPhase::FadeOut);
    EXPECT_EQ(state.progress, 0.25f);
}

TEST(VisualTimeline, WithoutFadeInStartsTransparentForOneTickThenShowsFully) {
    expect_ticks(visual(0, 3, 2), {{0, true, 0}, {1, true, 255}, {3000, true, 255}, {4000, true, 128}});
}

TEST(VisualTimeline, WithoutFadeOutStaysFullyVisibleAfterTheEnd) {
    expect_ticks(
        visual(1, 2, 0),
        {{500, true, 127}, {1001, true, 255}, {3000, true, 255}, {3001, false, 255}, {9000, false, 255}});
}

TEST(VisualTimeline, WithAllLengthsZeroEndsOnTheFirstTickAfterTheStart) {
    expect_ticks(visual(0, 0, 0), {{0, true, 0}, {1, false, 0}});
}

TEST(VisualTimeline, ElapsedBeyondTheEndOfTheFirstTickLeavesTheStartingState) {
    // A new state is the record's idle state (full alpha, Display); the first tick may already
    // lie past the end when the timer was late.
    VisualState state;
    EXPECT_FALSE(advance_visual_timeline(visual(1, 1, 1), 3001, state));
    EXPECT_EQ(state.phase, VisualPhase::Display);
    EXPECT_EQ(frame_alpha(state), 255);
}

TEST(FramePosition, CentresTheBitmapTruncatingTowardZero) {
    const struct {
        ScreenSize screen;
        int32_t width, height;
        int32_t x, y;
    } cases[] = {
        {{1920, 1080}, 1001, 601, 459, 239}, {{1920, 1080}, 1920, 1080, 0, 0},
        {{1920, 1080}, 1919, 639, 0, 220},   {{1920, 1080}, 1, 1, 959, 539},
        {{1024, 768}, 1025, 769, 0, 0}, // -0.5 truncates to 0
        {{1024, 768}, 1027, 800, -1, -16},
    };
    for (const auto& c : cases) {
        const FramePosition position = centred_frame_position(c.screen, c.width, c.height);
        EXPECT_EQ(position.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(position.y, c.y) << c.width << "x" << c.height;
    }
}

namespace {

struct Step {
    uint32_t elapsed;
    AudioStep::Kind kind;
    int32_t volume; // checked for SetVolume and StopAndRestore
    bool active;
};

void expect_steps(const AudioEffect& effect, int32_t reference, const std::vector<Step>& steps) {
    for (const Step& expected : steps) {
        SCOPED_TRACE(testing::Message() << "elapsed " << expected.elapsed);
        const AudioStep step = audio_step_at(effect, expected.elapsed, reference);
        EXPECT_EQ(step.kind, expected.kind);
        EXPECT_EQ(step.active, expected.active);
        if (expected.kind != AudioStep::Keep) {
            EXPECT_EQ(step.volume, expected.volume);
        }
    }
}

constexpr auto Keep = AudioStep::Keep;
constexpr auto Set = AudioStep::SetVolume;
constexpr auto Stop = AudioStep::StopAndRestore;

} // namespace

TEST(AudioTimeline, RampsUpOverTheFadeInAndThenLeavesTheVolumeAlone) {
    expect_steps(audio(4, 0, 10), 80,
                 {{0, Set, 0, true},
                  {1000, Set, 20, true},
                  {2000, Set, 40, true},
                  {3999, Set, 80, true}, // 79.98 rounds to 80
                  {4000, Keep, 0, true},
                  {10000, Keep, 0, true},
                  {10001, Stop, 80, false}});
}

TEST(AudioTimeline, RampsDownOverTheLastSecondsOfTheDurationAndStopsAfterIt) {
    expect_steps(audio(0, 4, 10), 80,
                 {{0, Keep, 0, true},
                  {6000, Keep, 0, true},
                  {7000, Set, 60, true},
                  {9000, Set, 20, true},
                  {10000, Set, 0, true},
                  {10001, Stop, 80, false},
                  {20000, Stop, 80, false}});
}

TEST(AudioTimeline, CapsRampStepsAtOneHundredButRestoresTheReferenceItself) {
    expect_steps(
        audio(2, 0, 4), 150,
        {{500, Set, 38, true}, {1000, Set, 75, true}, {1500, Set, 100, true}, {4001, Stop, 150, false}});
}

TEST(AudioTimeline, FadeOutLongerThanTheDurationNeverRuns) {
    expect_steps(audio(0, 20, 10), 80, {{0, Keep, 0, true}, {5000, Keep, 0, true}, {10000, Keep, 0, true}});
}

TEST(AudioTimeline, FadeInHasPriorityWhereTheRampsOverlap) {
    // 6 s up and 6 s down within 10 s: up until 6000, then down from the fade-out's position.
    expect_steps(audio(6, 6, 10), 100,
                 {{3000, Set, 50, true}, {5999, Set, 100, true}, {7000, Set, 50, true}});
}

TEST(AudioTimeline, ZeroDurationEndsOnTheFirstTickAfterTheStart) {
    expect_steps(audio(0, 0, 0), 80, {{0, Keep, 0, true}, {1, Stop, 80, false}});
}

TEST(AudioTimeline, WithoutMediaThereIsNoAudioPart) {
    AudioEffect effect = audio(4, 4, 10);
    effect.media.clear();
    expect_steps(effect, 80, {{0, Keep, 0, false}, {5000, Keep, 0, false}, {20000, Keep, 0, false}});
}

// A run that rings until answered: up to the end of the fade-in it is the fixed-length run tick
// for tick; then the picture stays at full alpha and the sound at its level, long after the
// display, fade-out and duration would have ended them.
TEST(HeldTimeline, FadesInAsDesignedThenHoldsThePictureAndTheSoundWithoutEnd) {
    const struct { int32_t fade_in; } cases[] = {{0}, {2}, {5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade-in " << c.fade_in);
        const VisualEffect picture = visual(c.fade_in, 1, 2);
        // Long enough that the fixed-length run's fade-out does not overlap the fade-in.
        const AudioEffect sound = audio(c.fade_in, 2, c.fade_in + 3);
        VisualState designed, held;
        const uint32_t fade_end = static_cast<uint32_t>(c.fade_in) * 1000u;
        for (uint32_t elapsed = 0; elapsed <= fade_end; elapsed += 250) {
            SCOPED_TRACE(elapsed);
            ASSERT_TRUE(advance_visual_timeline(picture, elapsed, designed));
            ASSERT_TRUE(advance_held_visual_timeline(picture, elapsed, held));
            EXPECT_EQ(frame_alpha(held), frame_alpha(designed));
            if (elapsed == fade_end && c.fade_in > 0)
                continue; // the ramp's end: checked below
            const AudioStep a = audio_step_at(sound, elapsed, 80), b = held_audio_step_at(sound, elapsed, 80);
            EXPECT_EQ(std::tie(b.kind, b.volume, b.active), std::tie(a.kind, a.volume, a.active));
        }
        // After the fade-in, past every designed end, up to the longest ring limit.
        for (uint32_t elapsed :
             {std::max(fade_end, 1u), fade_end + 1, fade_end + 1000, fade_end + 4000, 60u * 60u * 1000u}) {
            SCOPED_TRACE(elapsed);
            EXPECT_TRUE(advance_held_visual_timeline(picture, elapsed, held));
            if (elapsed > fade_end) {
                EXPECT_EQ(held.phase, VisualPhase::Display);
            }
            EXPECT_EQ(frame_alpha(held), 255);
            const AudioStep step = held_audio_step_at(sound, elapsed, 80);
            EXPECT_TRUE(step.active) << "never stopped";
            if (c.fade_in == 0) {
                EXPECT_EQ(step.kind, AudioStep::Keep) << "the level never left the reference one";
            } else {
                EXPECT_EQ(step.kind, AudioStep::SetVolume)
                    << "the full level, whatever the last ramp step was";
                EXPECT_EQ(step.volume, 80) << "never faded out";
            }
        }
    }
}

TEST(HeldTimeline, WithoutAPictureOrASoundThatPartIsNotThere) {
    VisualEffect picture = visual(2, 1, 2);
    picture.image.clear();
    VisualState state;
    EXPECT_FALSE(advance_held_visual_timeline(picture, 5000, state));
    AudioEffect sound = audio(2, 2, 3);
    sound.media.clear();
    EXPECT_FALSE(held_audio_step_at(sound, 5000, 80).active);
}
