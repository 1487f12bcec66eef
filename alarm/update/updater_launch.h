// Starting the web updater: it is copied out of the program folder into the data directory and
// started from there, so that an installer may replace the program folder while it runs.
#pragma once

#include <string>

// The updater beside the program, and the copy that is started.
inline constexpr const wchar_t* updater_file_name = L"Quarrow_WebUpdater";
inline constexpr const wchar_t* updater_copy_name = L"_temp_Quarrow_WebUpdater";

// Copies <program_dir>/Quarrow_WebUpdater to <data_dir>/_temp_Quarrow_WebUpdater (mode 0700).
// The target is replaced whole or not at all, so a copy still running keeps its file intact.
// False on any failure (no source, unwritable folder, short copy); no temporary file is left.
bool copy_updater(const std::wstring& program_dir, const std::wstring& data_dir);

// Starts <data_dir>/_temp_Quarrow_WebUpdater with the arguments "-p" "tolvane" and data_dir as its
// working directory, detached from this program: its own session, no descriptor but 0-2
// inherited, never this program's child (so never its zombie). False when it could not be
// started.
bool start_updater_copy(const std::wstring& data_dir);
