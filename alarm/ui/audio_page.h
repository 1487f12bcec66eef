// The audio page of the alarm editor: media file, start position, playback duration and the two
// volume fades of the working copy's audio effect. The ranges follow the media's length, which
// the page learns by opening the file on the audio player; the window layer only applies what
// these functions decide.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/user_message.h"

struct AlarmEditor;

struct AudioPage {
    AlarmEditor* editor = nullptr;
    std::wstring pending_path; // the file the "Loading Media..." window is to open; empty otherwise
    int32_t media_length = 0;  // whole seconds; 0 when the media could not be opened
    int32_t probed_length = 0; // the length the last successful open of pending_path reported
};

AudioPage* create_audio_page_record(AlarmEditor* editor);
void destroy_audio_page_record(AudioPage*& page);
// The working copy has an audio effect object the page can edit.
bool audio_page_has_effect(const AudioPage* page);

// Opens pending_path and records its length: the work of the "Loading Media..." window. Uses the
// program's audio player, unless a running effect set is playing on it; a private player then
// measures the file so that the sound of a ringing alarm or a preview is not cut off.
bool probe_pending_media(AudioPage* page);
// Runs probe_pending_media for the page, under whatever the window layer shows meanwhile.
using MediaLoader = std::function<bool(AudioPage*)>;

// The tab is shown: reopen the working copy's media to learn its length. Gives the warning to
// show when the stored file no longer opens (its path, start and duration are kept).
std::optional<UserMessage> reopen_audio_media(AudioPage* page, const MediaLoader& load_media);
// The user picked a media file. Opened: start 0, duration the length but at most 10 s. Not
// opened: the warning to show, and the effect loses its media.
std::optional<UserMessage> choose_audio_media(AudioPage* page, const std::wstring& path,
                                              const MediaLoader& load_media);

// The user typed a path into the media field. Opened: as choose_audio_media. Not opened: the
// warning, and the effect keeps its media, start and duration, as a mistyped path must not lose
// the sound the alarm had.
std::optional<UserMessage> type_audio_media(AudioPage* page, const std::wstring& path,
                                            const MediaLoader& load_media);
// The user emptied the media field: the alarm plays no sound.
void remove_audio_media(AudioPage* page);

struct SliderState {
    int32_t min = 0, max = 0, page_size = 0, position = 0;
    bool operator==(const SliderState&) const = default;
};

// Everything the page's controls show.
struct AudioPageView {
    std::wstring media;
    bool options_enabled = false; // labels, position texts, fade edits, titles
    bool adjustable = false;      // the sliders and fade arrows can move (the media has a length)
    SliderState start, duration;
    std::wstring start_text, duration_text; // "( m:ss s )", "-" without media, empty for an hour or more
    int32_t fade_max = 0;                   // the fade arrows run from 0 to this
    int32_t fade_in = 0, fade_out = 0;
    std::wstring fade_in_text, fade_out_text; // "3 s"; empty without media
};
// The media text is "Built-in alarm sound" for the built-in sound, else the path.
AudioPageView audio_page_view(const AudioPage* page);
// "Built-in..." beside "Select Media": back to the built-in sound, as if it had been chosen.
std::optional<UserMessage> choose_builtin_sound(AudioPage* page, const MediaLoader& load_media);

// "( 1:15 s )" for 75.
std::wstring position_text(int32_t seconds);
// "3 s" for 3.
std::wstring fade_text(int32_t seconds);

// The start slider moved to p: the duration shrinks to what is left after p. False (nothing
// changes) when p is outside the slider's range.
bool set_audio_start(AudioPage* page, int32_t position);
bool set_audio_duration(AudioPage* page, int32_t position);

enum class AudioFade : int32_t { FadeIn, FadeOut };
// One step of a fade arrow: false (nothing changes) outside 0 to the media length.
bool set_audio_fade(AudioPage* page, AudioFade which, int32_t value);
