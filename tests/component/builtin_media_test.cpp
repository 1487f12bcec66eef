// The built-in alarm sound and picture as committed, and the file check of an alarm's own files
// on real files.
#include "model/alarm.h"
#include "model/builtin_media.h"

#include "program_folder.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include "vemo_system/audio.h"
#include "vemo_system/files.h"
#include "vemo_system/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds an unsigned little-endian value from width bytes starting at at, taking the highest byte
// first and shifting each lower one in; for example, the two bytes 0x44 0xAC give 0xAC44, which is
// 44100.
uint32_t le(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// Header fields and 16-bit samples from a WAV file; format 1 means plain PCM.
struct Wave {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

// Reads the canonical RIFF layout make_assets writes: "fmt " then "data".
bool read_wave(const fs::path& path, Wave& wave) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into one string; a file that cannot be opened gives an empty string,
    // which the size check below rejects.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the size of the canonical header, so each tag is expected at a fixed offset:
    // "RIFF" at 0, "WAVEfmt " at 8 and "data" at 36.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        bytes.compare(36, 4, "data") != 0)
        return false;
    // The format, channels, rate and bits fields are read from their fixed offsets in the "fmt "
    // chunk.
    wave.format = static_cast<uint16_t>(le(bytes, 20, 2));
    wave.channels = static_cast<uint16_t>(le(bytes, 22, 2));
    wave.rate = le(bytes, 24, 4);
    wave.bits = static_cast<uint16_t>(le(bytes, 34, 2));
    // The data chunk's byte count sits at offset 40, and its samples start at 44.
    const uint32_t size = le(bytes, 40, 4);
    // A data chunk that claims more bytes than the file holds is rejected, so no sample is read
    // past the end.
    if (bytes.size() < 44u + size)
        return false;
    // Samples are read as 16-bit whatever the bits field says, and a trailing odd byte is dropped
    // by the at + 1 < size bound.
    for (uint32_t at = 0; at + 1 < size; at += 2)
        wave.samples.push_back(static_cast<int16_t>(le(bytes, 44 + at, 2)));
    return true;
}

// The frequency of a stretch of a tone from its rising zero crossings.
double frequency(const std::vector<int16_t>& samples, size_t begin, size_t end, uint32_t rate) {
    // A pure tone crosses upward once per cycle, so the count of crossings is the number of cycles
    // in the stretch.
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    // Cycles divided by the stretch's length in seconds; for example, 220 crossings over 22050
    // samples at 44100 Hz (half a second) give 440 Hz.
    return crossings * static_cast<double>(rate) / static_cast<double>(end - begin);
}

} // namespace

TEST(BuiltinSound, IsSixteenBitPcmOfRisingBeepsThatLoopsWithoutAStep) {
    Wave wave;
    ASSERT_TRUE(read_wave(ProgramFolder::committed_data_folder() / "alarm_sound.wav", wave));
    // Plain PCM: every decoder reads it, Media Foundation's and GStreamer's alike.
    EXPECT_EQ(wave.format, 1);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bits, 16);
    ASSERT_GT(wave.rate, 0u);
    // Integer division truncates, so a length anywhere from N to just under N+1 seconds counts as
    // N.
    EXPECT_EQ(wave.samples.size() / wave.rate, static_cast<size_t>(BUILTIN_SOUND_SECONDS));

    // Loud: its peak is within a few dB of full scale.
    int peak = 0;
    for (int16_t s : wave.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 16000);
    // A loop joins the last sample to the first: both ends are silent, so nothing clicks there.
    const size_t edge = wave.rate / 100; // 10 ms
    for (size_t i = 0; i < edge; ++i) {
        EXPECT_LT(std::abs(static_cast<int>(wave.samples[i])), 64) << "start, sample " << i;
        EXPECT_LT(std::abs(static_cast<int>(wave.samples[wave.samples.size() - 1 - i])), 64)
            << "end, sample " << i;
    }
    // Nowhere inside does one sample jump further than a loud tone moves between two samples.
    int largest_step = 0;
    for (size_t i = 1; i < wave.samples.size(); ++i)
        largest_step = std::max(largest_step, std::abs(wave.samples[i] - wave.samples[i - 1]));
    EXPECT_LT(largest_step, 32768);

    // Rising: the beeps of the first burst climb in pitch, one after another.
    std::vector<double> pitches;
    bool in_beep = false;
    size_t begin = 0;
    // Only the first three quarters of a second are scanned; a beep still sounding at that point
    // is never closed and adds no pitch.
    for (size_t i = 0; i < wave.rate * 3 / 4; ++i) {
        // A beep is where the signal is not near silence over a 2 ms window.
        int window_peak = 0;
        // The window is rate / 500 samples (2 ms, 96 samples at 48000 Hz), clamped at the end of
        // the sound.
        for (size_t j = i; j < std::min(wave.samples.size(), i + wave.rate / 500); ++j)
            window_peak = std::max(window_peak, std::abs(static_cast<int>(wave.samples[j])));
        const bool sounding = window_peak > 1000;
        if (sounding && !in_beep)
            begin = i;
        // A beep ends where the window first falls silent, and its pitch is measured over the
        // samples between its start and here.
        if (!sounding && in_beep)
            pitches.push_back(frequency(wave.samples, begin, i, wave.rate));
        in_beep = sounding;
    }
    ASSERT_EQ(pitches.size(), 4u);
    // Each beep must be more than 10% above the previous one; 440 Hz, for example, must be
    // followed by more than 484 Hz.
    for (size_t i = 1; i < pitches.size(); ++i)
        EXPECT_GT(pitches[i], pitches[i - 1] * 1.1) << "beep " << i;
}

TEST(BuiltinSound, IsHeardThroughTheRealPlayer) {
    TempDir dir;
    const fs::path trace = dir / "trace.txt";
    // The trace path is set in the environment for the test's lifetime, and the test reads the
    // words that the player writes to that file.
    ScopedEnv tracing("VEMO_AUDIO_TRACE", trace.string());
    ProgramFolder folder(dir.path());
    engine::WMAudioPlayer_t* player = engine::WMAudioPlayer::create();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(engine::WMAudioPlayer::set_current_file(player, BUILTIN_SOUND_PATH));
    EXPECT_EQ(engine::WMAudioPlayer::get_duration_seconds(player), BUILTIN_SOUND_SECONDS);
    ASSERT_TRUE(engine::WMAudioPlayer::play(player));
    // The sink sees samples of at least 1/100 of full scale: sound, not silence.
    bool audible = false;
    // Polls the trace up to 500 times, 10 ms apart, so the sound has about five seconds to reach
    // the sink.
    for (int i = 0; i < 500 && !audible; ++i) {
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        audible = text.str().find("audible ") != std::string::npos;
        if (!audible)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(audible);
    engine::WMAudioPlayer::release(player);
}

TEST(BuiltinSound, AtZeroVolumeIsNotReportedAsHeard) {
    TempDir dir;
    const fs::path trace = dir / "trace.txt";
    ScopedEnv tracing("VEMO_AUDIO_TRACE", trace.string());
    ProgramFolder folder(dir.path());
    engine::WMAudioPlayer_t* player = engine::WMAudioPlayer::create();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(engine::WMAudioPlayer::set_current_file(player, BUILTIN_SOUND_PATH));
    engine::WMAudioPlayer::set_volume(player, 0);
    ASSERT_TRUE(engine::WMAudioPlayer::play(player));
    // The whole sound passes the sink (it keeps to the clock), silenced by the volume.
    for (int i = 0; i < 500 && engine::WMAudioPlayer::is_playing(player); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(engine::WMAudioPlayer::is_playing(player)) << "the sound did not end";
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // "first_buffer " shows that samples did reach the sink, so the missing "audible " comes from
    // the zero volume and not from a sound that never played.
    EXPECT_NE(text.str().find("first_buffer "), std::string::npos);
    EXPECT_EQ(text.str().find("audible "), std::string::npos);
    engine::WMAudioPlayer::release(player);
}

TEST(BuiltinPicture, IsASquareClockOnATransparentGround) {
    engine::FileSystem_t* fs = engine::FileSystem::create();
    engine::Image_t* image = engine::Image::create_from_file(
        fs, engine::IMAGE_BGRA, (ProgramFolder::committed_data_folder() / "alarm_picture.png").wstring(),
        false, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 512);
    EXPECT_EQ(image->height, 512);
    // The corners are see-through, the dial's centre is opaque.
    EXPECT_EQ(engine::Image::get_pixel_color(image, 2, 2).a, 0.0f);
    EXPECT_EQ(engine::Image::get_pixel_color(image, 509, 2).a, 0.0f);
    EXPECT_EQ(engine::Image::get_pixel_color(image, 256, 330).a, 1.0f);
    engine::Image::release(image);
    engine::FileSystem::release(fs);
    // Sound and picture together stay small beside the program.
    const auto size = fs::file_size(ProgramFolder::committed_data_folder() / "alarm_picture.png") +
                      fs::file_size(ProgramFolder::committed_data_folder() / "alarm_sound.wav");
    // 250 KiB is 256000 bytes, for the two files combined.
    EXPECT_LT(size, 250u * 1024u);
}

TEST(BuiltinMedia, NamesTheRelativePathsWithEitherSeparator) {
    const struct {
        std::wstring path;
        bool picture, sound;
    } cases[] = {
        {L"data/alarm_picture.png", true, false},
        {L"data\\alarm_picture.png", true, false},
        {L"data/alarm_sound.wav", false, true},
        {L"/usr/lib/tolvane/data/alarm_sound.wav", false, false}, // a file chosen by its full path
        {L"data/alarm_sound.WAV", false, false},
        {L"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_builtin_picture(c.path), c.picture);
        EXPECT_EQ(is_builtin_sound(c.path), c.sound);
    }
}

TEST(CheckAlarmFiles, RecordsExactlyThePathsThatCannotBeOpened) {
    TempDir dir;
    // The contents do not matter; only whether the path can be opened.
    write_text_file(dir / "photo.png", "bytes are not looked at");
    write_text_file(dir / "song.ogg", "nor here");
    // A folder bearing a picture's name cannot be opened as a file, so it counts as missing.
    fs::create_directories(dir / "folder.png");
    const std::wstring photo = (dir / "photo.png").wstring(), song = (dir / "song.ogg").wstring();
    const std::wstring gone = (dir / "gone.png").wstring(), folder = (dir / "folder.png").wstring();
    const struct {
        const char* what;
        std::wstring image, media, missing_picture, missing_sound;
    } cases[] = {
        {"both there", photo, song, L"", L""},
        {"none chosen", L"", L"", L"", L""},
        {"picture gone", gone, song, gone, L""},
        {"sound gone", photo, gone, L"", gone},
        {"a folder in the picture's place", folder, song, folder, L""},
        {"both gone", gone, gone, gone, gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->effects->visual->image = c.image;
        alarm->effects->audio->media = c.media;
        // check_alarm_files is expected to return true exactly when it records at least one
        // missing path on this fresh alarm.
        const bool trouble = !c.missing_picture.empty() || !c.missing_sound.empty();
        EXPECT_EQ(check_alarm_files(alarm), trouble)
            << "a fresh record changes only when something is missing";
        EXPECT_EQ(alarm->missing_picture, c.missing_picture);
        EXPECT_EQ(alarm->missing_sound, c.missing_sound);
        // The return value reports a change in the records, not whether files are missing, so a
        // repeat call with the same files returns false even when paths stay recorded.
        EXPECT_FALSE(check_alarm_files(alarm)) << "the same files again change nothing";
        destroy_alarm(alarm);
    }
}

TEST(CheckAlarmFiles, ARestoredFileClearsItsRecord) {
    TempDir dir;
    const fs::path photo = dir / "photo.png";
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->effects->visual->image = photo.wstring();
    // The photo does not exist yet, so its path is recorded as missing and the call reports a
    // change.
    EXPECT_TRUE(check_alarm_files(alarm));
    EXPECT_EQ(alarm->missing_picture, photo.wstring());
    write_text_file(photo, "back again");
    // Once the file exists again, its record is emptied, and that clearing also counts as a
    // change.
    EXPECT_TRUE(check_alarm_files(alarm));
    EXPECT_TRUE(alarm->missing_picture.empty());
    destroy_alarm(alarm);
}
