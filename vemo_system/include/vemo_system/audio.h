// One media player for sound files (any format the desktop's media framework decodes).
#pragma once

#include <cstdint>
#include <string>

#include "vemo_system/api.h"

namespace engine {

struct WMAudioPlayer_t;

namespace WMAudioPlayer {
// Plays through the desktop's sound output; the environment variable VEMO_AUDIO_SINK names
// another sink element (for example "fakesink"). Null when the media framework is unavailable.
VEMO_API WMAudioPlayer_t* create();
VEMO_API void release(WMAudioPlayer_t*& player);
// Opens a file, stopped at position 0. True only when it can be played; waits a bounded time.
VEMO_API bool set_current_file(WMAudioPlayer_t* player, const std::wstring& path);
// Length of the file last opened in whole seconds (truncated); 0 when nothing is open.
VEMO_API int32_t get_duration_seconds(WMAudioPlayer_t* player);
VEMO_API bool set_position_seconds(WMAudioPlayer_t* player, int32_t seconds);
// Whole seconds from the start of the file; 0 when nothing is open.
VEMO_API int32_t get_position_seconds(WMAudioPlayer_t* player);
VEMO_API bool play(WMAudioPlayer_t* player);
// Harmless when idle; keeps the file open, position unchanged.
VEMO_API void stop(WMAudioPlayer_t* player);
VEMO_API bool is_playing(WMAudioPlayer_t* player);
// While on, the end of the file leads straight back to its start without a gap, so playback goes
// on until stop; each pass after the first plays the whole file. Off, playback ends at the end
// of the file as usual (the pass under way plays out). Kept across files; off for a new player.
VEMO_API void set_looping(WMAudioPlayer_t* player, bool on);
VEMO_API bool is_looping(WMAudioPlayer_t* player);
// 0..100, clamped; applies at once, also during playback.
VEMO_API void set_volume(WMAudioPlayer_t* player, int32_t level);
VEMO_API int32_t get_volume(WMAudioPlayer_t* player);
// The level treated as full volume: 100.
VEMO_API int32_t get_reference_volume(WMAudioPlayer_t* player);
} // namespace WMAudioPlayer

} // namespace engine
