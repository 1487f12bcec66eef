/*
 * Keeps the watcher's record of abnormal ends and writes and reads the two texts passed between
 * the watcher and the program: the restart argument and the given-up file. note_abnormal_end drops
 * old entries from a CrashHistory before counting the new one. Each writer here has a matching
 * parser, and every free-text "how" passes through printable on both sides.
 */
#include "context/crash_restart.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Keeps only bytes 0x20 to 0x7e, at most 120 of them. A how text therefore holds no newline that
// could split a line of the given-up file.
std::string printable(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (kept.size() >= 120)
            break;
        if (c >= 0x20 && c < 0x7f)
            kept += c;
    }
    return kept;
}

// A whole decimal number (optionally negative) taking all of text.
bool whole_number(const std::string& text, int64_t& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first byte that is not a digit. Requiring end to reach the text's end
    // rejects "12x", and errno rejects values out of range.
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = static_cast<int64_t>(read);
    return true;
}

} // namespace

bool note_abnormal_end(CrashHistory& history, int64_t steady_seconds) {
    auto& ends = history.ends;
    // Ends as old as the window are dropped before counting. With a 600 s window, ends at 0 and
    // 100 and a new one at 650 leave 100 and 650; 2 < 3, so a restart follows.
    ends.erase(
        std::remove_if(ends.begin(), ends.end(),
                       [steady_seconds](int64_t at) { return steady_seconds - at >= CRASH_WINDOW_SECONDS; }),
        ends.end());
    ends.push_back(steady_seconds);
    return static_cast<int>(ends.size()) < CRASH_RESTART_LIMIT;
}

std::string restarted_after_crash_argument(int64_t ended_at, const std::string& how) {
    return std::string(RESTARTED_AFTER_CRASH_OPTION) + std::to_string(ended_at) + ":" + printable(how);
}

bool parse_restarted_after_crash(const std::string& argument, int64_t& ended_at, std::string& how) {
    const std::string option = RESTARTED_AFTER_CRASH_OPTION;
    if (argument.compare(0, option.size(), option) != 0)
        return false;
    const std::string rest = argument.substr(option.size());
    const size_t colon = rest.find(':');
    int64_t at = 0;
    // The time must be positive. Everything after the first colon is the how text, so how may
    // itself hold colons.
    if (!whole_number(rest.substr(0, colon), at) || at <= 0)
        return false;
    ended_at = at;
    how = colon == std::string::npos ? std::string() : printable(rest.substr(colon + 1));
    return true;
}

std::string restart_stopped_text(const std::vector<AbnormalEnd>& ends) {
    std::string text;
    for (const AbnormalEnd& end : ends)
        text += std::to_string(end.at) + " " + printable(end.how) + "\n";
    return text;
}

std::vector<AbnormalEnd> parse_restart_stopped(const std::string& text) {
    std::vector<AbnormalEnd> ends;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        int64_t at = 0;
        if (whole_number(line.substr(0, space), at) && at > 0)
            ends.push_back(
                {at, space == std::string::npos ? std::string() : printable(line.substr(space + 1))});
    }
    return ends;
}
