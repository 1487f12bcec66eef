// A Windows program receives one command-line string, not an argument vector; the program splits
// it again (CommandLineToArgvW, or the C runtime before main). These functions write the string
// so that the split gives back exactly the arguments given, whatever they hold: blanks, quotes,
// backslashes, nothing at all. Plain text, so it is tested on every platform.
#pragma once

#include <string>
#include <vector>

// One argument after the first, quoted only when it must be.
std::wstring quote_windows_argument(const std::wstring& argument);

// The whole command line: the program first, always in quotes (the first word is split by
// simpler rules with no escapes, so it cannot carry a quotation mark), then each argument.
// Empty when the program name holds a quotation mark (no Windows path does) or is empty.
std::wstring windows_command_line(const std::vector<std::wstring>& arguments);
