// The alarm window's effect runs over real images (made with ImageMagick) decoded into the real
// bitmap cache and real sound files (made with sox) opened by the real player, with the window
// system replaced by a surface that records what it is asked to do and a clock the test holds.
#include "presentation/alarm_window.h"

#include "model/builtin_media.h"
#include "presentation/bitmap_cache.h"

#include "alarm_fixture.h"
#include "host_command.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One recorded surface call. Bitmap, position and alpha are filled only for Present; alpha
// otherwise stays at -1, which no real alpha can equal.
struct SurfaceCall {
    enum Kind { ShowOnTop, Hide, Clear, Present } kind;
    const DisplayBitmap* bitmap = nullptr;
    int32_t x = 0, y = 0;
    int alpha = -1;
};

// Appends every call to a vector owned by the Presentation, holding only a reference to it, so
// that vector must outlive the surface.
class RecordingSurface : public AlarmWindowSurface {
  public:
    explicit RecordingSurface(std::vector<SurfaceCall>& calls) : calls_(calls) {}
    void show_on_top() override { calls_.push_back({SurfaceCall::ShowOnTop}); }
    void hide() override { calls_.push_back({SurfaceCall::Hide}); }
    void clear() override { calls_.push_back({SurfaceCall::Clear}); }
    void present(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) override {
        calls_.push_back({SurfaceCall::Present, bitmap, x, y, alpha});
    }

  private:
    std::vector<SurfaceCall>& calls_;
};

std::vector<SurfaceCall::Kind> kinds(const std::vector<SurfaceCall>& calls) {
    std::vector<SurfaceCall::Kind> result;
    for (const SurfaceCall& call : calls)
        result.push_back(call.kind);
    return result;
}

// Discards the command's output and reports success only when the exit status is 0.
bool run(const std::string& command) {
    return run_host_command(command + " >/dev/null 2>&1") == 0;
}

// A context with masks, cache and player, the alarm window over a recording surface, and the
// files an effect set needs: a 1001 x 601 solid image, a mask list with one half-transparent
// mask "Half", and sound files of a few seconds.
class Presentation {
  public:
    TestContext test;
    std::vector<SurfaceCall> calls;
    // Made in the constructor and also stored in the context; the destructor frees it through the
    // context's pointer.
    AlarmWindow* window = nullptr;
    std::wstring image, tone, other_tone;

    // The conversions and sound syntheses use EXPECT, so a missing tool marks the test failed but
    // construction goes on. The mask list is written with half.png's absolute path, and
    // add_presentation reads it into the context before the window is made.
    Presentation() {
        const std::filesystem::path dir = test.dir.path();
        EXPECT_TRUE(run("convert -size 1001x601 xc:'#C82878' '" + host_path(dir / "image.png") + "'"));
        EXPECT_TRUE(
            run("convert -size 8x8 xc:'rgba(255,255,255,0.5)' PNG32:'" + host_path(dir / "half.png") + "'"));
        write_text_file(dir / "masks.xml", "<config><masks><mask name=\"Half\" file=\"" +
                                               (dir / "half.png").string() + "\"/></masks></config>");
        EXPECT_TRUE(
            run("sox -q -n -r 44100 -c 1 '" + host_path(dir / "tone.wav") + "' synth 20 sine 440 vol 0.1"));
        EXPECT_TRUE(
            run("sox -q -n -r 44100 -c 1 '" + host_path(dir / "other.wav") + "' synth 20 sine 660 vol 0.1"));
        EXPECT_TRUE(test.add_presentation((dir / "masks.xml").wstring()));
        image = (dir / "image.png").wstring();
        tone = (dir / "tone.wav").wstring();
        other_tone = (dir / "other.wav").wstring();
        // The surface records into calls, which the tests clear and read between steps.
        window = create_alarm_window_record(test.context, new RecordingSurface(calls));
        test.context->alarm_window = window;
    }
    ~Presentation() { destroy_alarm_window_record(test.context->alarm_window); }

    engine::WMAudioPlayer_t* player() const { return test.context->audio_player; }

    // Asks the bitmap cache for the image under the named mask. Getting the same pointer as a
    // Present call shows that the window drew that cached variant.
    const DisplayBitmap* cached(const std::wstring& mask) {
        return get_bitmap(test.context->file_system, mask, test.context->bitmap_cache, test.context->masks,
                          image);
    }

    // Advances the held clock to the elapsed time of a run started at start_ms, then ticks.
    bool tick_at(uint32_t start_ms, uint32_t elapsed, EffectSet& effects) {
        // Unsigned arithmetic wraps modulo 2^32, so a start near the top gives a small clock
        // value, and only the difference from the start is meaningful.
        test.clock_ms = start_ms + elapsed;
        return update_effects(window, &effects);
    }
};

// Allocates both parts. The audio part keeps its defaults, with no media, until a test sets it;
// Effects frees both.
EffectSet make_effects(const std::wstring& image, const std::wstring& mask, int32_t fade_in, int32_t display,
                       int32_t fade_out) {
    EffectSet effects;
    effects.visual = new VisualEffect;
    effects.audio = new AudioEffect;
    effects.visual->image = image;
    effects.visual->mask = mask;
    effects.visual->fade_in = fade_in;
    effects.visual->display = display;
    effects.visual->fade_out = fade_out;
    return effects;
}

// Owns the records of an EffectSet made for a test.
struct Effects {
    EffectSet set;
    explicit Effects(EffectSet effects) : set(effects) {}
    ~Effects() {
        delete set.visual;
        delete set.audio;
    }
    // Copying is disabled, so each part is deleted exactly once.
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;
    AudioEffect& audio() { return *set.audio; }
};

} // namespace

// Fade in 2 s, display 3 s, fade out 2 s. Alpha climbs from 0 to 255 over the first 2000 ms, holds
// until 5000, and falls to 0 by 7000; the set then ends, because there is no sound.
TEST(AlarmWindow, PresentsTheSameCachedBitmapCentredWithEachTicksAlpha) {
    Presentation p;
    Effects effects(make_effects(p.image, L"", 2, 3, 2));
    // Started just before the 32-bit clock wraps: only differences count.
    const uint32_t start = 0xFFFFFFFFu - 1500u;
    p.test.clock_ms = start;
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(effects.set.running);
    // The first frame is on the window (replacing whatever it held) before it shows, so the
    // picture needs no further tick.
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present, SurfaceCall::ShowOnTop}));

    // The same pointer appears in every Present below, so each tick reuses the cached bitmap
    // rather than decoding again.
    const DisplayBitmap* bitmap = p.cached(L"");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 1001);
    EXPECT_EQ(bitmap->pixels[0], 0xFFC82878u); // opaque without a mask

    const struct {
        uint32_t elapsed;
        int alpha;
    } frames[] = {{0, 0}, {1000, 127}, {2000, 255}, {5000, 255}, {6000, 128}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.elapsed);
        p.calls.clear();
        ASSERT_TRUE(p.tick_at(start, frame.elapsed, effects.set));
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(p.calls[0].kind, SurfaceCall::Present);
        EXPECT_EQ(p.calls[0].bitmap, bitmap);
        // Centred with integer halving: (1920 - 1001) / 2 = 459, and the height is halved the same
        // way to 239.
        EXPECT_EQ(p.calls[0].x, 459);
        EXPECT_EQ(p.calls[0].y, 239);
        EXPECT_EQ(p.calls[0].alpha, frame.alpha);
    }
    // Without sound the set ends with its visual part; nothing is drawn then.
    p.calls.clear();
    // 7001 ms is just past the 7000 ms of the three visual phases together.
    EXPECT_FALSE(p.tick_at(start, 7001, effects.set));
    EXPECT_TRUE(p.calls.empty());
}

// The "Half" mask gives a cached bitmap separate from the unmasked one, and its pixels are about
// half transparent.
TEST(AlarmWindow, ShowsTheMaskVariantOfTheImage) {
    Presentation p;
    Effects effects(make_effects(p.image, L"Half", 0, 5, 0));
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    p.calls.clear();
    ASSERT_TRUE(p.tick_at(1000, 1000, effects.set));
    ASSERT_EQ(p.calls.size(), 1u);
    const DisplayBitmap* shown = p.calls[0].bitmap;
    EXPECT_EQ(shown, p.cached(L"Half"));
    EXPECT_NE(shown, p.cached(L""));
    // Row 300, column 500 is inside the image. The top byte is alpha, as the opaque 0xFFC82878
    // pixel in the first test shows.
    const uint32_t alpha = shown->pixels[500 + 300 * shown->width] >> 24;
    EXPECT_GE(alpha, 127u);
    EXPECT_LE(alpha, 128u);
}

// Every way of failing to get the picture gives the same error text. Nothing is drawn, the sound
// set on the effect never starts, and the set is left not running. An existing mask named in the
// wrong case fails too, so mask names are matched with case.
TEST(AlarmWindow, FailsToStartWhenTheImageOrMaskCannotBeHadAndShowsNothing) {
    Presentation p;
    const struct {
        const char* what;
        std::wstring image, mask;
    } cases[] = {
        {"missing image", (p.test.dir / "missing.png").wstring(), L""},
        {"not an image", p.tone, L""},
        {"unknown mask", p.image, L"Nothing Like It"},
        {"mask name differing in case", p.image, L"half"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Effects effects(make_effects(c.image, c.mask, 1, 1, 1));
        effects.audio().media = p.tone; // never reached
        std::wstring error;
        EXPECT_FALSE(start_effects(p.window, &effects.set, error));
        EXPECT_EQ(error, L"Failed: Unable to load source image.");
        EXPECT_FALSE(effects.set.running);
        EXPECT_TRUE(p.calls.empty());
        EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
        // A set that never started reports no further run when ticked.
        EXPECT_FALSE(update_effects(p.window, &effects.set));
    }
}

// Two ways the sound can fail: a file whose content is not audio, and a file that is not there.
TEST(AlarmWindow, FailsToStartWhenTheSoundCannotBeOpenedAndHidesThePictureAgain) {
    Presentation p;
    write_text_file(p.test.dir / "noise.wav", "not a sound at all");
    for (const std::wstring& media :
         {(p.test.dir / "noise.wav").wstring(), (p.test.dir / "absent.wav").wstring()}) {
        Effects effects(make_effects(p.image, L"", 1, 1, 1));
        effects.audio().media = media;
        effects.audio().duration = 5;
        std::wstring error;
        EXPECT_FALSE(start_effects(p.window, &effects.set, error));
        EXPECT_EQ(error, L"Failed: Unable to load audio file.");
        EXPECT_FALSE(effects.set.running);
        // The picture went out first; the failed sound takes it away again.
        ASSERT_GE(p.calls.size(), 2u);
        EXPECT_EQ(p.calls[p.calls.size() - 2].kind, SurfaceCall::Clear);
        EXPECT_EQ(p.calls.back().kind, SurfaceCall::Hide);
        p.calls.clear();
        // After the failure no set owns the player, so a later stop from any set can stop it.
        EXPECT_EQ(p.window->audio_owner, nullptr);
    }
}

// An empty image: the window is cleared and shown, but nothing is presented. The run lasts for the
// sound's 3 s duration, still running at 3000 ms and over at 3001.
TEST(AlarmWindow, SoundOnlyShowsAnEmptyWindowWhileTheSoundRuns) {
    Presentation p;
    Effects effects(make_effects(L"", L"", 0, 0, 0));
    effects.audio().media = p.tone;
    effects.audio().duration = 3;
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Clear, SurfaceCall::ShowOnTop}));
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.player()));
    p.calls.clear();
    EXPECT_TRUE(p.tick_at(1000, 1500, effects.set));
    EXPECT_TRUE(p.tick_at(1000, 3000, effects.set));
    EXPECT_TRUE(p.calls.empty()) << "nothing to draw";
    EXPECT_FALSE(p.tick_at(1000, 3001, effects.set));
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
}

// The sound runs for 10 s from second 1 of the file, with a 4 s fade in and a 2 s fade out. Volume
// is 25 at 1000 ms and 100 from 4000; 3999 already reads 100, so the value is rounded. It falls
// from 8000 to reach 50 at 9000 and 0 at 10000. The image's 1 s display has ended by then, but
// each tick still presents it at 255.
TEST(AlarmWindow, RampsThePlayersVolumeAndKeepsTheLastFrameWhileTheSoundOutlastsTheImage) {
    Presentation p;
    Effects effects(make_effects(p.image, L"", 0, 1, 0));
    effects.audio().media = p.tone;
    effects.audio().fade_in = 4;
    effects.audio().fade_out = 2;
    effects.audio().start = 1;
    effects.audio().duration = 10;
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 0) << "a fade-in starts silent";
    EXPECT_EQ(engine::WMAudioPlayer::get_position_seconds(p.player()), 1);

    const struct {
        uint32_t elapsed;
        int32_t volume;
    } ticks[] = {{1000, 25}, {3999, 100}, {5000, 100}, {9000, 50}, {10000, 0}};
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.elapsed);
        p.calls.clear();
        ASSERT_TRUE(p.tick_at(1000, tick.elapsed, effects.set));
        EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), tick.volume);
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(p.calls[0].alpha, 255) << "the image's last frame stays";
    }
    EXPECT_FALSE(p.tick_at(1000, 10001, effects.set));
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
    // After the run the player is back at volume 100, the level a later run or preview starts
    // from.
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 100);
}

// A run that rings until answered, on the prepared player and on the shared one: past every
// designed end the picture stays at full alpha and the sound plays on, looping; stopping it
// leaves the player as a preview expects it (not looping, reference volume).
TEST(AlarmWindow, AHeldRunKeepsThePictureAndTheLoopingSoundUntilStopped) {
    // Runs once on a player prepared ahead of time and once on the context's shared player; after
    // start, run_player must be the prepared one exactly in the prepared case.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared player" : "shared player");
        Presentation p;
        Effects effects(make_effects(p.image, L"", 1, 1, 1));
        effects.audio().media = p.tone;
        effects.audio().fade_in = 2;
        effects.audio().fade_out = 1;
        effects.audio().duration = 3;
        if (prepared)
            prepare_effects(p.window, &effects.set);
        std::wstring error;
        p.test.clock_ms = 5000;
        ASSERT_TRUE(start_effects(p.window, &effects.set, error));
        // Holding after start makes the player loop and makes the run ignore its designed ends.
        hold_effects(p.window, &effects.set);
        engine::WMAudioPlayer_t* player = p.window->run_player;
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player == p.window->prepared_player, prepared);
        EXPECT_TRUE(engine::WMAudioPlayer::is_looping(player));

        const struct {
            uint32_t elapsed;
            int alpha;
            int32_t volume;
        } ticks[] = {{500, 127, 25}, {1000, 255, 50}, {2500, 255, 100}, {3001, 255, 100}, {600000, 255, 100}};
        for (const auto& tick : ticks) {
            SCOPED_TRACE(tick.elapsed);
            p.calls.clear();
            ASSERT_TRUE(p.tick_at(5000, tick.elapsed, effects.set)) << "a held run has no end of its own";
            ASSERT_EQ(p.calls.size(), 1u);
            EXPECT_EQ(p.calls[0].alpha, tick.alpha);
            EXPECT_EQ(engine::WMAudioPlayer::get_volume(player), tick.volume);
            EXPECT_TRUE(engine::WMAudioPlayer::is_playing(player));
            // The elapsed time keeps counting past the designed 3000 ms end.
            EXPECT_EQ(effects_elapsed(p.window), tick.elapsed);
        }
        stop_effects(p.window, &effects.set, false);
        EXPECT_FALSE(p.window->held);
        engine::WMAudioPlayer_t* shared = p.player();
        // Checked only when the context has a shared player.
        if (shared != nullptr) {
            EXPECT_FALSE(engine::WMAudioPlayer::is_looping(shared));
            EXPECT_FALSE(engine::WMAudioPlayer::is_playing(shared));
        }

        // The next run of the same window, not held, ends as designed.
        p.test.clock_ms = 100000;
        ASSERT_TRUE(start_effects(p.window, &effects.set, error));
        EXPECT_FALSE(engine::WMAudioPlayer::is_looping(p.window->run_player));
        EXPECT_FALSE(p.tick_at(100000, 3001, effects.set));
        stop_effects(p.window, &effects.set, false);
    }
}

TEST(AlarmWindow, StopHidesAndResetsTheWindowUnlessItIsKept) {
    for (bool keep_window : {false, true}) {
        SCOPED_TRACE(keep_window ? "kept" : "hidden");
        Presentation p;
        Effects effects(make_effects(p.image, L"", 2, 3, 2));
        effects.audio().media = p.tone;
        effects.audio().fade_in = 4;
        effects.audio().duration = 10;
        // Setting clicked before start checks that start clears it.
        p.window->clicked = true; // left from an earlier run
        std::wstring error;
        ASSERT_TRUE(start_effects(p.window, &effects.set, error));
        EXPECT_FALSE(p.window->clicked) << "a start forgets earlier clicks";
        // At 6000 ms the picture is half-way through its fade out (5000 to 7000), which the kept
        // case reads as progress 0.5.
        ASSERT_TRUE(p.tick_at(1000, 6000, effects.set));
        p.window->clicked = true; // the user pressed a mouse button on the window
        p.calls.clear();

        // Either way the set stops, the sound stops and the volume returns to 100.
        stop_effects(p.window, &effects.set, keep_window);
        EXPECT_FALSE(effects.set.running);
        EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
        EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 100);
        EXPECT_FALSE(update_effects(p.window, &effects.set));
        // Keeping the window leaves its picture, click flag and phase as they were, with no
        // surface call. Hiding clears and hides the window and resets it to Display at progress 0.
        if (keep_window) {
            EXPECT_TRUE(p.calls.empty());
            EXPECT_TRUE(p.window->clicked);
            EXPECT_EQ(p.window->current_bitmap, p.cached(L""));
            EXPECT_EQ(p.window->visual.phase, VisualPhase::FadeOut);
            EXPECT_EQ(p.window->visual.progress, 0.5f);
        } else {
            EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Clear, SurfaceCall::Hide}));
            EXPECT_FALSE(p.window->clicked);
            EXPECT_EQ(p.window->current_bitmap, nullptr);
            EXPECT_EQ(p.window->visual.phase, VisualPhase::Display);
            EXPECT_EQ(p.window->visual.progress, 0.0f);
        }
    }
}

// After 100 ms the file is deleted and evicted from the cache, so the next tick cannot get the
// bitmap. The visual part ends, and with no sound so does the set. The window drops its bitmap
// pointer without a surface call, leaving the last frame shown.
TEST(AlarmWindow, ImageGoneDuringARunEndsTheVisualPartAndKeepsTheLastFrame) {
    Presentation p;
    Effects effects(make_effects(p.image, L"", 0, 5, 0));
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    ASSERT_TRUE(p.tick_at(1000, 100, effects.set));
    std::filesystem::remove(p.test.dir / "image.png");
    evict_image(p.test.context->bitmap_cache, p.image);
    p.calls.clear();
    EXPECT_FALSE(p.tick_at(1000, 200, effects.set));
    EXPECT_EQ(p.window->current_bitmap, nullptr);
    EXPECT_TRUE(p.calls.empty()) << "the surface keeps what it shows";
}

// An editor preview is running when an alarm fires; the editor ends the preview on its next
// tick, keeping the window. The alarm's sound must go on at the alarm's own volume.
TEST(AlarmWindow, EndingAPreviewNeverSilencesTheAlarmThatTookThePlayerOver) {
    Presentation p;
    Effects preview(make_effects(L"", L"", 0, 0, 0));
    preview.audio().media = p.other_tone;
    preview.audio().fade_in = 2;
    preview.audio().duration = 10;
    Effects alarm(make_effects(L"", L"", 0, 0, 0));
    alarm.audio().media = p.tone;
    alarm.audio().fade_in = 4;
    alarm.audio().duration = 10;

    std::wstring error;
    p.test.clock_ms = 1000;
    ASSERT_TRUE(start_effects(p.window, &preview.set, error));
    ASSERT_TRUE(p.tick_at(1000, 1000, preview.set));
    // With a 2 s fade in, 1000 ms gives 50.
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 50);

    p.test.clock_ms = 5000;
    // The alarm's start takes the player over: audio_owner now points at its set, and volume
    // follows its 4 s fade in, 25 at 1000 ms.
    ASSERT_TRUE(start_effects(p.window, &alarm.set, error));
    EXPECT_EQ(p.window->audio_owner, &alarm.set);
    ASSERT_TRUE(p.tick_at(5000, 1000, alarm.set));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 25);

    // The preview's own tick keeps its set running but leaves the player alone. (The window has
    // one start time: the alarm's now.)
    EXPECT_TRUE(p.tick_at(5000, 1500, preview.set));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 25);
    stop_effects(p.window, &preview.set, true);
    EXPECT_FALSE(preview.set.running);
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.player()));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 25);
    // A preview that ran past its duration would stop the player on its tick; it must not either.
    preview.set.running = true;
    EXPECT_FALSE(p.tick_at(5000, 10001, preview.set));
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.player()));
    preview.set.running = false;

    // 2000 ms into the alarm's 4 s fade in gives 50; only the owner's ticks move the volume.
    ASSERT_TRUE(p.tick_at(5000, 2000, alarm.set));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 50);
    stop_effects(p.window, &alarm.set, false);
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 100);
    // Stopping the owner stops the sound, resets the volume and frees ownership.
    EXPECT_EQ(p.window->audio_owner, nullptr);
}

// With audio_owner null, stopping any set, even one that never started, stops whatever is playing
// and resets the volume to 100.
TEST(AlarmWindow, StoppingASetWhenNobodyOwnsThePlayerStopsItAsAlways) {
    Presentation p;
    // Playback nobody's effect set started, such as the editor's sound page.
    ASSERT_TRUE(engine::WMAudioPlayer::set_current_file(p.player(), p.tone));
    engine::WMAudioPlayer::set_volume(p.player(), 30);
    engine::WMAudioPlayer::play(p.player());
    ASSERT_TRUE(engine::WMAudioPlayer::is_playing(p.player()));

    Effects silent(make_effects(L"", L"", 0, 0, 0));
    stop_effects(p.window, &silent.set, false);
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.player()));
    EXPECT_EQ(engine::WMAudioPlayer::get_volume(p.player()), 100);
}

// prepare_effects draws the masked picture at alpha 0 on the window that is not yet shown, and
// opens the sound in a player of its own. Preparing again adds one more Present only.
TEST(AlarmWindow, APreparedRunHoldsItsPictureOnTheHiddenWindowAndStartsWithoutFileWork) {
    Presentation p;
    Effects effects(make_effects(p.image, L"Half", 1, 1, 1));
    effects.audio().media = p.tone;
    effects.audio().duration = 5;
    prepare_effects(p.window, &effects.set);
    // The picture is on the hidden window and the sound prerolled before the minute.
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present}));
    EXPECT_EQ(p.calls[0].alpha, 0);
    EXPECT_EQ(p.calls[0].bitmap, p.cached(L"Half"));
    ASSERT_NE(p.window->prepared_player, nullptr);
    EXPECT_TRUE(effects_prepared(p.window, &effects.set));
    prepare_effects(p.window, &effects.set); // again, as a changed list asks: nothing new
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present, SurfaceCall::Present}));

    // The files go away before the minute: the run starts on what was prepared.
    std::filesystem::remove(p.image);
    std::filesystem::remove(p.tone);
    p.calls.clear();
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present, SurfaceCall::ShowOnTop}));
    // The sound starts on the first tick after start, not inside start.
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(p.window->run_player)) << "the picture goes first";
    p.tick_at(p.window->start_time, 10, effects.set);
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.window->run_player));
    stop_effects(p.window, &effects.set, false);
    EXPECT_EQ(p.window->prepared_player, nullptr) << "a prepared pipeline serves one run";
}

// Releasing a preparation clears the surface once, frees the prepared player and drops the picture
// flag.
TEST(AlarmWindow, ReleasingAPreparationClearsThePictureAndFreesTheSound) {
    Presentation p;
    Effects effects(make_effects(p.image, L"", 1, 1, 1));
    effects.audio().media = p.tone;
    prepare_effects(p.window, &effects.set);
    ASSERT_TRUE(p.window->picture_prepared);
    p.calls.clear();
    release_prepared_effects(p.window);
    EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Clear}));
    EXPECT_EQ(p.window->prepared_player, nullptr);
    EXPECT_FALSE(p.window->picture_prepared);
}

// ---- The built-in picture and sound standing in for an alarm's own ----
//
// In a program folder (the working directory holds data/ with the built-in files), a picture or
// sound that cannot be loaded is replaced for the run; the tests above run without one, where the
// built-in files cannot be had either and the start fails as designed.

namespace {

// Gets the built-in picture through the same cache as the alarm's own images, so its pointer can
// be compared with Present calls.
const DisplayBitmap* builtin_bitmap(Presentation& p, const std::wstring& mask) {
    return get_bitmap(p.test.context->file_system, mask, p.test.context->bitmap_cache, p.test.context->masks,
                      BUILTIN_PICTURE_PATH);
}

} // namespace

TEST(AlarmWindowBuiltin, APictureThatCannotBeLoadedRingsWithTheBuiltInPictureAndTheChosenSound) {
    Presentation p;
    ProgramFolder folder(p.test.dir.path());
    // The content begins like a PNG but stops short, so decoding fails.
    write_text_file(p.test.dir / "broken.png", "\x89PNG but nothing after");
    const struct {
        const char* what;
        std::wstring image, mask, mask_shown;
    } cases[] = {
        {"missing image", (p.test.dir / "missing.png").wstring(), L"Half", L"Half"},
        {"damaged image", (p.test.dir / "broken.png").wstring(), L"", L""},
        {"not an image", p.tone, L"Half", L"Half"},
        // The mask is what failed: the built-in picture shows without one.
        {"unknown mask", p.image, L"Nothing Like It", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.calls.clear();
        Effects effects(make_effects(c.image, c.mask, 1, 1, 1));
        effects.audio().media = p.other_tone;
        effects.audio().duration = 5;
        std::wstring error;
        ASSERT_TRUE(start_effects(p.window, &effects.set, error));
        EXPECT_EQ(error, L"Failed: Unable to load source image. Rang with the built-in picture.");
        EXPECT_TRUE(effects.set.running);
        const DisplayBitmap* builtin = builtin_bitmap(p, c.mask_shown);
        ASSERT_NE(builtin, nullptr);
        EXPECT_EQ(builtin->width, 512);
        ASSERT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present, SurfaceCall::ShowOnTop}));
        EXPECT_EQ(p.calls[0].bitmap, builtin);
        // Centred: (1920 - 512) / 2 = 704.
        EXPECT_EQ(p.calls[0].x, (1920 - 512) / 2);
        // Later frames keep to the built-in picture, and the chosen sound (20 s long) plays.
        EXPECT_TRUE(p.tick_at(p.window->start_time, 1500, effects.set));
        EXPECT_EQ(p.calls.back().bitmap, builtin);
        EXPECT_EQ(p.calls.back().alpha, 255);
        EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.window->run_player));
        EXPECT_EQ(engine::WMAudioPlayer::get_duration_seconds(p.window->run_player), 20);
        stop_effects(p.window, &effects.set, false);
        EXPECT_EQ(p.window->builtin_owner, nullptr) << "the stand-in was for that run only";
    }
}

// A sound that cannot be opened, including an image file given as media, is replaced by the
// built-in sound, which plays from position 0 whatever start is set. The picture stays the chosen
// one.
TEST(AlarmWindowBuiltin, ASoundThatCannotBeOpenedRingsWithTheBuiltInSoundAndTheChosenPicture) {
    Presentation p;
    ProgramFolder folder(p.test.dir.path());
    write_text_file(p.test.dir / "noise.wav", "not a sound at all");
    for (const std::wstring& media :
         {(p.test.dir / "noise.wav").wstring(), (p.test.dir / "absent.wav").wstring(), p.image}) {
        p.calls.clear();
        Effects effects(make_effects(p.image, L"", 1, 1, 1));
        effects.audio().media = media;
        effects.audio().start = 12; // a position in the chosen file; the built-in one plays from its start
        effects.audio().duration = 5;
        std::wstring error;
        ASSERT_TRUE(start_effects(p.window, &effects.set, error));
        EXPECT_EQ(error, L"Failed: Unable to load audio file. Rang with the built-in alarm sound.");
        EXPECT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present, SurfaceCall::ShowOnTop}));
        EXPECT_EQ(p.calls[0].bitmap, p.cached(L""));
        EXPECT_EQ(engine::WMAudioPlayer::get_duration_seconds(p.window->run_player), BUILTIN_SOUND_SECONDS);
        EXPECT_EQ(engine::WMAudioPlayer::get_position_seconds(p.window->run_player), 0);
        EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.window->run_player));
        stop_effects(p.window, &effects.set, false);
    }
}

TEST(AlarmWindowBuiltin, BothGoneRingWithBothBuiltInFilesAndACleanStartSaysNothing) {
    Presentation p;
    ProgramFolder folder(p.test.dir.path());
    Effects broken(make_effects((p.test.dir / "gone.png").wstring(), L"", 1, 1, 1));
    broken.audio().media = (p.test.dir / "gone.wav").wstring();
    broken.audio().duration = 5;
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &broken.set, error));
    EXPECT_EQ(error, L"Failed: Unable to load source image. Failed: Unable to load audio file. Rang with the "
                     L"built-in picture and sound.");
    stop_effects(p.window, &broken.set, false);

    Effects fine(make_effects(p.image, L"", 1, 1, 1));
    fine.audio().media = p.tone;
    fine.audio().duration = 5;
    // Pre-filled, so an empty error afterwards shows that start cleared it.
    error = L"left over";
    ASSERT_TRUE(start_effects(p.window, &fine.set, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(p.calls.back().kind, SurfaceCall::ShowOnTop);
    EXPECT_EQ(engine::WMAudioPlayer::get_duration_seconds(p.window->run_player), 20);
    stop_effects(p.window, &fine.set, false);
}

// Preparing files that fail prepares the built-in picture and sound in their place. The start then
// plays on that prepared player and reports the same combined error.
TEST(AlarmWindowBuiltin, APreparationOfFilesThatFailPreparesTheBuiltInOnes) {
    Presentation p;
    ProgramFolder folder(p.test.dir.path());
    Effects effects(make_effects((p.test.dir / "gone.png").wstring(), L"", 1, 1, 1));
    effects.audio().media = (p.test.dir / "gone.wav").wstring();
    effects.audio().duration = 5;
    prepare_effects(p.window, &effects.set);
    ASSERT_EQ(kinds(p.calls), (std::vector{SurfaceCall::Present}));
    EXPECT_EQ(p.calls[0].bitmap, builtin_bitmap(p, L""));
    EXPECT_TRUE(effects_prepared(p.window, &effects.set));
    EXPECT_TRUE(p.window->prepared_builtin_sound);

    p.calls.clear();
    std::wstring error;
    ASSERT_TRUE(start_effects(p.window, &effects.set, error));
    EXPECT_EQ(p.window->run_player, p.window->prepared_player) << "the prepared built-in sound plays";
    EXPECT_EQ(error, L"Failed: Unable to load source image. Failed: Unable to load audio file. Rang with the "
                     L"built-in picture and sound.");
    // The sound begins on the first tick, as with any prepared run.
    p.tick_at(p.window->start_time, 10, effects.set);
    EXPECT_TRUE(engine::WMAudioPlayer::is_playing(p.window->run_player));
    stop_effects(p.window, &effects.set, false);
}
