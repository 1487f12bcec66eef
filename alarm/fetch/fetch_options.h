// The command line of tolvane-fetch, the small program that fetches the release description for
// the update check. Tolvane writes it (fetch_program_arguments) and the program reads it
// (parse_fetch_program_arguments); both sides include this header, so they cannot drift apart.
//
//     tolvane-fetch [--max-body-bytes N] [--connect-timeout S] [--low-speed-limit B]
//                   [--low-speed-time S] [--timeout S] [--max-redirects N] -- URL
//
// The body goes to standard output and the program ends with 0; on failure one line saying why
// goes to standard error and it ends with fetch_failed_exit_code.
#pragma once

#include "engine/transfer_bounds.h"

#include <cstdint>
#include <string>
#include <vector>

// The program's file name, beside Tolvane in the program folder.
inline constexpr const char* fetch_program_name = "tolvane-fetch";

// The fetch failed (network, server, bounds); the reason is on standard error.
inline constexpr int fetch_failed_exit_code = 1;
// The command line could not be read.
inline constexpr int fetch_usage_exit_code = 2;

// The transfer's bounds, handed to the loader inside the program: the loader's own record, so
// the defaults are the loader's.
using UpdateFetchBounds = engine::transfer_bounds;

// argv for fetching url: program first, the bounds as options, then "--" and the URL, so that a
// URL can never be read as an option.
std::vector<std::string> fetch_program_arguments(const std::string& program, const std::string& url,
                                                 const UpdateFetchBounds& bounds);

// Reads argv as fetch_program_arguments writes it. Options left out keep their defaults. False
// with error set on an unknown option, a value that is not a whole number in range, or a missing
// URL.
bool parse_fetch_program_arguments(int argc, const char* const* argv, std::string& url,
                                   UpdateFetchBounds& bounds, std::string& error);
