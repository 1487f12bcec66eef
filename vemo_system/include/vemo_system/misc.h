// Clock, log, number text and random seed.
#pragma once

#include <cstdint>
#include <string>

#include "vemo_system/api.h"

namespace engine {

namespace Timers {
// Monotonic milliseconds in 32 bits; compare by unsigned difference, which wraps.
VEMO_API uint32_t get_system_time_milliseconds();
} // namespace Timers

namespace SystemLog {
// Later writes append to this file (UTF-8). Until set, writes go nowhere.
VEMO_API void set_filename(const std::wstring& path);
VEMO_API std::wstring get_filename();
// Appends one line "YYYY-MM-DD HH:MM:SS  text" in local time. Never fails its caller.
// With flush set the line reaches the file before the call returns.
VEMO_API void write(const std::wstring& text, bool flush);
} // namespace SystemLog

namespace Strings {
VEMO_API std::wstring int_to_string(int64_t value);
} // namespace Strings

namespace Numeric {
VEMO_API void seed_random(uint32_t seed);
// 0 .. RAND_MAX from the seeded generator.
VEMO_API int32_t random_int();
} // namespace Numeric

} // namespace engine
