// Small services of the engine library: the monotonic millisecond clock, the system log,
// number text and the random seed.
//
// The log is plain UTF-8 text, one line per write, in local time:
//
//   2026-12-16 07:53:00  Unable to load alarms from disk.
//
// Each write opens, appends and closes the file, so a line is on disk when write returns and
// a log that cannot be opened (full disk, removed folder) costs the caller nothing.
#include "vemo_system/misc.h"

#include "native_path.h"
#include "vemo_system/files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

namespace engine {

namespace Timers {
uint32_t get_system_time_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms); // wraps after 49.7 days; callers compare differences
}
} // namespace Timers

namespace SystemLog {
namespace {
// The one log file of the process, set once at start-up by the application.
std::mutex log_mutex;
std::wstring log_path;

std::string local_time_stamp() {
    const time_t now = time(nullptr);
    tm local{};
    char text[32] = "0000-00-00 00:00:00";
    if (localtime_r(&now, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
} // namespace

void set_filename(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log_path = path;
}

std::wstring get_filename() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log_path;
}

void write(const std::wstring& text, bool /*flush: every line is flushed*/) {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (log_path.empty())
        return;
    std::string line = local_time_stamp();
    line += "  ";
    // One message is one line: embedded line breaks would split it.
    for (const char c : Files::to_utf8(text))
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::ofstream file(native_path(log_path), std::ios::binary | std::ios::app);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    file.close();
    const bool written = !file.fail();
    // A full or read-only disk must not swallow the very line that says why a save failed: the
    // session's own log gets it instead.
    if (!written)
        fwrite(line.data(), 1, line.size(), stderr);
}
} // namespace SystemLog

namespace Strings {
std::wstring int_to_string(int64_t value) {
    return std::to_wstring(value);
}
} // namespace Strings

namespace Numeric {
void seed_random(uint32_t seed) {
    srand(seed);
}
int32_t random_int() {
    return rand();
}
} // namespace Numeric

} // namespace engine
