/*
 * Handles tolvane-fetch's system needs on Linux: the kernel kills this process when its parent
 * ends, and the body goes out in as many writes as needed.
 */
#include "fetch/fetch_platform.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

void end_with_parent_process() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool write_to_standard_output(const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, count);
        // A signal interrupted the call before anything was written, so it is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
