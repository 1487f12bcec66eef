// The bounds of every HTTP transfer, apart from the loader that applies them, so that a program
// which only hands them on (to tolvane-fetch, on its command line) needs no HTTP library.
#pragma once

#include <cstdint>

namespace engine {

// The defaults end any transfer within one minute. A time of 0 switches that bound off, as
// libcurl reads it (an installer download may take as long as the user lets it), and so does a
// low-speed rate of 0.
struct transfer_bounds {
    int64_t max_body_bytes = 4 * 1024 * 1024;
    int32_t connect_timeout_seconds = 15;
    int32_t low_speed_bytes_per_second = 100; // slower than this ...
    int32_t low_speed_seconds = 20;           // ... for this long fails
    int32_t timeout_seconds = 50;             // the whole transfer, redirects included
    int32_t max_redirects = 5;

    bool operator==(const transfer_bounds&) const = default;
};

} // namespace engine
