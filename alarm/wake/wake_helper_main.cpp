// tolvane-wake: holds the wake-up timer for Tolvane when only this program, not Tolvane, has the
// capability CAP_WAKE_ALARM (README, "Waking the computer"). It sets a timerfd on
// CLOCK_REALTIME_ALARM to the moments Tolvane sends and does nothing else; see
// context/wake_helper_protocol.h for the lines it reads and writes.
//
// It links nothing but the C and C++ runtimes, which the loader finds in the system's folders
// even in the secure mode a file capability brings, reads no environment, opens no file and takes
// only whole numbers from its input; the worst its caller can do with it is wake the computer,
// which is what the capability is for.
#include "context/wake_helper_protocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

bool write_line(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string failure_words(const char* kind, const char* call, int error) {
    return std::string(kind) + " " + std::to_string(error) + " " + call + ": " + std::strerror(error);
}

// The next line of input without its '\n'; false at the end of input or on a line too long.
bool read_line(std::string& pending, std::string& line) {
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        if (pending.size() >= static_cast<size_t>(WAKE_HELPER_LINE_MAX))
            return false;
        char buffer[WAKE_HELPER_LINE_MAX];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(got));
    }
}

// "set <seconds>": the seconds as a whole number, nothing after it.
bool parse_set(const std::string& line, long long& seconds) {
    const std::string prefix = std::string(WAKE_HELPER_SET) + " ";
    if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size())
        return false;
    const char* digits = line.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    seconds = std::strtoll(digits, &end, 10);
    return errno == 0 && end != digits && *end == '\0' && seconds >= 0 && seconds < LLONG_MAX;
}

} // namespace

int main() {
    // A caller that went away must not kill the helper in the middle of a write; the write fails
    // and the helper ends.
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd < 0) {
        write_line(failure_words(WAKE_HELPER_REFUSED, "timerfd_create", errno));
        return 1;
    }
    // The kernel checks the capability again on setting; ask now so a refusal comes at once.
    const itimerspec off{};
    if (timerfd_settime(fd, 0, &off, nullptr) != 0) {
        write_line(failure_words(WAKE_HELPER_REFUSED, "timerfd_settime", errno));
        return 1;
    }
    if (!write_line(WAKE_HELPER_READY))
        return 1;

    std::string pending;
    std::string line;
    while (read_line(pending, line)) {
        long long seconds = 0;
        std::string answer = WAKE_HELPER_OK;
        if (line == WAKE_HELPER_CLEAR) {
            if (timerfd_settime(fd, 0, &off, nullptr) != 0)
                answer = failure_words(WAKE_HELPER_ERROR, "timerfd_settime", errno);
        } else if (parse_set(line, seconds)) {
            itimerspec when{};
            when.it_value.tv_sec = static_cast<time_t>(seconds);
            // An absolute time of 0 would clear the timer instead of setting it.
            if (when.it_value.tv_sec == 0)
                when.it_value.tv_nsec = 1;
            if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
                answer = failure_words(WAKE_HELPER_ERROR, "timerfd_settime", errno);
        } else {
            answer = failure_words(WAKE_HELPER_ERROR, "request", EINVAL);
        }
        if (!write_line(answer))
            break;
    }
    close(fd);
    return 0;
}
