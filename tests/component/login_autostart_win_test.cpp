// Start at login on Windows: the user's Run key, read back with the registry's own calls.
#include "model/login_autostart.h"

#include "vemo_system/files.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

const wchar_t* const RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run value as Windows will read it at login; empty when there is none.
std::wstring run_value() {
    wchar_t value[1024] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, L"Tolvane", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"";
    return value;
}

TEST(LoginAutostartWindows, WritesAQuotedRunValueForThisProgramAndRemovesIt) {
    ASSERT_TRUE(remove_login_autostart());
    EXPECT_FALSE(login_autostart_exists());
    EXPECT_EQ(login_autostart_path(),
              L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tolvane");

    // A folder with spaces and letters outside ASCII must reach the registry whole and quoted,
    // or Windows would start "C:\Program" at login.
    const std::wstring program = program_file_in(L"C:\\Program Files\\Wecker \u00dcbung");
    EXPECT_EQ(program, L"C:\\Program Files\\Wecker \u00dcbung\\Tolvane.exe");
    ASSERT_TRUE(write_login_autostart(program));
    EXPECT_TRUE(login_autostart_exists());
    EXPECT_EQ(run_value(), L"\"" + program + L"\"");
    EXPECT_EQ(login_autostart_text(program), engine::Files::to_utf8(L"\"" + program + L"\""));

    ASSERT_TRUE(write_login_autostart(L"D:\\Tolvane\\Tolvane.exe"));
    EXPECT_EQ(run_value(), L"\"D:\\Tolvane\\Tolvane.exe\"") << "a new place replaces the old";

    EXPECT_TRUE(remove_login_autostart());
    EXPECT_FALSE(login_autostart_exists());
    EXPECT_EQ(run_value(), L"");
    EXPECT_TRUE(remove_login_autostart()) << "nothing left to remove is not a failure";
}

TEST(LoginAutostartWindows, AnInstalledFolderHasTheUninstallerBesideTheProgram) {
    TempDir folder;
    const std::wstring path = folder.path().wstring();
    write_text_file(folder / "Tolvane.exe", "MZ");
    EXPECT_FALSE(is_installed_program_folder(path)) << "a build folder or a copy";
    write_text_file(folder / "Uninstall Tolvane.exe", "MZ");
    EXPECT_TRUE(is_installed_program_folder(path));
}

} // namespace
