/*
 * Tests the start-at-login entry on POSIX systems: where its path comes from, the desktop entry
 * written and removed there, how the Exec line quotes the program path, and when a folder counts
 * as an installed program folder. Each test points XDG_CONFIG_HOME or HOME at a temporary folder
 * through ScopedEnv, so the entry is written, read back and removed inside that folder.
 * login_autostart_path, write_login_autostart, login_autostart_exists and remove_login_autostart
 * all follow the same path, which the tests change between calls by changing the environment.
 */
#include "model/login_autostart.h"

#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The path functions return wide strings, so expected paths are turned into the same form before
// comparing.
std::wstring wide(const fs::path& path) {
    return path.wstring();
}

TEST(LoginAutostart, WritesAnEntryThatStartsThisProgramAndRemovesIt) {
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    const fs::path entry = config / "autostart" / "tolvane.desktop";
    // The path is worked out from XDG_CONFIG_HOME alone, so it is known before the autostart
    // folder exists; writing creates that folder.
    EXPECT_EQ(login_autostart_path(), wide(entry)) << "known before the folder exists";
    EXPECT_FALSE(login_autostart_exists());

    ASSERT_TRUE(write_login_autostart(L"/opt/tolvane/lib/tolvane/Tolvane"));
    EXPECT_TRUE(login_autostart_exists());
    const std::string text = read_text_file(entry);
    // rfind at position 0 tests for a prefix: the text must begin with the group header and not
    // merely contain it.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/tolvane/lib/tolvane/Tolvane\"\n"), std::string::npos);

    EXPECT_TRUE(remove_login_autostart());
    EXPECT_FALSE(login_autostart_exists());
    EXPECT_FALSE(fs::exists(entry));
    // A second removal, with no file left, still reports success.
    EXPECT_TRUE(remove_login_autostart()) << "nothing left to remove is not a failure";
}

TEST(LoginAutostart, FallsBackToHomeAndFailsClearlyWithoutAPlace) {
    TempDir home;
    {
        // A relative XDG_CONFIG_HOME is passed over and the path falls back to HOME plus .config,
        // as the next line expects.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        ScopedEnv home_env("HOME", home.path().string());
        EXPECT_EQ(login_autostart_path(), wide(home / ".config/autostart/tolvane.desktop"));
        ASSERT_TRUE(write_login_autostart(L"/usr/lib/tolvane/Tolvane"));
        EXPECT_TRUE(fs::is_regular_file(home / ".config/autostart/tolvane.desktop"));
    }
    {
        // A file where the configuration folder should be: nothing can be written.
        write_text_file(home / "not-a-folder", "x");
        // A regular file stands where the configuration folder would go, so the autostart folder
        // cannot be made and the write reports failure.
        ScopedEnv xdg("XDG_CONFIG_HOME", (home / "not-a-folder").string());
        EXPECT_FALSE(write_login_autostart(L"/usr/lib/tolvane/Tolvane"));
        EXPECT_FALSE(login_autostart_exists());
    }
    {
        // With both variables unset there is no place at all: the path is empty, nothing exists,
        // and removal fails, unlike the successful removal of an absent file above.
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home_env("HOME", std::nullopt);
        EXPECT_EQ(login_autostart_path(), L"");
        EXPECT_FALSE(login_autostart_exists());
        EXPECT_FALSE(remove_login_autostart());
    }
}

TEST(LoginAutostart, ExecLineQuotesThePathAsDesktopEntriesRequire) {
    const struct {
        const wchar_t* path;
        const char* exec_line;
    } cases[] = {
        {L"/usr/lib/tolvane/Tolvane", "Exec=\"/usr/lib/tolvane/Tolvane\"\n"},
        {L"/home/ann/My Apps/Tolvane", "Exec=\"/home/ann/My Apps/Tolvane\"\n"},
        {L"/opt/$HOME/`x`/\"q\"/Tolvane", "Exec=\"/opt/\\$HOME/\\`x\\`/\\\"q\\\"/Tolvane\"\n"},
        {L"/opt/back\\slash/Tolvane", "Exec=\"/opt/back\\\\\\\\slash/Tolvane\"\n"},
        {L"/opt/Réveil/Tolvane", "Exec=\"/opt/R\xC3\xA9veil/Tolvane\"\n"},
    };
    // In the expected lines a dollar sign, a backtick and a double quote each get one backslash,
    // while one backslash in the path becomes four in the file (the C++ literal doubles each of
    // them); a letter outside ASCII reaches the file as its UTF-8 bytes.
    for (const auto& c : cases)
        EXPECT_NE(login_autostart_text(c.path).find(c.exec_line), std::string::npos) << c.exec_line;
}

TEST(LoginAutostart, OnlyAnInstalledProgramFolderCountsAsInstalled) {
    TempDir prefix;
    fs::create_directories(prefix / "lib/tolvane");
    fs::create_directories(prefix / "share/applications");
    fs::create_directories(prefix / "build/app");
    const fs::path base = prefix.path();
    // The lib folder alone is not enough: the desktop entry must also be under share/applications
    // of the same prefix.
    EXPECT_FALSE(is_installed_program_folder(wide(base / "lib/tolvane"))) << "no desktop entry installed";
    write_text_file(prefix / "share/applications/tolvane.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(is_installed_program_folder(wide(base / "lib/tolvane")));
    // A trailing slash on the folder gives the same answer.
    EXPECT_TRUE(is_installed_program_folder(wide(base / "lib/tolvane/")));
    EXPECT_FALSE(is_installed_program_folder(wide(base / "build/app")));
    // A name that only begins with the installed folder's name is refused, as is an empty path.
    EXPECT_FALSE(is_installed_program_folder(L"/lib/tolvane-extra"));
    EXPECT_FALSE(is_installed_program_folder(L""));
}

} // namespace
