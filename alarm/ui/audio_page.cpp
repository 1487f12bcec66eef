// The audio page's decisions. The page edits the working copy's AudioEffect in place. The useful
// ranges depend on the media's length, so the file is opened to measure it whenever it is chosen
// and whenever the tab is shown.
//
// A stored file that no longer opens keeps its path, start, duration and fades: the page shows
// them, and the sliders and fade arrows stay disabled (the length is 0, so there is no range to
// move in) until the user chooses a file that opens. A stored start beyond the end of a file that
// has become shorter is likewise kept until the user moves a slider.
#include "ui/audio_page.h"

#include <algorithm>
#include <new>

#include "context/app_context.h"
#include "model/builtin_media.h"
#include "presentation/alarm_window.h"
#include "ui/alarm_editor.h"

#include "vemo_system/audio.h"
#include "vemo_system/misc.h"

namespace {

// What a new file's duration starts at, when the file is at least that long.
constexpr int32_t kDefaultDuration = 10;
// From this length on the position texts are left empty.
constexpr int32_t kLongMedia = 3600;

AudioEffect* audio_of(const AudioPage* page) {
    if (page == nullptr || page->editor == nullptr || page->editor->alarm == nullptr ||
        page->editor->alarm->effects == nullptr)
        return nullptr;
    return page->editor->alarm->effects->audio;
}

// The effect has media the player measured to a length: only then can the controls move.
AudioEffect* adjustable_audio(const AudioPage* page) {
    AudioEffect* audio = audio_of(page);
    if (audio == nullptr || audio->media.empty() || page->media_length <= 0)
        return nullptr;
    return audio;
}

bool open_and_measure(engine::WMAudioPlayer_t* player, const std::wstring& path, int32_t& length) {
    if (!engine::WMAudioPlayer::set_current_file(player, path))
        return false;
    length = engine::WMAudioPlayer::get_duration_seconds(player);
    return true;
}

} // namespace

AudioPage* create_audio_page_record(AlarmEditor* editor) {
    auto* page = new (std::nothrow) AudioPage;
    if (page != nullptr)
        page->editor = editor;
    return page;
}

void destroy_audio_page_record(AudioPage*& page) {
    delete page;
    page = nullptr;
}

bool audio_page_has_effect(const AudioPage* page) {
    return audio_of(page) != nullptr;
}

bool probe_pending_media(AudioPage* page) {
    if (page == nullptr || page->editor == nullptr || page->editor->context == nullptr)
        return false;
    AppContext* context = page->editor->context;
    engine::WMAudioPlayer_t* player = shared_audio_player(context);
    if (player == nullptr)
        return false; // no media framework: nothing could open the file
    int32_t length = 0;
    bool opened = false;
    const bool player_in_use =
        context->alarm_window != nullptr && context->alarm_window->audio_owner != nullptr;
    if (player_in_use) {
        // Opening a file on the shared player would silence whatever it plays now.
        engine::WMAudioPlayer_t* probe = engine::WMAudioPlayer::create();
        if (probe == nullptr)
            return false;
        opened = open_and_measure(probe, page->pending_path, length);
        engine::WMAudioPlayer::release(probe);
    } else {
        opened = open_and_measure(player, page->pending_path, length);
    }
    if (opened)
        page->probed_length = length;
    return opened;
}

std::optional<UserMessage> reopen_audio_media(AudioPage* page, const MediaLoader& load_media) {
    AudioEffect* audio = audio_of(page);
    if (audio == nullptr || audio->media.empty())
        return std::nullopt;
    std::optional<UserMessage> warning;
    page->pending_path = audio->media;
    if (load_media(page)) {
        page->media_length = page->probed_length;
    } else {
        warning = UserMessage{tr(L"Unable to Load"),
                              tr(L"The selected file is not supported by the media player.")};
        page->media_length = 0;
    }
    page->pending_path.clear();
    return warning;
}

std::optional<UserMessage> choose_audio_media(AudioPage* page, const std::wstring& path,
                                              const MediaLoader& load_media) {
    AudioEffect* audio = audio_of(page);
    if (audio == nullptr)
        return std::nullopt;
    std::optional<UserMessage> warning;
    page->pending_path = path;
    if (load_media(page)) {
        page->media_length = page->probed_length;
        audio->start = 0;
        audio->duration = std::min(page->media_length, kDefaultDuration);
        audio->media = page->pending_path;
    } else {
        warning = UserMessage{tr(L"Unable to Load"),
                              tr(L"The selected file is not supported by the media player, or the "
                                 "system media player is currently unavailable.")};
        audio->media.clear();
        page->media_length = 0;
    }
    page->pending_path.clear();
    return warning;
}

std::optional<UserMessage> type_audio_media(AudioPage* page, const std::wstring& path,
                                            const MediaLoader& load_media) {
    AudioEffect* audio = audio_of(page);
    if (audio == nullptr)
        return std::nullopt;
    const std::wstring kept_media = audio->media;
    const int32_t kept_length = page->media_length;
    const int32_t kept_start = audio->start;
    const int32_t kept_duration = audio->duration;
    std::optional<UserMessage> warning = choose_audio_media(page, path, load_media);
    if (warning) {
        audio->media = kept_media;
        page->media_length = kept_length;
        audio->start = kept_start;
        audio->duration = kept_duration;
    }
    return warning;
}

void remove_audio_media(AudioPage* page) {
    if (AudioEffect* audio = audio_of(page)) {
        audio->media.clear();
        page->media_length = 0;
    }
}

std::wstring position_text(int32_t seconds) {
    const int32_t minutes = seconds / 60;
    const int32_t rest = seconds % 60;
    // TRANSLATORS: a position in the sound, in minutes and seconds ("1:05"); "s" is the unit.
    return fill_placeholders(tr(L"( %s s )"),
                             {engine::Strings::int_to_string(minutes) + L":" + (rest < 10 ? L"0" : L"") +
                              engine::Strings::int_to_string(rest)});
}

std::wstring fade_text(int32_t seconds) {
    // TRANSLATORS: a number of seconds; "s" is the unit.
    return fill_placeholders(tr(L"%s s"), {engine::Strings::int_to_string(seconds)});
}

AudioPageView audio_page_view(const AudioPage* page) {
    AudioPageView view;
    const AudioEffect* audio = audio_of(page);
    if (audio == nullptr)
        return view;
    view.media = is_builtin_sound(audio->media) ? builtin_sound_name() : audio->media;
    if (audio->media.empty()) {
        view.start_text = L"-";
        view.duration_text = L"-";
        return view;
    }
    const int32_t length = std::max(page->media_length, 0);
    view.options_enabled = true;
    view.adjustable = length > 0;
    const int32_t start_max = std::max(length - 1, 0);
    view.start = SliderState{0, start_max, length / 8, audio->start};
    const int32_t left = std::max(length - audio->start, 0);
    view.duration = SliderState{0, left, left / 8, audio->duration};
    if (length < kLongMedia) {
        view.start_text = position_text(audio->start);
        view.duration_text = position_text(audio->duration);
    }
    view.fade_max = length;
    view.fade_in = audio->fade_in;
    view.fade_out = audio->fade_out;
    view.fade_in_text = fade_text(audio->fade_in);
    view.fade_out_text = fade_text(audio->fade_out);
    return view;
}

bool set_audio_start(AudioPage* page, int32_t position) {
    AudioEffect* audio = adjustable_audio(page);
    if (audio == nullptr || position < 0 || position > page->media_length - 1)
        return false;
    audio->start = position;
    audio->duration = std::min(audio->duration, page->media_length - position);
    return true;
}

bool set_audio_duration(AudioPage* page, int32_t position) {
    AudioEffect* audio = adjustable_audio(page);
    if (audio == nullptr || position < 0 || position > page->media_length - audio->start)
        return false;
    audio->duration = position;
    return true;
}

bool set_audio_fade(AudioPage* page, AudioFade which, int32_t value) {
    AudioEffect* audio = adjustable_audio(page);
    if (audio == nullptr || value < 0 || value > page->media_length)
        return false;
    (which == AudioFade::FadeIn ? audio->fade_in : audio->fade_out) = value;
    return true;
}

std::optional<UserMessage> choose_builtin_sound(AudioPage* page, const MediaLoader& load_media) {
    return choose_audio_media(page, BUILTIN_SOUND_PATH, load_media);
}
