// Paths, text encoding, the per-user folder and the small handles of the engine library, on
// real folders and files.
#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_dir.h"
#include "vemo_system/files.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The expected wide form is built from the path's narrow string, so it matches only when that
// narrow string is UTF-8; this lets tests compare against real folder names that hold non-ASCII
// characters.
std::wstring wide(const fs::path& path) {
    return Files::from_utf8(path.string());
}

// Returns the permission bits together with the setuid, setgid and sticky bits, so a folder made
// with mode 0700 compares equal to 0700u. The result of stat is not checked; when it fails, the
// zeroed struct makes the answer 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}
} // namespace

TEST(Files, Utf8EncodingRoundTripsAllPlanes) {
    struct Case {
        std::wstring text;
        std::string bytes;
    };
    // The cases cover empty text, plain ASCII, two- and three-byte forms, the code points on each
    // side of the two- and three-byte limits, a four-byte form with the highest code point, and an
    // embedded NUL given with an explicit length so both sides keep all three units.
    const Case cases[] = {
        {L"", ""},
        {L"alarms.xml", "alarms.xml"},
        {L"Réveil ☀", "R\xC3\xA9veil \xE2\x98\x80"},
        {L"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {L"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    // Each case is checked in both directions, so the encoder and the decoder must each match the
    // table byte for byte, and not only round-trip through each other.
    for (const Case& c : cases) {
        EXPECT_EQ(Files::to_utf8(c.text), c.bytes);
        EXPECT_EQ(Files::from_utf8(c.bytes), c.text);
    }
}

TEST(Files, IllFormedTextBecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // A sequence cut short becomes one replacement character however many of its bytes are
    // present. Bytes that can never begin a valid sequence (an overlong lead, a surrogate, a value
    // above U+10FFFF) each become their own, so three such bytes give three.
    const Case cases[] = {
        {"\xFF", L"\uFFFD"},
        {"a\xC3", L"a\uFFFD"},                             // cut short at the end
        {"\xE2\x98x", L"\uFFFDx"},                         // cut short before ASCII
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\x80\xBFok", L"\uFFFD\uFFFDok"},                 // stray continuation bytes
        {"Caf\xE9 au lait", L"Caf\uFFFD au lait"},         // Latin-1
        {"\xF0\x9F\x98", L"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Files::from_utf8(c.bytes), c.text);

    // Wide text that is no character at all is written as U+FFFD, never as invalid UTF-8.
    const std::wstring not_characters = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'x'};
    // The wide string holds a lone surrogate and a value past U+10FFFF, which fits only because
    // wchar_t is 32 bits wide here. Each becomes the three UTF-8 bytes of U+FFFD, and the trailing
    // 'x' passes through unchanged.
    EXPECT_EQ(Files::to_utf8(not_characters), "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

TEST(Files, MakeValidPathJoinsWithExactlyOneSeparator) {
    struct Case {
        const wchar_t* directory;
        const wchar_t* file;
        const wchar_t* path;
    };
    // Separators at the joint collapse to one whichever side holds them, even when the directory
    // ends in two. An empty directory leaves the file name as it is, and the root directory gives
    // a path with a single leading slash.
    const Case cases[] = {
        {L"/home/anna/.config/Tolvane", L"alarms.xml", L"/home/anna/.config/Tolvane/alarms.xml"},
        {L"/home/anna/.config/Tolvane/", L"alarms.xml", L"/home/anna/.config/Tolvane/alarms.xml"},
        {L"/data//", L"/masks.xml", L"/data/masks.xml"},
        {L"data", L"numbers.png", L"data/numbers.png"},
        {L"/", L"etc", L"/etc"},
        {L"", L"settings.xml", L"settings.xml"},
        {L"/Übung", L"Réveil ☀.xml", L"/Übung/Réveil ☀.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Files::make_valid_path(c.directory, c.file), c.path);
}

TEST(Files, OnlyRegularFilesExist) {
    TempDir dir;
    write_text_file(dir / "Wecker Übung.xml", "<a/>");
    fs::create_directory(dir / "folder");
    // The first link points at the regular file and the second at a name that is never created, so
    // the check has to follow links and then look at what kind of thing the target is.
    fs::create_symlink(dir / "Wecker Übung.xml", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(Files::does_file_exist(wide(dir / "Wecker Übung.xml")));
    EXPECT_TRUE(Files::does_file_exist(wide(dir / "link")));
    EXPECT_FALSE(Files::does_file_exist(wide(dir / "folder")));
    EXPECT_FALSE(Files::does_file_exist(wide(dir / "dangling")));
    EXPECT_FALSE(Files::does_file_exist(wide(dir / "missing")));
    EXPECT_FALSE(Files::does_file_exist(L""));
    // A character device is not a regular file, so it is refused even though it exists and can be
    // opened.
    EXPECT_FALSE(Files::does_file_exist(L"/dev/null"));
}

TEST(Files, CurrentDirectoryIsGivenWithoutTrailingSlash) {
    TempDir dir;
    // The temporary folder may sit behind a symbolic link, and the working directory is reported
    // with links resolved, so the expected path is built from the canonical form.
    const fs::path folder = fs::canonical(dir.path()) / "Programmordner Übung";
    fs::create_directory(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const std::wstring current = Files::get_current_directory();
    fs::current_path("/");
    const std::wstring root = Files::get_current_directory();
    // The previous working directory is restored before any expectation is checked, so a mismatch
    // still leaves later tests in the folder they started in.
    fs::current_path(previous);
    EXPECT_EQ(current, wide(folder));
    // Root is the one case that keeps its slash, because removing it would leave an empty string.
    EXPECT_EQ(root, L"/");
}

// Each test gets a HOME naming a folder that is not yet made inside its own temporary directory,
// with XDG_CONFIG_HOME removed. A test can then see whether anything was created under HOME, and
// it must set the XDG variable itself to use it.
class ApplicationDirectory : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(ApplicationDirectory, IsMadeUnderXdgConfigHome) {
    const fs::path base = dir / "Konfiguration Übung";
    ScopedEnv xdg("XDG_CONFIG_HOME", base.string());
    std::wstring out = L"unchanged";
    // out starts as a marker, so the later comparison shows the call wrote the full path. With
    // creation allowed, the folder is made under the XDG base with owner-only permissions, and
    // HOME is left untouched.
    ASSERT_TRUE(Files::get_application_directory(L"Tolvane", out, true));
    EXPECT_EQ(out, wide(base / "Tolvane"));
    EXPECT_TRUE(fs::is_directory(base / "Tolvane"));
    EXPECT_EQ(mode_of(base / "Tolvane"), 0700u);
    EXPECT_FALSE(fs::exists(dir / "home"));

    // A second start finds it; the folder's contents are kept.
    write_text_file(base / "Tolvane" / "alarms.xml", "<alarms/>");
    std::wstring again;
    // A second call, still allowed to create, must neither fail because the folder exists nor
    // empty it.
    ASSERT_TRUE(Files::get_application_directory(L"Tolvane", again, true));
    EXPECT_EQ(again, out);
    EXPECT_EQ(read_text_file(base / "Tolvane" / "alarms.xml"), "<alarms/>");
}

TEST_F(ApplicationDirectory, FallsBackToDotConfigInHome) {
    // Unset, empty and relative values of XDG_CONFIG_HOME are all ignored and the fallback under
    // HOME is used. The relative case also checks that nothing is created relative to the working
    // directory.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/config")}) {
        SCOPED_TRACE(xdg.value_or("(unset)"));
        ScopedEnv variable("XDG_CONFIG_HOME", xdg);
        std::wstring out;
        // HOME's folder does not exist beforehand, so creating the application folder here also
        // makes HOME and the .config folder between them.
        ASSERT_TRUE(Files::get_application_directory(L"Tolvane", out, true));
        EXPECT_EQ(out, wide(dir / "home" / ".config" / "Tolvane"));
        EXPECT_TRUE(fs::is_directory(dir / "home" / ".config" / "Tolvane"));
        EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
    }
}

TEST_F(ApplicationDirectory, WithoutCreateAMissingFolderIsNotHad) {
    // Without permission to create, a missing folder counts as a failure: out is left unchanged
    // and nothing is made, not even HOME.
    std::wstring out = L"unchanged";
    EXPECT_FALSE(Files::get_application_directory(L"Tolvane", out, false));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_FALSE(fs::exists(dir / "home"));

    // Once the folder exists, the same call succeeds and reports it, so the flag governs only
    // creation.
    fs::create_directories(dir / "home" / ".config" / "Tolvane");
    EXPECT_TRUE(Files::get_application_directory(L"Tolvane", out, false));
    EXPECT_EQ(out, wide(dir / "home" / ".config" / "Tolvane"));
}

TEST_F(ApplicationDirectory, FailsWhenTheFolderCannotBeMade) {
    write_text_file(dir / "file", "not a folder");
    fs::create_directories(dir / "xdg");
    write_text_file(dir / "xdg" / "Tolvane", "a file where the folder belongs");
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
    };
    // The first two cases fail because the XDG path cannot hold the folder. The last three fall
    // back to HOME and fail because HOME is unset, empty, or names a regular file. In every case
    // out keeps its marker.
    const Case cases[] = {
        {(dir / "file" / "config").string(), (dir / "home").string()}, // under a regular file
        {(dir / "xdg").string(), (dir / "home").string()},             // the name is taken by a file
        {std::nullopt, std::nullopt},                                  // no HOME at all
        {std::nullopt, ""},
        {std::nullopt, (dir / "file").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home_variable("HOME", c.home);
        std::wstring out = L"unchanged";
        EXPECT_FALSE(Files::get_application_directory(L"Tolvane", out, true));
        EXPECT_EQ(out, L"unchanged");
    }
    // The failed attempts leave the file that occupies the folder's name exactly as it was.
    EXPECT_EQ(read_text_file(dir / "xdg" / "Tolvane"), "a file where the folder belongs");
}

TEST(MemoryBlock, HoldsItsOwnCopyOfTheBytes) {
    std::vector<uint8_t> bytes = {1, 2, 3, 0, 5};
    // The block is made from bytes that include a zero in the middle, and the vector is
    // overwritten afterwards. Matching contents show that the block holds its own copy and does
    // not stop at the zero.
    MemoryBlock_t* block = MemoryBlock::create(bytes.data(), bytes.size());
    ASSERT_NE(block, nullptr);
    bytes.assign(bytes.size(), 9);
    ASSERT_EQ(MemoryBlock::get_size(block), 5u);
    EXPECT_EQ(std::vector<uint8_t>(MemoryBlock::get_data(block), MemoryBlock::get_data(block) + 5),
              (std::vector<uint8_t>{1, 2, 3, 0, 5}));
    // release takes the handle by reference and sets it to null, so the second release sees null
    // and must do nothing.
    MemoryBlock::release(block);
    EXPECT_EQ(block, nullptr);
    MemoryBlock::release(block);

    // A null source with a nonzero size is refused, but an empty source of size zero still gives a
    // block whose size reads as 0. The size and data of a null handle read as 0 and null.
    EXPECT_EQ(MemoryBlock::create(nullptr, 4), nullptr);
    MemoryBlock_t* empty = MemoryBlock::create("", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(MemoryBlock::get_size(empty), 0u);
    MemoryBlock::release(empty);
    EXPECT_EQ(MemoryBlock::get_size(nullptr), 0u);
    EXPECT_EQ(MemoryBlock::get_data(nullptr), nullptr);
}

TEST(FileSystem, ReleaseNullsTheHandle) {
    // As with MemoryBlock, release nulls the caller's pointer, so calling it twice is expected to
    // do no harm.
    FileSystem_t* fs = FileSystem::create();
    ASSERT_NE(fs, nullptr);
    FileSystem::release(fs);
    EXPECT_EQ(fs, nullptr);
    FileSystem::release(fs);
}
