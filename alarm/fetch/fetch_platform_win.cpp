#include "fetch/fetch_platform.h"

#include <algorithm>

#include <windows.h>

void end_with_parent_process() {}

// Straight to the handle: the C runtime's text mode would turn every line feed into two bytes.
bool write_to_standard_output(const char* bytes, std::size_t count) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return false;
    while (count > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
        if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}
