// Starting the web updater: it is copied out of the program folder into the data directory and
// started from there, so that an installer may replace the program folder while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The updater beside the program, and the copy that is started (each with the system's program
// suffix: program_file_name).
inline constexpr const wchar_t* updater_file_name = L"Quarrow_WebUpdater";
inline constexpr const wchar_t* updater_copy_name = L"_temp_Quarrow_WebUpdater";

// Copies <program_dir>/Quarrow_WebUpdater to <data_dir>/_temp_Quarrow_WebUpdater (Linux: mode
// 0700; Windows: the folder's own access rules, under %APPDATA% the user's alone). The target is
// replaced whole or not at all. On Linux a copy still running keeps its file intact; Windows
// refuses to replace a running program's file, and the copy fails. False on any failure (no
// source, unwritable folder, short copy); no temporary file is left.
bool copy_updater(const std::wstring& program_dir, const std::wstring& data_dir);

// The program beside Tolvane that runs the updater and starts Tolvane again when it ends.
inline constexpr const wchar_t* relaunch_program_name = L"tolvane-relaunch";

// The argument vector that starts the updater copy: <data_dir>/_temp_Quarrow_WebUpdater -p tolvane
// -b <this build>,
// run by <program_dir>/tolvane-relaunch (which waits for tolvane_pid to quit, then starts
// Tolvane again once the updater has ended, through <program_dir>/tolvane-watch where that is
// there: watched_start_in) when that program is there.
std::vector<std::string> updater_start_arguments(const std::wstring& program_dir,
                                                 const std::wstring& data_dir, int32_t tolvane_pid);

// Starts the updater as updater_start_arguments says, with data_dir as its working directory,
// detached from this program: on Linux its own session, no descriptor but 0-2 inherited, never
// this program's child (so never its zombie); on Windows no handle inherited, outside any job
// this program runs in where the job allows it. False when it could not be started.
bool start_updater_copy(const std::wstring& program_dir, const std::wstring& data_dir);

// A program's file name as it lies in a folder: the name itself on Linux, with ".exe" on Windows.
std::wstring program_file_name(const std::wstring& name);
// Whether the file at path is there for this system to start as a program.
bool is_program_file(const std::wstring& path);
