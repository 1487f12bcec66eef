// The command line written for a Windows program splits back into exactly its arguments. The
// expected strings are checked everywhere; on Windows (under Wine in CI) each line is also split
// by the system's own CommandLineToArgvW.
#include "engine/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

struct Case {
    std::wstring argument;
    std::wstring quoted;
};

const Case cases[] = {
    {L"plain", L"plain"},
    {L"C:\\Program Files\\Tolvane", L"\"C:\\Program Files\\Tolvane\""},
    {L"", L"\"\""},
    {L" ", L"\" \""},
    {L"tab\there", L"\"tab\there\""},
    {L"line\nbreak", L"\"line\nbreak\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"\"", L"\"\\\"\""},
    // Backslashes mean nothing on their own, and are left alone without quotes.
    {L"a\\b\\\\c", L"a\\b\\\\c"},
    {L"trailing\\", L"trailing\\"},
    // Inside quotes a trailing run is doubled, or it would escape the closing mark.
    {L"dir with space\\", L"\"dir with space\\\\\""},
    {L"two at end \\\\", L"\"two at end \\\\\\\\\""},
    // Before a literal quotation mark: doubled, plus one for the mark.
    {L"a\\\"b", L"\"a\\\\\\\"b\""},
    {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    // Backslashes before other characters stay single inside quotes.
    {L"a \\b\\\\c", L"\"a \\b\\\\c\""},
    {L"--instance", L"--instance"},
    {L"{5A1C0E77-3B9D-4F02-9E6A-0D8B71C4A2F5}", L"{5A1C0E77-3B9D-4F02-9E6A-0D8B71C4A2F5}"},
    {L"\u00e9t\u00e9 \u263a", L"\"\u00e9t\u00e9 \u263a\""},
};

std::string narrow_for_trace(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

#ifdef _WIN32
std::vector<std::wstring> split_by_windows(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    if (argv == nullptr)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}
#endif

} // namespace

TEST(WindowsCommandLine, EachArgumentIsQuotedSoThatItSplitsBackWhole) {
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow_for_trace(c.argument));
        EXPECT_EQ(engine::quote_windows_argument(c.argument), c.quoted);
#ifdef _WIN32
        const std::vector<std::wstring> expected = {L"C:\\p.exe", c.argument};
        EXPECT_EQ(split_by_windows(engine::windows_command_line(expected)), expected);
#endif
    }
}

TEST(WindowsCommandLine, AWholeLineKeepsEveryArgumentInOrder) {
    std::vector<std::wstring> arguments = {L"C:\\Program Files\\Tolvane\\tolvane-relaunch.exe"};
    for (const Case& c : cases)
        arguments.push_back(c.argument);
    std::wstring expected = L"\"" + arguments[0] + L"\"";
    for (const Case& c : cases)
        expected += L" " + c.quoted;
    EXPECT_EQ(engine::windows_command_line(arguments), expected);
#ifdef _WIN32
    EXPECT_EQ(split_by_windows(engine::windows_command_line(arguments)), arguments);
#endif
}

TEST(WindowsCommandLine, AProgramNameThatCannotBeWrittenGivesNoLine) {
    EXPECT_EQ(engine::windows_command_line({}), L"");
    EXPECT_EQ(engine::windows_command_line({L""}), L"");
    EXPECT_EQ(engine::windows_command_line({L"C:\\a\"b.exe", L"x"}), L"");
    // A backslash at the end of the program's name is no escape for the first word.
    EXPECT_EQ(engine::windows_command_line({L"C:\\odd\\", L"x"}), L"\"C:\\odd\\\" x");
#ifdef _WIN32
    EXPECT_EQ(split_by_windows(L"\"C:\\odd\\\" x"), (std::vector<std::wstring>{L"C:\\odd\\", L"x"}));
#endif
}
