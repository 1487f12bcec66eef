// The audio player on real sound files made with sox, played through the sink named by
// VEMO_AUDIO_SINK (ctest sets fakesink, which keeps to the clock like a real device).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_command.h"
#include "temp_dir.h"
#include "vemo_system/audio.h"
#include "vemo_system/files.h"

namespace WM = engine::WMAudioPlayer;
using namespace std::chrono_literals;

namespace {

// Goes through u8string so Files::from_utf8 gets UTF-8 bytes whatever the process locale; the
// char8_t range is copied byte for byte into a std::string, the type from_utf8 is given.
std::wstring wide(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return engine::Files::from_utf8(std::string(name.begin(), name.end()));
}

// A mono 440 Hz tone; the extension picks the format (.wav PCM, .ogg Vorbis).
bool make_tone(const std::filesystem::path& path, const std::string& seconds) {
    // -n gives sox no input file and synth makes the sound instead; the length is passed as text,
    // so a fractional value such as 3.6 reaches sox unchanged, and the single quotes keep a path
    // with blanks as one argument.
    const std::string command =
        "sox -q -n -r 44100 -c 1 '" + host_path(path) + "' synth " + seconds + " sine 440 vol 0.1";
    return run_host_command(command) == 0;
}

// Polls until the condition holds; the limit is generous and only guards against a hang.
template <class Condition> bool eventually(Condition condition) {
    // Twenty seconds is several times the longest wait any test here needs, so the limit only
    // trips when playback has stalled.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check after the deadline, so a condition that turns true during the final sleep
    // still counts.
    return condition();
}

class AudioPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        player_ = WM::create();
        ASSERT_NE(player_, nullptr);
    }
    // TearDown runs even after a failed assertion; release accepts a null handle, as the handle
    // test shows by releasing twice.
    void TearDown() override { WM::release(player_); }

    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value; the path is returned even when sox fails, and the following set_current_file
    // assertion then stops the test.
    std::filesystem::path tone(const std::string& name, const std::string& seconds) {
        const auto path = dir_ / name;
        EXPECT_TRUE(make_tone(path, seconds)) << "sox could not write " << path;
        return path;
    }

    TempDir dir_;
    engine::WMAudioPlayer_t* player_ = nullptr;
};

// The reported length is cut down to whole seconds: 3.6 gives 3, 0.5 gives 0 and 61.9 gives 61,
// for PCM and Vorbis alike.
TEST_F(AudioPlayer, OpensSoundFilesPausedAtTheStartWithTheirLengthInWholeSeconds) {
    struct Case {
        const char* name;
        const char* seconds;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"tone.wav", "3.6", 3},  {"tone.ogg", "3.6", 3},   {"exact.wav", "2", 2},
        {"short.ogg", "0.5", 0}, {"long.ogg", "61.9", 61},
    };
    // One player for all, as the program has: each open replaces the previous file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WM::set_current_file(player_, wide(tone(c.name, c.seconds))));
        EXPECT_EQ(WM::get_duration_seconds(player_), c.expected);
        EXPECT_EQ(WM::get_position_seconds(player_), 0);
        EXPECT_FALSE(WM::is_playing(player_));
    }
}

TEST_F(AudioPlayer, PlaysOnFromTheSoughtPosition) {
    for (const char* name : {"seek.wav", "seek.ogg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WM::set_current_file(player_, wide(tone(name, "8"))));
        ASSERT_TRUE(WM::set_position_seconds(player_, 3));
        EXPECT_EQ(WM::get_position_seconds(player_), 3);
        ASSERT_TRUE(WM::play(player_));
        EXPECT_TRUE(WM::is_playing(player_));
        // Reaching 4 from a start at 3 shows playback advanced from the sought position rather
        // than from 0.
        EXPECT_TRUE(eventually([&] { return WM::get_position_seconds(player_) >= 4; }));
        // Seeking while playing moves playback without stopping it.
        ASSERT_TRUE(WM::set_position_seconds(player_, 1));
        // Some time passes between the seek back to 1 and this read, so any value from 1 up to,
        // but not including, the 4 seen before shows the jump went backwards.
        const int32_t after_seek = WM::get_position_seconds(player_);
        EXPECT_GE(after_seek, 1);
        EXPECT_LT(after_seek, 4);
        EXPECT_TRUE(WM::is_playing(player_));
        WM::stop(player_);
    }
}

TEST_F(AudioPlayer, StopHoldsThePositionAndPlayResumesFromIt) {
    ASSERT_TRUE(WM::set_current_file(player_, wide(tone("hold.wav", "10"))));
    ASSERT_TRUE(WM::play(player_));
    ASSERT_TRUE(eventually([&] { return WM::get_position_seconds(player_) >= 1; }));

    WM::stop(player_);
    EXPECT_FALSE(WM::is_playing(player_));
    // The 1.5-second sleep is longer than one whole second, so a clock still running after stop
    // would show in the whole-second position.
    const int32_t held = WM::get_position_seconds(player_);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(WM::get_position_seconds(player_), held);
    EXPECT_EQ(WM::get_duration_seconds(player_), 10) << "stop must keep the file open";

    ASSERT_TRUE(WM::play(player_));
    // Play after stop starts the clock again: within the wait the position must pass the held
    // value.
    EXPECT_TRUE(eventually([&] { return WM::get_position_seconds(player_) > held; }));
    WM::stop(player_);
    WM::stop(player_); // a second stop, while paused, changes nothing
    EXPECT_FALSE(WM::is_playing(player_));
}

TEST_F(AudioPlayer, EndOfTheFileEndsPlaybackAndASeekAllowsAReplay) {
    ASSERT_TRUE(WM::set_current_file(player_, wide(tone("end.ogg", "1"))));
    ASSERT_TRUE(WM::play(player_));
    // A 1-second file ends by itself well within the 20-second wait, with no stop call.
    EXPECT_TRUE(eventually([&] { return !WM::is_playing(player_); }));
    EXPECT_EQ(WM::get_duration_seconds(player_), 1) << "the file stays open at its end";

    ASSERT_TRUE(WM::set_position_seconds(player_, 0));
    ASSERT_TRUE(WM::play(player_));
    EXPECT_TRUE(WM::is_playing(player_));
    EXPECT_TRUE(eventually([&] { return !WM::is_playing(player_); }));
}

// Looping: the position runs up through the file and falls back to its start, pass after pass,
// while the player keeps playing; switched off, the pass under way is the last.
TEST_F(AudioPlayer, LoopingPlaysOnPastTheEndOfTheFileUntilSwitchedOff) {
    struct Case {
        const char* name;
        bool loop_before_play; // else switched on during the first pass
    };
    const std::vector<Case> cases = {
        {"loop.ogg", true}, {"loop.wav", true}, {"late.ogg", false}, {"late.wav", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WM::set_current_file(player_, wide(tone(c.name, "2"))));
        EXPECT_FALSE(WM::is_looping(player_)) << "off until asked for";
        if (c.loop_before_play)
            WM::set_looping(player_, true);
        ASSERT_TRUE(WM::play(player_));
        if (!c.loop_before_play)
            WM::set_looping(player_, true);
        EXPECT_TRUE(WM::is_looping(player_));
        // Two falls from the second second back to the first: three passes heard.
        int32_t wraps = 0, last = 0;
        // Polled every 20 ms, a 2-second file reports 0, 1, then 0 again; each drop counts as one
        // fall back to the start, and reaching two ends the wait.
        const bool looped = eventually([&] {
            const int32_t now = WM::get_position_seconds(player_);
            if (!WM::is_playing(player_))
                return true; // ended: fails below
            if (now < last)
                ++wraps;
            last = now;
            return wraps >= 2;
        });
        EXPECT_TRUE(looped);
        EXPECT_EQ(wraps, 2);
        EXPECT_TRUE(WM::is_playing(player_)) << "playback ended at the end of the file";

        // Switching looping off mid-pass lets that pass finish and then ends playback on its own.
        WM::set_looping(player_, false);
        EXPECT_TRUE(eventually([&] { return !WM::is_playing(player_); })) << "the last pass did not end";
        WM::stop(player_);
    }
}

TEST_F(AudioPlayer, PositionsOutsideTheFileAreClampedToItsEnds) {
    ASSERT_TRUE(WM::set_current_file(player_, wide(tone("clamp.wav", "2.5"))));
    // 100 seconds lies beyond the 2.5-second file, so the position is put at its end, read as
    // whole second 2.
    ASSERT_TRUE(WM::set_position_seconds(player_, 100));
    EXPECT_EQ(WM::get_position_seconds(player_), 2);
    // Playing from the end ends at once instead of playing anything.
    ASSERT_TRUE(WM::play(player_));
    EXPECT_TRUE(eventually([&] { return !WM::is_playing(player_); }));

    // The file stays open after playback ended at its end, so this seek is accepted and -5 is
    // raised to 0.
    ASSERT_TRUE(WM::set_position_seconds(player_, -5));
    EXPECT_EQ(WM::get_position_seconds(player_), 0);
}

TEST_F(AudioPlayer, VolumeChangesDuringPlaybackAreClampedToTheReferenceScale) {
    EXPECT_EQ(WM::get_reference_volume(player_), 100);
    EXPECT_EQ(WM::get_volume(player_), 100);
    ASSERT_TRUE(WM::set_current_file(player_, wide(tone("volume.ogg", "6"))));
    ASSERT_TRUE(WM::play(player_));

    struct Case {
        int32_t set;
        int32_t expected;
    };
    // Levels above the reference drop to 100 and negative ones rise to 0: 150 gives 100, -7 gives
    // 0, and values in between are kept.
    for (const Case c : {Case{40, 40}, Case{0, 0}, Case{150, 100}, Case{-7, 0}, Case{73, 73}}) {
        WM::set_volume(player_, c.set);
        EXPECT_EQ(WM::get_volume(player_), c.expected) << "set " << c.set;
    }
    // A fade calls this every few milliseconds; playback goes on through it.
    for (int32_t level = 0; level <= 100; ++level)
        WM::set_volume(player_, level);
    EXPECT_TRUE(WM::is_playing(player_));
    EXPECT_EQ(WM::get_volume(player_), 100);

    // The level belongs to the player, not to the file.
    WM::set_volume(player_, 25);
    // Opening another file does not reset the level to the reference: the 25 set before stays.
    ASSERT_TRUE(WM::set_current_file(player_, wide(tone("next.wav", "1"))));
    EXPECT_EQ(WM::get_volume(player_), 25);
}

TEST_F(AudioPlayer, WithNothingOpenCallsAreHarmlessAndReportNothing) {
    WM::stop(player_);
    EXPECT_FALSE(WM::play(player_));
    EXPECT_FALSE(WM::is_playing(player_));
    EXPECT_FALSE(WM::set_position_seconds(player_, 1));
    EXPECT_EQ(WM::get_duration_seconds(player_), 0);
    EXPECT_EQ(WM::get_position_seconds(player_), 0);
}

TEST_F(AudioPlayer, RejectsWhatItCannotPlayAndClosesThePreviousFile) {
    const auto good = tone("good.wav", "3");

    write_text_file(dir_ / "notes.wav", "This is a shopping list, not a sound.\nmilk\nbread\n");

    // Starts with the four bytes that open an Ogg page, followed by 4000 bytes from a fixed
    // formula, so the file looks like Ogg at first glance and is the same on every run.
    std::string garbage = "OggS";
    for (int i = 0; i < 4000; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) % 251));
    write_text_file(dir_ / "garbage.ogg", garbage);

    // Cut inside the Vorbis set-up headers: no sound can ever be decoded.
    const std::string whole = read_text_file(tone("whole.ogg", "3"));
    ASSERT_GT(whole.size(), 400u);
    write_text_file(dir_ / "truncated.ogg", whole.substr(0, 400));

    write_text_file(dir_ / "empty.wav", "");

    // An image decodes fine but has no sound.
    const std::string image = host_path(dir_ / "picture.png");
    // convert draws a 16 by 16 red PNG; a non-zero exit status means the picture was not made.
    ASSERT_EQ(run_host_command("convert -size 16x16 xc:red '" + image + "'"), 0);

    std::filesystem::create_directory(dir_ / "folder.wav");

    const std::vector<std::wstring> rejected = {
        wide(dir_ / "notes.wav"),
        wide(dir_ / "garbage.ogg"),
        wide(dir_ / "truncated.ogg"),
        wide(dir_ / "empty.wav"),
        wide(dir_ / "picture.png"),
        wide(dir_ / "missing.wav"),
        L"",
        wide(dir_ / "folder.wav"),
    };
    for (const std::wstring& path : rejected) {
        SCOPED_TRACE(engine::Files::to_utf8(path));
        // Each rejected path is tried while a good file is playing, so the checks below show the
        // failed open also closed and stopped that file.
        ASSERT_TRUE(WM::set_current_file(player_, wide(good)));
        ASSERT_TRUE(WM::play(player_));

        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(WM::set_current_file(player_, path));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the wait must be bounded";

        // After the failure the player behaves as with nothing open: length 0, not playing, and
        // play and seek refused.
        EXPECT_EQ(WM::get_duration_seconds(player_), 0);
        EXPECT_FALSE(WM::is_playing(player_));
        EXPECT_FALSE(WM::play(player_));
        EXPECT_FALSE(WM::set_position_seconds(player_, 1));
    }
    // The player is still usable afterwards.
    ASSERT_TRUE(WM::set_current_file(player_, wide(good)));
    EXPECT_EQ(WM::get_duration_seconds(player_), 3);
}

TEST_F(AudioPlayer, TakesTheSoundOfAVideoFileAndRejectsASilentOne) {
    // Motion-JPEG in AVI: 3 s of picture, and in one file also 3.02 s of sound.
    const auto with_sound = dir_ / "clip.avi";
    const auto silent = dir_ / "silent.avi";
    // 75 frames at 25 per second make the 3 seconds of picture; the branch ends in m., the muxer's
    // name, as the sound branch does.
    const std::string picture = "videotestsrc num-buffers=75 ! video/x-raw,framerate=25/1 ! jpegenc ! m. ";
    ASSERT_EQ(run_host_command("gst-launch-1.0 -q avimux name=m ! filesink location='" +
                               host_path(with_sound) + "' " + picture +
                               "audiotestsrc num-buffers=130 ! audio/x-raw,rate=44100,channels=1 ! m."),
              0);
    ASSERT_EQ(run_host_command("gst-launch-1.0 -q avimux name=m ! filesink location='" + host_path(silent) +
                               "' " + picture),
              0);

    ASSERT_TRUE(WM::set_current_file(player_, wide(with_sound)));
    // 3.02 seconds of sound read as 3 whole seconds.
    EXPECT_EQ(WM::get_duration_seconds(player_), 3);
    ASSERT_TRUE(WM::play(player_));
    EXPECT_TRUE(eventually([&] { return WM::get_position_seconds(player_) >= 1; }));

    // The silent clip is refused and, as with the other rejected files, the clip opened before it
    // is closed.
    EXPECT_FALSE(WM::set_current_file(player_, wide(silent)));
    EXPECT_EQ(WM::get_duration_seconds(player_), 0);
}

TEST_F(AudioPlayer, OpensFilesWhoseNamesAreNotAscii) {
    const auto plain = tone("plain.ogg", "2");
    const std::filesystem::path fancy = dir_.path() / std::filesystem::path(u8"R\u00E9veil \u266A.ogg");
    // The tone is made under an ASCII name and renamed, so only the player has to cope with the
    // non-ASCII one.
    std::filesystem::rename(plain, fancy);

    const std::wstring path = wide(fancy);
    ASSERT_NE(path.find(L'\u266A'), std::wstring::npos);
    ASSERT_TRUE(WM::set_current_file(player_, path));
    EXPECT_EQ(WM::get_duration_seconds(player_), 2);
}

TEST(AudioPlayerHandle, ReleaseStopsPlaybackAndNullsTheHandle) {
    TempDir dir;
    ASSERT_TRUE(make_tone(dir / "release.wav", "5"));
    engine::WMAudioPlayer_t* player = WM::create();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(WM::set_current_file(player, wide(dir / "release.wav")));
    ASSERT_TRUE(WM::play(player));

    WM::release(player);
    // release takes the handle by reference and sets the caller's pointer to null.
    EXPECT_EQ(player, nullptr);
    WM::release(player); // a released handle may be released again

    EXPECT_FALSE(WM::set_current_file(nullptr, wide(dir / "release.wav")));
    EXPECT_FALSE(WM::play(nullptr));
    EXPECT_FALSE(WM::is_playing(nullptr));
    EXPECT_EQ(WM::get_duration_seconds(nullptr), 0);
}

} // namespace
