// Keeping a copy of a user file that is about to be replaced because it could not be read whole.
#pragma once

#include <string>

// Copies an existing file to "<path>.bak-YYYYMMDD-HHMMSS" (local time; "-2", "-3"... when that
// name is taken) and logs the copy's path. Gives the copy's path, or empty when there was no
// file or it could not be copied (which is logged too).
std::wstring keep_backup_of_damaged_file(const std::wstring& path);
