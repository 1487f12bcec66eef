// What tolvane-fetch needs of the system.
#pragma once

#include <cstddef>

// Ends this program when the program that started it ends (on Windows the job Tolvane puts it
// in does that already).
void end_with_parent_process();
// Writes all of the bytes to standard output, unchanged; false when that fails.
bool write_to_standard_output(const char* bytes, std::size_t count);
