// A Windows program receives one command-line string, not an argument vector; the program splits
// it again (CommandLineToArgvW, or the C runtime before main). These functions write the string
// so that the split gives back exactly the arguments given, whatever they hold: blanks, quotes,
// backslashes, nothing at all. Plain text, so it is tested on every platform.
//
// The rules being undone, those of CommandLineToArgvW and the C runtime: blanks and tabs
// separate arguments outside quotes; a quotation mark opens or closes a quoted stretch;
// backslashes are literal except right before a quotation mark, where each pair gives one
// backslash and an odd one out makes the mark literal. So inside quotes a run of backslashes is
// doubled when a quotation mark follows (the one we write to close, or a literal one, which also
// gets a backslash of its own), and left alone anywhere else.
#pragma once

#include <string>
#include <vector>

namespace engine {

namespace windows_command_line_detail {

inline bool needs_quotes(const std::wstring& argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

} // namespace windows_command_line_detail

// One argument after the first, quoted only when it must be.
inline std::wstring quote_windows_argument(const std::wstring& argument) {
    if (!windows_command_line_detail::needs_quotes(argument))
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

// The whole command line: the program first, always in quotes (the first word is split by
// simpler rules with no escapes, so it cannot carry a quotation mark), then each argument.
// Empty when the program name holds a quotation mark (no Windows path does) or is empty.
inline std::wstring windows_command_line(const std::vector<std::wstring>& arguments) {
    if (arguments.empty() || arguments[0].empty() || arguments[0].find(L'"') != std::wstring::npos)
        return std::wstring();
    std::wstring line = L"\"" + arguments[0] + L"\"";
    for (std::size_t i = 1; i < arguments.size(); ++i)
        line += L" " + quote_windows_argument(arguments[i]);
    return line;
}

} // namespace engine
