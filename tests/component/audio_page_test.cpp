// The audio page's decisions on real sound files made with sox and opened on the real player
// (ctest sets VEMO_AUDIO_SINK=fakesink): what choosing and reopening a file does, the slider and
// arrow ranges, and the texts the page shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alarm_fixture.h"
#include "host_command.h"
#include "presentation/alarm_window.h"
#include "ui/alarm_editor.h"
#include "ui/audio_page.h"

#include "vemo_system/files.h"

namespace {

// Goes through UTF-8 so the wide path matches what the page stores for the same file.
std::wstring wide(const std::filesystem::path& path) {
    return engine::Files::from_utf8(path.string());
}

class AudioPageTest : public ::testing::Test {
  protected:
    // The mask list is written first because the context will not take the presentation without
    // it. The editor's alarm is then emptied of media, so every test starts from an alarm without
    // sound.
    void SetUp() override {
        magick_mask();
        ASSERT_TRUE(tc_.add_presentation(wide(tc_.dir / "masks.xml")));
        editor_.context = tc_.context;
        editor_.alarm = default_alarm(tc_.now, L"");
        // Without the built-in sound a new alarm has: the page as it starts for an alarm with none.
        editor_.alarm->effects->audio->media.clear();
        editor_.alarm->effects->audio->duration = 0;
        page_ = create_audio_page_record(&editor_);
        ASSERT_NE(page_, nullptr);
    }
    // The page is destroyed before the alarm the editor points at.
    void TearDown() override {
        destroy_audio_page_record(page_);
        destroy_alarm(editor_.alarm);
    }

    // The context wants a blend-mask list; one plain mask will do.
    void magick_mask() {
        // Makes a 4x4 opaque white PNG; stderr is dropped so the tool's notices stay out of the
        // test output.
        const std::string command =
            "convert -size 4x4 xc:white PNG32:'" + host_path(tc_.dir / "m.png") + "' 2>/dev/null";
        ASSERT_EQ(run_host_command(command), 0);
        write_text_file(tc_.dir / "masks.xml", "<config><masks><mask name=\"M\" file=\"" +
                                                   (tc_.dir / "m.png").string() + "\"/></masks></config>");
    }

    // A quiet mono tone; a low rate keeps long files small.
    std::wstring tone(const std::string& name, int seconds) {
        // The file is made at 8000 Hz mono; a 180-second file therefore stays small.
        const std::string command = "sox -q -n -r 8000 -c 1 '" + host_path(tc_.dir / name) + "' synth " +
                                    std::to_string(seconds) + " sine 440 vol 0.1";
        EXPECT_EQ(run_host_command(command), 0) << command;
        return wide(tc_.dir / name);
    }

    // The real loader, counting its calls and remembering what it was asked to open.
    MediaLoader loader() {
        // Records the pending path before delegating to the real probe, so tests can check how
        // many times it opened a file and which one.
        return [this](AudioPage* page) {
            opened_.push_back(page->pending_path);
            return probe_pending_media(page);
        };
    }

    AudioEffect& audio() { return *editor_.alarm->effects->audio; }

    TestContext tc_;
    AlarmEditor editor_;
    AudioPage* page_ = nullptr;
    std::vector<std::wstring> opened_;
};

} // namespace

TEST_F(AudioPageTest, AnAlarmWithoutMediaHasAllOptionsDisabled) {
    // With no media there is nothing to probe: no warning and no loader call.
    EXPECT_FALSE(reopen_audio_media(page_, loader()).has_value());
    EXPECT_TRUE(opened_.empty()); // nothing to open
    const AudioPageView view = audio_page_view(page_);
    EXPECT_FALSE(view.options_enabled);
    EXPECT_FALSE(view.adjustable);
    // Position texts show a dash without media, while the fade texts are blank.
    EXPECT_EQ(view.start_text, L"-");
    EXPECT_EQ(view.duration_text, L"-");
    EXPECT_EQ(view.fade_in_text, L"");
    EXPECT_EQ(view.fade_out_text, L"");
}

TEST_F(AudioPageTest, ChoosingAThreeMinuteFileStartsAtZeroForTenSecondsWithRangesFromItsLength) {
    audio().fade_in = 3;
    const std::wstring path = tone("three.wav", 180);
    // A successful choice returns no warning, opens the file once and clears pending_path
    // afterwards.
    EXPECT_FALSE(choose_audio_media(page_, path, loader()).has_value());
    EXPECT_EQ(opened_, std::vector<std::wstring>{path});
    EXPECT_TRUE(page_->pending_path.empty());
    EXPECT_EQ(audio().media, path);
    EXPECT_EQ(audio().start, 0);
    // 180 s is longer than 10 s, so the duration is capped at 10; the start slider ends at 179,
    // which is length - 1, and the duration slider ends at 180.
    EXPECT_EQ(audio().duration, 10);
    EXPECT_EQ(audio().fade_in, 3); // fades are kept

    const AudioPageView view = audio_page_view(page_);
    EXPECT_EQ(view.media, path);
    EXPECT_TRUE(view.options_enabled);
    EXPECT_TRUE(view.adjustable);
    EXPECT_EQ(view.start, (SliderState{0, 179, 22, 0}));
    EXPECT_EQ(view.duration, (SliderState{0, 180, 22, 10}));
    EXPECT_EQ(view.start_text, L"( 0:00 s )");
    EXPECT_EQ(view.duration_text, L"( 0:10 s )");
    EXPECT_EQ(view.fade_max, 180);
    EXPECT_EQ(view.fade_in_text, L"3 s");
    EXPECT_EQ(view.fade_out_text, L"0 s");
}

TEST_F(AudioPageTest, AShortFileGetsItsWholeLengthAsDuration) {
    // 6 s is under the 10 s cap, so the whole file becomes the duration, and the duration slider's
    // range is 0..6.
    EXPECT_FALSE(choose_audio_media(page_, tone("six.wav", 6), loader()).has_value());
    EXPECT_EQ(audio().duration, 6);
    EXPECT_EQ(audio_page_view(page_).duration, (SliderState{0, 6, 0, 6}));
}

TEST_F(AudioPageTest, MovingTheStartShortensTheDurationToWhatIsLeft) {
    ASSERT_FALSE(choose_audio_media(page_, tone("three.wav", 180), loader()).has_value());
    // 180 - 175 leaves 5 s, so the duration drops from 10 to 5; 175 s reads as 2:55.
    EXPECT_TRUE(set_audio_start(page_, 175));
    EXPECT_EQ(audio().duration, 5);
    const AudioPageView view = audio_page_view(page_);
    EXPECT_EQ(view.duration, (SliderState{0, 5, 0, 5}));
    EXPECT_EQ(view.start_text, L"( 2:55 s )");
    EXPECT_EQ(view.duration_text, L"( 0:05 s )");

    EXPECT_FALSE(set_audio_duration(page_, 6)); // beyond the end
    EXPECT_TRUE(set_audio_duration(page_, 4));
    EXPECT_FALSE(set_audio_start(page_, 180)); // the last start is length - 1
    EXPECT_FALSE(set_audio_start(page_, -1));
    // Rejected calls change nothing: start and duration keep the last accepted values.
    EXPECT_EQ(audio().start, 175);
    EXPECT_EQ(audio().duration, 4);
}

TEST_F(AudioPageTest, FadeArrowsStayWithinZeroAndTheMediaLength) {
    ASSERT_FALSE(choose_audio_media(page_, tone("six.wav", 6), loader()).has_value());
    struct Case {
        AudioFade which;
        int32_t value;
        bool accepted;
    };
    // Fades accept any value from 0 up to and including the media length (6 here); 7 and -1 are
    // refused.
    const Case cases[] = {{AudioFade::FadeIn, 6, true},   {AudioFade::FadeIn, 7, false},
                          {AudioFade::FadeIn, -1, false}, {AudioFade::FadeOut, 0, true},
                          {AudioFade::FadeOut, 3, true},  {AudioFade::FadeOut, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.which) << " <- " << c.value);
        EXPECT_EQ(set_audio_fade(page_, c.which, c.value), c.accepted);
    }
    EXPECT_EQ(audio().fade_in, 6);
    EXPECT_EQ(audio().fade_out, 3);
    EXPECT_EQ(audio_page_view(page_).fade_out_text, L"3 s");
}

TEST_F(AudioPageTest, AFileThePlayerRejectsLeavesTheEffectWithoutMedia) {
    ASSERT_FALSE(choose_audio_media(page_, tone("six.wav", 6), loader()).has_value());
    write_text_file(tc_.dir / "notes.wav", "not a sound at all");

    // A chosen file the player cannot open clears the media the alarm had, unlike a typed path
    // (see the last test).
    const auto warning = choose_audio_media(page_, wide(tc_.dir / "notes.wav"), loader());
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->caption, L"Unable to Load");
    EXPECT_EQ(warning->text, L"The selected file is not supported by the media player, or the system media "
                             L"player is currently unavailable.");
    EXPECT_TRUE(audio().media.empty());
    EXPECT_TRUE(page_->pending_path.empty());
    EXPECT_FALSE(audio_page_view(page_).options_enabled);
}

TEST_F(AudioPageTest, ShowingTheTabReopensTheFileEachTime) {
    const std::wstring path = tone("six.wav", 6);
    audio().media = path;
    // Every reopen calls the loader again, even for the same path.
    EXPECT_FALSE(reopen_audio_media(page_, loader()).has_value());
    EXPECT_FALSE(reopen_audio_media(page_, loader()).has_value());
    EXPECT_EQ(opened_, (std::vector<std::wstring>{path, path}));
    EXPECT_EQ(page_->media_length, 6);
    EXPECT_TRUE(page_->pending_path.empty());
}

TEST_F(AudioPageTest, AStoredFileThatNoLongerOpensKeepsItsSettingsUntilANewFileIsChosen) {
    const std::wstring path = tone("three.wav", 180);
    audio().media = path;
    audio().start = 30;
    audio().duration = 75;
    audio().fade_out = 4;
    ASSERT_FALSE(reopen_audio_media(page_, loader()).has_value());
    std::filesystem::remove(tc_.dir / "three.wav");

    // A stored file that fails on reopen gives a shorter warning than a chosen file does. The
    // media length falls to 0, which makes the sliders and fades refuse changes while the stored
    // values stay.
    const auto warning = reopen_audio_media(page_, loader());
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->caption, L"Unable to Load");
    EXPECT_EQ(warning->text, L"The selected file is not supported by the media player.");
    EXPECT_EQ(page_->media_length, 0);

    const AudioPageView view = audio_page_view(page_);
    EXPECT_EQ(view.media, path);
    EXPECT_TRUE(view.options_enabled);
    EXPECT_FALSE(view.adjustable);
    EXPECT_EQ(view.start_text, L"( 0:30 s )");
    EXPECT_EQ(view.duration_text, L"( 1:15 s )");
    EXPECT_EQ(view.fade_out_text, L"4 s");
    EXPECT_FALSE(set_audio_start(page_, 0));
    EXPECT_FALSE(set_audio_duration(page_, 0));
    EXPECT_FALSE(set_audio_fade(page_, AudioFade::FadeOut, 0));
    EXPECT_EQ(audio().media, path);
    EXPECT_EQ(audio().start, 30);
    EXPECT_EQ(audio().duration, 75);
    EXPECT_EQ(audio().fade_out, 4);
}

TEST(AudioPageTexts, PositionsReadAsMinutesAndSeconds) {
    const std::pair<int32_t, const wchar_t*> cases[] = {{0, L"( 0:00 s )"},
                                                        {5, L"( 0:05 s )"},
                                                        {75, L"( 1:15 s )"},
                                                        {600, L"( 10:00 s )"},
                                                        {3599, L"( 59:59 s )"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(position_text(seconds), text) << seconds;
    EXPECT_EQ(fade_text(12), L"12 s");
}

TEST_F(AudioPageTest, MediaOfAnHourOrMoreShowsNoPositionTexts) {
    audio().media = L"long.ogg";
    audio().duration = 10;
    // media_length is set directly, without the loader; 3599 s still gets position texts, while
    // 3600 s gets empty ones.
    page_->media_length = 3599;
    EXPECT_EQ(audio_page_view(page_).duration_text, L"( 0:10 s )");
    page_->media_length = 3600;
    EXPECT_EQ(audio_page_view(page_).start_text, L"");
    EXPECT_EQ(audio_page_view(page_).duration_text, L"");
}

TEST_F(AudioPageTest, MeasuringAFileLeavesThePlayerAloneWhileAnEffectSetPlaysOnIt) {
    engine::WMAudioPlayer_t* player = tc_.context->audio_player;
    // The shared player is given a 20 s file first, so the test can see afterwards whether
    // measuring replaced it.
    ASSERT_TRUE(engine::WMAudioPlayer::set_current_file(player, tone("ringing.wav", 20)));
    AlarmWindow window;
    EffectSet ringing;
    // With an alarm window that has an audio owner, measuring must not load into the shared
    // player, yet the page still learns the 6 s length.
    window.audio_owner = &ringing;
    tc_.context->alarm_window = &window;

    EXPECT_FALSE(choose_audio_media(page_, tone("six.wav", 6), loader()).has_value());
    EXPECT_EQ(page_->media_length, 6);
    EXPECT_EQ(engine::WMAudioPlayer::get_duration_seconds(player), 20); // still the ringing file
    // The window is a local, so the context must not keep pointing at it after the test.
    tc_.context->alarm_window = nullptr;
}

TEST_F(AudioPageTest, ATypedPathThePlayerRejectsKeepsTheSoundTheAlarmHad) {
    const std::wstring six = tone("six.wav", 6);
    ASSERT_FALSE(choose_audio_media(page_, six, loader()).has_value());
    ASSERT_TRUE(set_audio_start(page_, 2));
    write_text_file(tc_.dir / "notes.wav", "not a sound at all");

    // A typed path the player rejects keeps the old media with start 2 and duration 4 (6 - 2). The
    // page also keeps the old length, so the sliders stay adjustable.
    const auto warning = type_audio_media(page_, wide(tc_.dir / "notes.wav"), loader());
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(audio().media, six);
    EXPECT_EQ(audio().start, 2);
    EXPECT_EQ(audio().duration, 4);
    EXPECT_TRUE(audio_page_view(page_).adjustable) << "the length of the kept sound is kept too";

    // A typed path that opens is taken as a chosen one is.
    const std::wstring nine = tone("nine.wav", 9);
    // An accepted typed path resets as a choice does: start 0, and the whole 9 s as duration
    // because it is under the cap.
    EXPECT_FALSE(type_audio_media(page_, nine, loader()).has_value());
    EXPECT_EQ(audio().media, nine);
    EXPECT_EQ(audio().start, 0);
    EXPECT_EQ(audio().duration, 9);

    remove_audio_media(page_);
    EXPECT_TRUE(audio().media.empty());
    EXPECT_FALSE(audio_page_view(page_).options_enabled);
}
