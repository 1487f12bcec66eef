// How an installer's path is written on a Windows command line. On Windows the same table goes
// back through CommandLineToArgvW, the system's own reading of a command line.
#include "installer_process.h"

#include "engine/windows_command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include <string>

namespace {

// One row: the argument the installer must receive, and the exact text quote_windows_argument must
// write for it.
struct quoting {
    std::wstring argument;
    std::wstring written;
};

// Read from the rows: quotes are added only for an empty argument or one holding a space, tab or
// quote. Backslashes are doubled only where they come before a quote, whether embedded or closing,
// so "a\\b c" keeps its pair as it is.
const quoting cases[] = {
    {LR"(C:\Users\ann\setup.exe)", LR"(C:\Users\ann\setup.exe)"},
    {LR"(C:\Program Files\Quarrow\setup.exe)", LR"("C:\Program Files\Quarrow\setup.exe")"},
    {L"", LR"("")"},
    {L"tab\there", L"\"tab\there\""},
    {LR"(a"b)", LR"("a\"b")"},
    {LR"(a\"b)", LR"("a\\\"b")"},
    {LR"(a\\b c)", LR"("a\\b c")"},
    {LR"(C:\a folder\)", LR"("C:\a folder\\")"},
    {LR"(C:\a folder\\)", LR"("C:\a folder\\\\")"},
    {LR"("")", LR"("\"\"")"},
    {LR"(& calc.exe ^| "x)", LR"("& calc.exe ^| \"x")"},
};

TEST(WindowsArgument, IsQuotedOnlyWhenItMustBeAndEscapedWhereAQuoteFollows) {
    for (const quoting& c : cases)
        EXPECT_EQ(engine::quote_windows_argument(c.argument), c.written)
            << testing::PrintToString(c.argument);
}

#ifdef _WIN32
// A program name goes first because CommandLineToArgvW reads argv[0] by its own rules. A count of
// 2 shows the quoted argument stayed in one piece, and LocalFree releases the array the call
// allocated.
TEST(WindowsArgument, ReadsBackUnchangedThroughCommandLineToArgvW) {
    for (const quoting& c : cases) {
        const std::wstring line = L"program.exe " + engine::quote_windows_argument(c.argument);
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(count, 2) << testing::PrintToString(line);
        EXPECT_EQ(std::wstring(argv[1]), c.argument);
        LocalFree(argv);
    }
}
#endif

} // namespace
