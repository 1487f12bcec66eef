/*
 * Tests the alarm editor's field checks: typed times with and without a locale's own AM/PM
 * markers, typed seconds that are accepted, clamped into range or refused, media paths checked
 * before loading, and the file chooser's wildcard strings. Each check returns a value or verdict,
 * and a matching message function turns that into the text the user sees, so most tests call both
 * and check what the message names. On platforms other than Windows, a helper splits a wildcard
 * the way GTK reads it and runs each pattern through fnmatch, so the case-insensitive globs are
 * checked against real file names.
 */
#include "context/locale_clock.h"
#include "ui/alarm_editor_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fnmatch.h>
#include <unistd.h>
#endif

namespace {

// Each wide character is cut to its low byte. ASCII stays readable, and other characters come out
// mangled. It is used for failure messages and for the ASCII wildcards below.
std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Blanks around the text are trimmed, and a dot or an "h" may stand for the colon. A run of three
// or four digits splits into the hour and a two-digit minute ("745" is 7:45, "1945" is 19:45). An
// AM or PM marker may follow with or without a space or dots, and with a marker 12 means the start
// or the middle of the day ("12:05 AM" is 0:05).
TEST(AlarmEditorFields, TypedTimesInTheFormsPeopleWriteThem) {
    const struct {
        const wchar_t* typed;
        int32_t hour, minute;
    } accepted[] = {
        {L"19:45", 19, 45},  {L"7:45", 7, 45},      {L" 07.45 ", 7, 45}, {L"1945", 19, 45},
        {L"745", 7, 45},     {L"7:45 PM", 19, 45},  {L"7:45pm", 19, 45}, {L"7 pm", 19, 0},
        {L"12:05 AM", 0, 5}, {L"12:05 pm", 12, 5},  {L"12 a", 0, 0},     {L"7:45 p.m.", 19, 45},
        {L"0:00", 0, 0},     {L"23:59", 23, 59},    {L"19", 19, 0},      {L"19h45", 19, 45},
        {L"00:30", 0, 30},   {L"11:59 PM", 23, 59},
    };
    for (const auto& c : accepted) {
        const auto time = parse_typed_time(c.typed);
        ASSERT_TRUE(time.has_value()) << narrow(c.typed);
        EXPECT_EQ(*time, (TypedTime{c.hour, c.minute})) << narrow(c.typed);
    }
    // A minute must have exactly two digits ("7:5" and "7:456" are refused). A marker needs an
    // hour from 1 to 12, so "13 PM" and "0 am" are refused. Seconds, trailing letters and a marker
    // on its own are refused too.
    const wchar_t* refused[] = {L"",      L"  ",    L"24:00", L"19:60", L"13 PM", L"0 am",     L"7:5",
                                L"7:456", L"12345", L"ab:cd", L"-1:00", L"7:45x", L"19:45:30", L"pm"};
    for (const wchar_t* typed : refused)
        EXPECT_FALSE(parse_typed_time(typed).has_value()) << narrow(typed);
}

// A locale's markers may come before or after the digits, with or without a space. A marker still
// limits the hour to 1–12 ("오후 13:00" is refused). The English AM/PM stays accepted alongside a
// locale's own markers, and a 24-hour locale with empty markers still reads "pm".
TEST(AlarmEditorFields, TheLocalesOwnMarkersAreReadBeforeOrAfterTheTime) {
    LocaleClock korean;
    korean.am_text = L"오전";
    korean.pm_text = L"오후";
    LocaleClock arabic;
    arabic.am_text = L"ص";
    arabic.pm_text = L"م";
    LocaleClock german;
    german.hour_24 = true;
    german.am_text = L"";
    german.pm_text = L"";
    const struct {
        const LocaleClock* clock;
        const wchar_t* typed;
        std::optional<TypedTime> time;
    } cases[] = {
        {&korean, L"오후 06:05", TypedTime{18, 5}},
        {&korean, L"오전12:30", TypedTime{0, 30}},
        {&korean, L"06:05 오후", TypedTime{18, 5}},
        {&korean, L"오후", std::nullopt},
        {&korean, L"오후 13:00", std::nullopt},
        {&korean, L"7:45 PM", TypedTime{19, 45}},
        {&arabic, L"06:05 م", TypedTime{18, 5}},
        {&arabic, L"م 12:00", TypedTime{12, 0}},
        {&german, L"23.59", TypedTime{23, 59}},
        {&german, L"7:45 pm", TypedTime{19, 45}},
        {&german, L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_typed_time(c.typed, *c.clock), c.time) << narrow(c.typed);
    // Every form accepted without a locale is accepted in one.
    for (const wchar_t* typed : {L"19:45", L"7:45 PM", L"745", L"12 a", L"7:45 p.m."})
        EXPECT_EQ(parse_typed_time(typed, korean), parse_typed_time(typed)) << narrow(typed);
}

// The message quotes the text as trimmed: " 25:00 " appears as "25:00" in quotes, without its
// blanks.
TEST(AlarmEditorFields, RefusalsNameTheText) {
    EXPECT_NE(refused_time_message(L" 25:00 ").find(L"\"25:00\""), std::wstring::npos);
}

// check_typed_seconds is called with the range 1 to 120 and the fallback 5. An optional "s" suffix
// and blanks are allowed. Out-of-range whole numbers are clamped to the nearer bound, and even
// "99999999999999" becomes 120 rather than wrapping. Anything that is not a whole number,
// including "5.5" and "1e3", gets the fallback 5.
TEST(AlarmEditorFields, TypedSecondsAreTakenClampedOrRefused) {
    using V = TypedNumberVerdict;
    const struct {
        const wchar_t* typed;
        V verdict;
        int32_t value;
    } cases[] = {
        {L"60", V::Accepted, 60},   {L" 60 s", V::Accepted, 60},
        {L"60s", V::Accepted, 60},  {L"007", V::Accepted, 7},
        {L"1", V::Accepted, 1},     {L"120", V::Accepted, 120},
        {L"0", V::Clamped, 1},      {L"500", V::Clamped, 120},
        {L"-5", V::Clamped, 1},     {L"99999999999999", V::Clamped, 120},
        {L"", V::NotANumber, 5},    {L"abc", V::NotANumber, 5},
        {L"5.5", V::NotANumber, 5}, {L"1e3", V::NotANumber, 5},
        {L"s", V::NotANumber, 5},
    };
    for (const auto& c : cases) {
        const TypedNumber result = check_typed_seconds(c.typed, 1, 120, 5);
        EXPECT_EQ(result.verdict, c.verdict) << narrow(c.typed);
        EXPECT_EQ(result.value, c.value) << narrow(c.typed);
        const std::wstring message = typed_number_message(L"Display Time", c.typed, result, 1, 120);
        // Every refusal or correction says so, naming the field and the value it now holds.
        EXPECT_EQ(message.empty(), c.verdict == V::Accepted) << narrow(c.typed);
        if (!message.empty()) {
            EXPECT_NE(message.find(L"Display Time"), std::wstring::npos);
            // The value in the message is the one the field now holds, for example "120 s" after
            // "500" was clamped, or "5 s" after "abc".
            EXPECT_NE(message.find(std::to_wstring(c.value) + L" s"), std::wstring::npos) << narrow(message);
        }
    }
    EXPECT_EQ(seconds_range_text(0, 180), L"(0-180 s)");
}

// A fixed folder under the temp directory is used and removed at the end. Only EXPECTs run in
// between, so the removal is always reached.
TEST(AlarmEditorFields, MediaPathsAreCheckedBeforeLoading) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolvane-fields-test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "chime.wav";
    std::ofstream(file) << "RIFF";
    EXPECT_EQ(check_media_path(file.wstring()), MediaPathProblem::None);
    EXPECT_EQ(check_media_path(L"  " + file.wstring() + L" "),
              MediaPathProblem::None); // a pasted path's blanks
    EXPECT_EQ(check_media_path((folder / "gone.wav").wstring()), MediaPathProblem::Missing);
    EXPECT_EQ(check_media_path(folder.wstring()), MediaPathProblem::NotAFile);
    EXPECT_EQ(check_media_path(L" "), MediaPathProblem::Empty);
#ifndef _WIN32
    // With no permissions on the file, opening it fails for an ordinary user, so Unreadable is
    // checked only when the tests do not run as root.
    if (geteuid() != 0) { // root reads any file
        std::filesystem::permissions(file, std::filesystem::perms::none);
        EXPECT_EQ(check_media_path(file.wstring()), MediaPathProblem::Unreadable);
    }
#endif
    // The message names the path and says the field stays unchanged.
    const std::wstring missing =
        media_path_message(MediaPathProblem::Missing, L"/x/gone.png", MediaKind::Picture);
    EXPECT_NE(missing.find(L"/x/gone.png"), std::wstring::npos);
    EXPECT_NE(missing.find(L"unchanged"), std::wstring::npos);
    EXPECT_TRUE(media_path_message(MediaPathProblem::None, L"/x", MediaKind::Sound).empty());
    std::filesystem::remove_all(folder);
}

// Extensions lose any "*." or "." prefix and any blanks, are lowercased, and duplicates are
// dropped in first-seen order, so the second "jpg" and the empty entry vanish. In the glob,
// letters become bracketed pairs while digits stay as they are ("mp3" gives "*.[mM][pP]3").
TEST(AlarmEditorFields, ChooserExtensionsAreLowerCaseAndUnique) {
    EXPECT_EQ(chooser_extensions({L"PNG", L"*.jpg", L".JPEG", L"jpg", L"", L" tga "}),
              (std::vector<std::wstring>{L"png", L"jpg", L"jpeg", L"tga"}));
    EXPECT_EQ(any_case_glob(L"jpg"), L"*.[jJ][pP][gG]");
    EXPECT_EQ(any_case_glob(L"mp3"), L"*.[mM][pP]3");
}

#ifndef _WIN32
// Whether a chooser with that wildcard lists the file under its first filter, matched as GTK
// matches its patterns (shell globs, case-sensitive).
bool first_filter_lists(const std::wstring& wildcard, const std::string& name) {
    // The wildcard is "label|patterns|label|patterns..."; the text between the first two bars is
    // the first filter's list, separated by semicolons.
    const std::string text = narrow(wildcard);
    const size_t first_bar = text.find('|');
    const size_t second_bar = text.find('|', first_bar + 1);
    const std::string patterns = text.substr(first_bar + 1, second_bar - first_bar - 1);
    size_t start = 0;
    // The last segment ends at the string's end, after which start becomes size+1 and the loop
    // stops. An empty list gives one empty pattern, which matches no non-empty name.
    while (start <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', start), patterns.size());
        // Flags 0 means a leading dot gets no special treatment, so "*.[jJ]..." matches ".jpeg",
        // with the star standing for nothing.
        if (fnmatch(patterns.substr(start, end - start).c_str(), name.c_str(), 0) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Every extension must match in any mix of case. Names that only contain an extension, end in
// another one, or lack the dot ("photojpg", "photo.jpgx") must not match.
TEST(AlarmEditorFields, ImageChooserListsEveryFormatInAnyLetterCase) {
    // The extensions as an image loader reports them, one format per group.
    const std::wstring wildcard = chooser_wildcard(
        L"Image Files", {L"png", L"jpeg", L"jpe", L"jpg", L"gif", L"bmp", L"webp", L"tga", L"targa"}, true);
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"PHOTO.JPG", true},  {"photo.jpg", true},      {"Photo.Jpg", true}, {"scan.jpeg", true},
        {"SCAN.JPEG", true},  {"anim.gif", true},       {"ANIM.GIF", true},  {"old.bmp", true},
        {"Old.BMP", true},    {"web.webp", true},       {"WEB.WebP", true},  {"game.tga", true},
        {"GAME.TGA", true},   {"icon.png", true},       {"a.b.PNG", true},   {".jpeg", true},
        {"notes.txt", false}, {"photo.jpg.txt", false}, {"jpg", false},      {"photojpg", false},
        {"song.mp3", false},  {"photo.jpgx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_filter_lists(wildcard, c.name), c.listed) << c.name;
    // The chooser offers the image group first and ends with the catch-all group.
    EXPECT_TRUE(wildcard.starts_with(L"Image Files|"));
    EXPECT_TRUE(wildcard.ends_with(L"|All Files|*"));
}

TEST(AlarmEditorFields, SoundChooserListsSoundFilesInAnyLetterCase) {
    const std::wstring wildcard = chooser_wildcard(L"Audio Files", sound_file_extensions(), true);
    for (const char* name :
         {"a.wav", "B.WAV", "c.Mp3", "d.ogg", "e.OGA", "f.flac", "g.opus", "h.M4A", "i.wma"})
        EXPECT_TRUE(first_filter_lists(wildcard, name)) << name;
    for (const char* name : {"cover.jpg", "notes.txt", "wav", "song.mp3.part"})
        EXPECT_FALSE(first_filter_lists(wildcard, name)) << name;
}
#endif

// When false is passed for the case-sensitive-glob flag, patterns are plain lowercased "*.ext",
// and the catch-all becomes "*.*". With no extensions, only the catch-all group is produced.
TEST(AlarmEditorFields, ChoosersWithoutCaseSensitiveGlobsUsePlainPatterns) {
    EXPECT_EQ(chooser_wildcard(L"Image Files", {L"PNG", L"jpg"}, false),
              L"Image Files|*.png;*.jpg|All Files|*.*");
    // No extensions at all: the chooser still offers every file.
    EXPECT_EQ(chooser_wildcard(L"Image Files", {}, true), L"All Files|*");
}

} // namespace
