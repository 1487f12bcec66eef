// Both sides of tolvane-fetch's command line. Each bound is one option with a decimal value; the
// table below is the only place that names them.
#include "fetch/fetch_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Exactly one of the two member pointers is set in each entry; it picks the field to fill and
// whether its range is 64-bit or 32-bit.
struct Option {
    const char* name;
    int64_t UpdateFetchBounds::*wide = nullptr;
    int32_t UpdateFetchBounds::*narrow = nullptr;
};

// fetch_program_arguments writes the options in this order; the parser takes them in any order,
// and when one repeats, the last value wins.
const Option options[] = {
    {"--max-body-bytes", &UpdateFetchBounds::max_body_bytes, nullptr},
    {"--connect-timeout", nullptr, &UpdateFetchBounds::connect_timeout_seconds},
    {"--low-speed-limit", nullptr, &UpdateFetchBounds::low_speed_bytes_per_second},
    {"--low-speed-time", nullptr, &UpdateFetchBounds::low_speed_seconds},
    {"--timeout", nullptr, &UpdateFetchBounds::timeout_seconds},
    {"--max-redirects", nullptr, &UpdateFetchBounds::max_redirects},
};

// A whole decimal number within [low, high], nothing else.
bool read_number(const char* text, int64_t low, int64_t high, int64_t& value) {
    // strtoll would skip leading blanks and accept a plus sign, so those are refused here; a minus
    // sign parses but then fails the low bound.
    if (*text == '\0' || std::strchr("+ \t", *text) != nullptr)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // errno catches a value beyond long long, and end catches trailing text, as in "10s".
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

} // namespace

std::vector<std::string> fetch_program_arguments(const std::string& program, const std::string& url,
                                                 const UpdateFetchBounds& bounds) {
    std::vector<std::string> argv = {program};
    for (const Option& option : options) {
        argv.push_back(option.name);
        argv.push_back(std::to_string(option.wide != nullptr ? bounds.*option.wide : bounds.*option.narrow));
    }
    argv.push_back("--");
    argv.push_back(url);
    return argv;
}

bool parse_fetch_program_arguments(int argc, const char* const* argv, std::string& url,
                                   UpdateFetchBounds& bounds, std::string& error) {
    int i = 1;
    // Each option takes two slots, name then value; the loop stops at "--" or at the end of argv.
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        const Option* found = nullptr;
        for (const Option& option : options)
            if (std::strcmp(argv[i], option.name) == 0)
                found = &option;
        if (found == nullptr) {
            error = std::string("unknown option ") + argv[i];
            return false;
        }
        // Narrow fields top out at 2147483647, so the cast below never truncates.
        const int64_t high = found->wide != nullptr ? std::numeric_limits<int64_t>::max()
                                                    : std::numeric_limits<int32_t>::max();
        int64_t value = 0;
        if (i + 1 >= argc || !read_number(argv[i + 1], 0, high, value)) {
            error = std::string(argv[i]) + " needs a whole number from 0 to " + std::to_string(high);
            return false;
        }
        if (found->wide != nullptr)
            bounds.*found->wide = value;
        else
            bounds.*found->narrow = static_cast<int32_t>(value);
    }
    // i now indexes "--", or equals argc if it never came; exactly the URL must follow, e.g. prog
    // --timeout 5 -- URL gives argc 5 and i 3.
    if (i + 2 != argc) {
        error = "expected -- and one URL after the options";
        return false;
    }
    url = argv[i + 1];
    return true;
}
