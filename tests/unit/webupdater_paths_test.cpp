// join_path and the plain-file-name check, as tables; the per-user folder on real folders.
#include "paths.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace {

TEST(JoinPath, JoinsTrimsAndNormalisesSeparators) {
    const struct {
        const wchar_t* directory;
        const wchar_t* file;
        const wchar_t* joined;
    } cases[] = {
        {L"/home/u/.config//QuarrowWebUpdater", L"setup.sh", L"/home/u/.config/QuarrowWebUpdater/setup.sh"},
        {L"  /tmp/x  ", L"  setup.sh ", L"/tmp/x/setup.sh"},
        {L"/tmp/x/", L"setup.sh", L"/tmp/x/setup.sh"},
        {L"C:\\Users\\u\\", L"setup.exe", L"C:/Users/u/setup.exe"},
        {L"dir\\\\sub", L"a\\b", L"dir/sub/a/b"},
        {L"", L"setup.sh", L"setup.sh"},
        {L"   ", L"setup.sh", L"setup.sh"},
        {L".", L"setup.sh", L"setup.sh"},   // one non-letter adds nothing
        {L"/", L"setup.sh", L"setup.sh"},   // the same rule, even for the root
        {L"d", L"setup.sh", L"d/setup.sh"}, // a single letter is a folder name (or a drive)
        {L"////a////", L"//b", L"/a/b"},
        {L"/tmp/x", L"", L"/tmp/x/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::join_path(c.directory, c.file), c.joined) << "case index " << (&c - cases);
}

TEST(PlainFileName, AcceptsOnlyANameWithinTheFolder) {
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"setup.sh", true}, {L" setup.sh ", true}, {L"..setup", true},      {L".hidden", true},
        {L"", false},        {L"   ", false},       {L".", false},           {L"..", false},
        {L" .. ", false},    {L"a/b", false},       {L"/etc/passwd", false}, {L"..\\x", false},
        {L"C:setup", false}, {L"sub/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::is_plain_file_name(c.name), c.plain) << "case index " << (&c - cases);
}

TEST(UpdaterDirectory, IsMadeForTheUserAloneInTheConfigurationFolder) {
    TempDir config;
    const std::wstring chosen =
        engine::choose_updater_directory(config.path().string(), "/nonexistent", L"/cwd");
    EXPECT_EQ(chosen, engine::widen_path(config.path().string()) + L"//QuarrowWebUpdater");
#ifdef _WIN32
    // Windows keeps no mode bits: the folder's access list is what keeps others out.
    EXPECT_TRUE(std::filesystem::is_directory(config / "QuarrowWebUpdater"));
#else
    struct stat info {};
    ASSERT_EQ(stat((config / "QuarrowWebUpdater").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
    // A second start finds it there.
    EXPECT_EQ(engine::choose_updater_directory(config.path().string(), "", L"/cwd"), chosen);
}

TEST(UpdaterDirectory, FallsBackToHomeThenToTheWorkingDirectory) {
    TempDir home;
    std::filesystem::create_directory(home / ".config");
    EXPECT_EQ(engine::choose_updater_directory("", home.path().string(), L"/cwd"),
              engine::widen_path(home.path().string()) + L"/.config//QuarrowWebUpdater");
    // A relative XDG folder is not to be used.
    EXPECT_EQ(engine::choose_updater_directory("relative", home.path().string(), L"/cwd"),
              engine::widen_path(home.path().string()) + L"/.config//QuarrowWebUpdater");
    EXPECT_EQ(engine::choose_updater_directory("", "", L"/cwd"), L"/cwd");
    EXPECT_EQ(engine::choose_updater_directory((home / "missing").string(), "", L"/cwd"), L"/cwd");
    // A file where the folder should be cannot hold installers.
    TempDir config;
    write_text_file(config / "QuarrowWebUpdater", "not a folder");
    EXPECT_EQ(engine::choose_updater_directory(config.path().string(), "", L"/cwd"), L"/cwd");
#ifndef _WIN32
    // Nor can a configuration folder the user may not write to.
    if (geteuid() != 0) {
        TempDir locked;
        chmod(locked.path().c_str(), 0500);
        EXPECT_EQ(engine::choose_updater_directory(locked.path().string(), "", L"/cwd"), L"/cwd");
        chmod(locked.path().c_str(), 0700);
    }
#endif
}

#ifdef _WIN32
// Whether the folder's access list lets the current user in and nobody else, inherited from no one.
bool only_the_user_may_enter(const std::wstring& folder) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    HANDLE token = nullptr;
    unsigned char user[256];
    DWORD size = sizeof user;
    bool only_user = acl != nullptr && acl->AceCount > 0 &&
                     GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                     (control & SE_DACL_PROTECTED) != 0 &&
                     OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                     GetTokenInformation(token, TokenUser, user, size, &size);
    for (DWORD i = 0; only_user && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        only_user = GetAce(acl, i, reinterpret_cast<void**>(&ace)) &&
                    ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                    EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
    }
    if (token != nullptr)
        CloseHandle(token);
    LocalFree(descriptor);
    return only_user;
}

TEST(UpdaterDirectory, OnWindowsIsMadeForTheUserAloneInTheLocalApplicationDataFolder) {
    wchar_t* local = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)));
    const std::filesystem::path expected = std::filesystem::path(local) / "QuarrowWebUpdater";
    CoTaskMemFree(local);
    std::error_code ignored;
    std::filesystem::remove(expected, ignored);
    const std::wstring chosen = engine::updater_directory_of_user(L"C:\\cwd");
    EXPECT_EQ(std::filesystem::path(chosen), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // A second start finds it there.
    EXPECT_EQ(engine::updater_directory_of_user(L"C:\\cwd"), chosen);
    // Wine hands back an access list of its own making for every file, whatever was asked.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine keeps no access list of a folder, so who may enter cannot be checked here";
    EXPECT_TRUE(only_the_user_may_enter(chosen));
}
#endif

TEST(PathText, RoundTripsThroughUtf8) {
    const std::wstring name = L"/tmp/Qu\u00e4rrow/\u65e5\u672c/\U0001F600.sh";
    EXPECT_EQ(engine::narrow_path(name), "/tmp/Qu\xc3\xa4rrow/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x98\x80.sh");
    EXPECT_EQ(engine::widen_path(engine::narrow_path(name)), name);
}

} // namespace
