// Times, dates and weekdays as each locale writes them: real glibc locales compiled for the test
// with localedef (the machine may ship only C), and hand-made descriptions for the rules that
// read them, including Windows' picture strings.
#include "context/locale_clock.h"
#include "ui/alarm_editor_fields.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Turns a wide text into UTF-8 for gtest's failure messages. It takes each wchar_t as one code
// point and picks the byte count from its range. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        // UTF-8, so a failing Japanese or Hebrew text reads in the test's output.
        const auto u = static_cast<uint32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Fills only the fields the formatters read. The weekday is passed in and not worked out from the
// date, so callers keep the two consistent, as with 17 December 2026 and 4 (Thursday).
LocalTime moment(int32_t year, int32_t month, int32_t day, int32_t day_of_week, int32_t hour,
                 int32_t minute) {
    LocalTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.day_of_week = day_of_week;
    time.hour = hour;
    time.minute = minute;
    return time;
}

// Weekdays are numbered from Sunday as 0, the same order the name lists in this file use.
constexpr int32_t SUNDAY = 0, MONDAY = 1, SATURDAY = 6;

// ---- The pure formatting, from records made by hand ------------------------------------------

TEST(LocaleClock, TheDefaultRecordGivesTheDesignedTexts) {
    // A default-built record holds the designed forms. These are a 12-hour clock with a leading
    // zero and a blank before the marker, month/day/four-digit year, English names, and a week
    // that starts on Monday.
    const LocaleClock clock;
    EXPECT_EQ(time_of_day_text(clock, 18, 0), L"06:00 PM");
    // Hour 0 shows as 12 AM and hour 12 as 12 PM, never as 00.
    EXPECT_EQ(time_of_day_text(clock, 0, 5), L"12:05 AM");
    EXPECT_EQ(time_of_day_text(clock, 12, 30), L"12:30 PM");
    EXPECT_EQ(date_text(clock, moment(2026, 12, 17, 4, 18, 0)), L"12/17/2026");
    // The history's designed line: 21:05 on 7 March 2013.
    EXPECT_EQ(date_and_time_text(clock, moment(2013, 3, 7, 4, 21, 5)), L"03/07/2013 09:05 PM");
    EXPECT_EQ(short_weekday_name(clock, SATURDAY), L"Sat");
    EXPECT_EQ(weekday_name(clock, SUNDAY), L"Sunday");
    // The editor's days run Monday to Sunday, as designed.
    EXPECT_EQ(weekday_at_week_position(clock, 0), MONDAY);
    EXPECT_EQ(weekday_at_week_position(clock, 6), SUNDAY);
}

// Each field is changed and its effect shown: a 24-hour clock without a leading zero, a point as
// separator, a strftime-like date pattern, and a week that starts on Saturday.
TEST(LocaleClock, FormattingFollowsEachFieldOfTheRecord) {
    LocaleClock clock;
    clock.hour_24 = true;
    clock.hour_leading_zero = false;
    clock.time_separator = L".";
    // %-d and %-m drop the padding. %B and %b are the full and short month, %A and %a the weekday,
    // %y the last two digits of the year, and %% a literal percent sign.
    clock.date_pattern = L"%-d. %B %Y (%a) %y%% %-m/%m %b %A";
    clock.first_weekday = SATURDAY;
    const LocalTime time = moment(2026, 3, 7, SATURDAY, 7, 5);
    EXPECT_EQ(time_of_day_text(clock, time), L"7.05");
    EXPECT_EQ(time_of_day_text(clock, 0, 0), L"0.00");
    EXPECT_EQ(date_text(clock, time), L"7. March 2026 (Sat) 26% 3/03 Mar Saturday");
    // With the week starting on Saturday (6), position 1 is (6 + 1) mod 7 = 0, Sunday. Position -1
    // gives 5, Friday, so the remainder is kept non-negative.
    EXPECT_EQ(weekday_at_week_position(clock, 1), SUNDAY);
    EXPECT_EQ(weekday_at_week_position(clock, -1), 5); // any position wraps round the week
    // Weekday numbers wrap the same way: 8 names Monday and -1 names Saturday.
    EXPECT_EQ(short_weekday_name(clock, 8), L"Mon");
    EXPECT_EQ(short_weekday_name(clock, -1), L"Sat");

    LocaleClock korean;
    korean.am_text = L"오전";
    korean.pm_text = L"오후";
    // marker_first moves the marker before the digits, joined by marker_gap, which is a blank
    // unless changed.
    korean.marker_first = true;
    EXPECT_EQ(time_of_day_text(korean, 18, 0), L"오후 06:00");
    korean.marker_gap = L"";
    // An empty gap runs the marker straight into the digits.
    EXPECT_EQ(time_of_day_text(korean, 9, 30), L"오전09:30");
}

// Out-of-range values are clamped, not wrapped. Hour 99 becomes 23 and minute -3 becomes 0, giving
// 11:00 PM. Hour -1 becomes 0 and minute 75 becomes 59, giving 12:59 AM.
TEST(LocaleClock, ADamagedHourOrMinuteStillShowsATimeOfTheDay) {
    LocaleClock clock;
    EXPECT_EQ(time_of_day_text(clock, 99, -3), L"11:00 PM");
    EXPECT_EQ(time_of_day_text(clock, -1, 75), L"12:59 AM");
    clock.hour_24 = true;
    // In 24-hour form, hour 24 is also clamped to 23 rather than turned into 0.
    EXPECT_EQ(time_of_day_text(clock, 24, 0), L"23:00");
    // A month outside the year names no month rather than reading past the names.
    clock.date_pattern = L"%b %d";
    // %b writes nothing for month 13, so only the blank and the zero-padded day remain.
    EXPECT_EQ(date_text(clock, moment(2026, 13, 1, 0, 0, 0)), L" 01");
}

// ---- Reading glibc's descriptions ------------------------------------------------------------

PosixTimeLocale posix(const wchar_t* t_fmt, const wchar_t* t_fmt_ampm, const wchar_t* am, const wchar_t* pm,
                      const wchar_t* d_fmt = L"%m/%d/%y") {
    // Fills the LC_TIME items the reader uses: T_FMT, T_FMT_AMPM, AM_STR, PM_STR and D_FMT. D_FMT
    // defaults to the C locale's %m/%d/%y.
    PosixTimeLocale locale;
    locale.t_fmt = t_fmt;
    locale.t_fmt_ampm = t_fmt_ampm;
    locale.am = am;
    locale.pm = pm;
    locale.d_fmt = d_fmt;
    return locale;
}

TEST(LocaleClock, GlibcTimeFormatsDecideTheClock) {
    // Each description, and how 18:05 and 07:05 read under it.
    const struct {
        const char* what;
        PosixTimeLocale locale;
        const wchar_t* evening;
        const wchar_t* morning;
    } cases[] = {
        {"%r spells out T_FMT_AMPM", posix(L"%r", L"%I:%M:%S %p", L"AM", L"PM"), L"06:05 PM", L"07:05 AM"},
        {"%r without T_FMT_AMPM", posix(L"%r", L"", L"AM", L"PM"), L"06:05 PM", L"07:05 AM"},
        {"%T is 24 hours", posix(L"%T", L"", L"", L""), L"18:05", L"07:05"},
        {"AM_STR kept but %H written (he_IL)", posix(L"%H:%M:%S", L"%I:%M:%S %P", L"AM", L"PM"), L"18:05",
         L"07:05"},
        {"no hour at all but AM and PM named", posix(L"", L"%I:%M:%S %p", L"AM", L"PM"), L"06:05 PM",
         L"07:05 AM"},
        {"no hour and no AM", posix(L"", L"", L"", L""), L"18:05", L"07:05"},
        {"%l is 12 hours, shown with the designed zero", posix(L"%l:%M %p", L"", L"am", L"pm"), L"06:05 pm",
         L"07:05 am"},
        {"%P writes the markers in lower case", posix(L"%I:%M %P", L"", L"AM", L"PM"), L"06:05 pm",
         L"07:05 am"},
        {"marker first with a blank (ko_KR)", posix(L"%p %I시 %M분", L"", L"오전", L"오후"), L"오후 06:05",
         L"오전 07:05"},
        {"marker first without one (ja_JP's 12-hour form)", posix(L"%p%I時%M分%S秒", L"", L"午前", L"午後"),
         L"午後06:05", L"午前07:05"},
        {"marker after a time zone (ar_EG)", posix(L"%Z %I:%M:%S %p", L"", L"ص", L"م"), L"06:05 م",
         L"07:05 ص"},
        {"words between the parts (ja_JP)", posix(L"%H時%M分%S秒", L"%p%I時%M分%S秒", L"午前", L"午後"),
         L"18:05", L"07:05"},
        {"a point between the parts (fi_FI)", posix(L"%H.%M.%S", L"", L"", L""), L"18.05", L"07.05"},
        {"%k has no leading zero", posix(L"%k:%M", L"", L"", L""), L"18:05", L"7:05"},
        {"%-H has none either", posix(L"%-H:%M", L"", L"", L""), L"18:05", L"7:05"},
        {"%R, and modifiers", posix(L"%R", L"", L"", L""), L"18:05", L"07:05"},
        {"an alternative-digit hour reads as the plain one", posix(L"%OH:%OM", L"", L"", L""), L"18:05",
         L"07:05"},
        {"12-hour without marker texts gets the designed ones", posix(L"%I:%M", L"", L"", L""), L"06:05 PM",
         L"07:05 AM"},
        {"a lone percent sign at the end", posix(L"%H:%M %", L"", L"", L""), L"18:05", L"07:05"},
    };
    // Each description is tried at 18:05 and 07:05, so both markers and the padding of a one-digit
    // hour are checked.
    for (const auto& c : cases) {
        const LocaleClock clock = locale_clock_from_posix(c.locale);
        EXPECT_EQ(time_of_day_text(clock, 18, 5), c.evening) << c.what;
        EXPECT_EQ(time_of_day_text(clock, 7, 5), c.morning) << c.what;
    }
}

// D_FMT becomes the date pattern. %D and %F are expanded, %e writes the day without padding, and
// %Z writes nothing. An era form such as %Ey, or an empty D_FMT, gives the designed
// month/day/year.
TEST(LocaleClock, GlibcDateFormatsGiveTheOrderAndTheNames) {
    const LocalTime time = moment(2026, 3, 7, SATURDAY, 9, 0);
    const struct {
        const wchar_t* d_fmt;
        const wchar_t* text;
    } cases[] = {
        {L"%m/%d/%Y", L"03/07/2026"},
        {L"%d.%m.%Y", L"07.03.2026"},
        {L"%d/%m/%y", L"07/03/26"},
        {L"%Y年%m月%d日", L"2026年03月07日"},
        {L"%D", L"03/07/26"},
        {L"%F", L"2026-03-07"},
        {L"%e.%-m.%Y", L"7.3.2026"},
        {L"%-d/%-m/%y", L"7/3/26"},
        {L"%d %b, %Y", L"07 Mar, 2026"},
        {L"%a %d %B %Y", L"Sat 07 March 2026"},
        {L"%d%%%m", L"07%03"},
        {L"%Ey", L"03/07/2026"},
        {L"", L"03/07/2026"},
        {L"%d %Z %m", L"07  03"},
    };
    for (const auto& c : cases) {
        // T_FMT is fixed at %T so that only the date pattern varies.
        const LocaleClock clock = locale_clock_from_posix(posix(L"%T", L"", L"", L"", c.d_fmt));
        EXPECT_EQ(date_text(clock, time), c.text) << narrow(c.d_fmt);
    }
}

// glibc's week-1stday is a date whose weekday is the origin, and first_weekday counts from it
// starting at 1. So 7 from 19971130 (a Sunday) is Sunday + 6 = Saturday, and 7 from 19971201 (a
// Monday) is Sunday. A count outside 1 to 7 gives the origin's own day.
TEST(LocaleClock, GlibcWeekStartIsCountedFromTheWeeksOrigin) {
    const struct {
        int32_t first_weekday, week_1stday, start;
    } cases[] = {
        {1, 19971130, SUNDAY}, {2, 19971130, MONDAY}, {7, 19971130, SATURDAY},
        {1, 19971201, MONDAY}, {7, 19971201, SUNDAY}, {0, 19971130, SUNDAY}, // out of range: the origin
        {9, 19971201, MONDAY},
    };
    for (const auto& c : cases) {
        PosixTimeLocale locale = posix(L"%T", L"", L"", L"");
        locale.first_weekday = c.first_weekday;
        locale.week_1stday = c.week_1stday;
        EXPECT_EQ(locale_clock_from_posix(locale).first_weekday, c.start)
            << c.first_weekday << " from " << c.week_1stday;
    }
}

// ---- Reading Windows' regional settings --------------------------------------------------------

WindowsTimeLocale windows(const wchar_t* time_format, const wchar_t* short_date, const wchar_t* am = L"AM",
                          const wchar_t* pm = L"PM") {
    // Markers default to AM and PM, so a case that leaves them out still has 12-hour texts to use.
    WindowsTimeLocale locale;
    locale.time_format = time_format;
    locale.short_date = short_date;
    locale.am = am;
    locale.pm = pm;
    return locale;
}

// h or H picks 12 or 24 hours, and a one-letter h still shows 06. tt places the marker before or
// after the digits, with or without a blank, and seconds are dropped. Quoted text in the time is
// not used as a separator. In the date, d, M, MMM, MMMM, dddd and yy or yyyy are written, while gg
// writes nothing and its blank goes with it. A doubled quote inside quotes is an apostrophe. An
// empty time format takes 12 hours only when AM is named.
TEST(LocaleClock, WindowsPictureStringsDecideTheClockAndTheDate) {
    const LocalTime time = moment(2026, 3, 7, SATURDAY, 18, 5);
    const struct {
        WindowsTimeLocale locale;
        const wchar_t* shown; // date and time
    } cases[] = {
        {windows(L"h:mm:ss tt", L"M/d/yyyy"), L"3/7/2026 06:05 PM"},
        {windows(L"HH:mm:ss", L"dd.MM.yyyy", L"", L""), L"07.03.2026 18:05"},
        {windows(L"H:mm:ss", L"dd/MM/yyyy"), L"07/03/2026 18:05"},
        {windows(L"tt h:mm:ss", L"yyyy-MM-dd", L"오전", L"오후"), L"2026-03-07 오후 06:05"},
        {windows(L"tth:mm:ss", L"yyyy'年'M'月'd'日'", L"午前", L"午後"), L"2026年3月7日 午後06:05"},
        {windows(L"H.mm.ss", L"d.M.yyyy"), L"7.3.2026 18.05"},
        {windows(L"HH' h 'mm", L"dd-MMM-yy"), L"07-Mar-26 18:05"},
        {windows(L"HH:mm", L"dddd, MMMM d, yyyy"), L"Saturday, March 7, 2026 18:05"},
        {windows(L"HH:mm", L"gg yyyy/MM/dd"), L"2026/03/07 18:05"},
        {windows(L"HH:mm", L"'It''s' d"), L"It's 7 18:05"},
        {windows(L"", L"", L"", L""), L"03/07/2026 18:05"}, // nothing said: no AM, so 24 hours
        {windows(L"", L""), L"03/07/2026 06:05 PM"},
    };
    for (const auto& c : cases) {
        const LocaleClock clock = locale_clock_from_windows(c.locale);
        // date_and_time_text puts the date first and the time after one blank.
        EXPECT_EQ(date_and_time_text(clock, time), c.shown)
            << narrow(c.locale.time_format) << " / " << narrow(c.locale.short_date);
    }
}

// Windows lists the days from Monday and numbers the first day of the week 0 for Monday to 6 for
// Sunday. The reader turns both into the Sunday-based numbering, so So lands at weekday 0 and 5
// becomes Saturday.
TEST(LocaleClock, WindowsDaysAreNamedFromMondayAndTheWeekStartIsCountedFromIt) {
    WindowsTimeLocale locale = windows(L"HH:mm:ss", L"dd.MM.yyyy");
    locale.abbreviated_days = {L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa", L"So"};
    locale.days = {L"Montag", L"Dienstag", L"Mittwoch", L"Donnerstag", L"Freitag", L"Samstag", L"Sonntag"};
    locale.first_day_of_week = 0;
    LocaleClock clock = locale_clock_from_windows(locale);
    EXPECT_EQ(short_weekday_name(clock, SUNDAY), L"So");
    EXPECT_EQ(short_weekday_name(clock, MONDAY), L"Mo");
    EXPECT_EQ(weekday_name(clock, SATURDAY), L"Samstag");
    EXPECT_EQ(clock.first_weekday, MONDAY);
    locale.first_day_of_week = 6;
    EXPECT_EQ(locale_clock_from_windows(locale).first_weekday, SUNDAY);
    locale.first_day_of_week = 5;
    EXPECT_EQ(locale_clock_from_windows(locale).first_weekday, SATURDAY);
    locale.first_day_of_week = 9; // nonsense: Monday, as designed
    EXPECT_EQ(locale_clock_from_windows(locale).first_weekday, MONDAY);
    // A day the platform did not name keeps its English name rather than showing nothing.
    locale.abbreviated_days[2] = L"";
    // Weekday 3 is Wednesday, which sits at index 2 of the Monday-first list.
    EXPECT_EQ(short_weekday_name(locale_clock_from_windows(locale), 3), L"Wed");
}

TEST(LocaleClock, NoLocaleChosenMeansTheDesignedForms) {
    // The C and POSIX names, both spellings of C's UTF-8 form, and the empty name count as no
    // choice. A name that merely starts with C, like Cy_GB, does not.
    for (const char* name : {"", "C", "POSIX", "C.UTF-8", "C.utf8"})
        EXPECT_TRUE(is_designed_locale_name(name)) << name;
    for (const char* name : {"en_US.UTF-8", "de_DE", "Cy_GB"})
        EXPECT_FALSE(is_designed_locale_name(name)) << name;
    // Reading C.UTF-8 by name still yields a record, and it holds the designed forms: a 12-hour
    // clock and four-digit years.
    const auto c_utf8 = read_named_locale_clock("C.UTF-8");
    ASSERT_TRUE(c_utf8.has_value());
    EXPECT_EQ(time_of_day_text(*c_utf8, 18, 0), L"06:00 PM");
    EXPECT_EQ(date_text(*c_utf8, moment(2026, 12, 17, 4, 0, 0)), L"12/17/2026");
}

// ---- Real locales, compiled for the test -------------------------------------------------------

#ifndef _WIN32

// The folder the locales are compiled into: the build's (kept between runs) or a temporary one.
std::filesystem::path locale_folder() {
    // A non-empty variable names a folder that is kept between runs. Otherwise the folder sits in
    // the system's temporary directory, named with the user id so that different users do not
    // share it.
    if (const char* given = std::getenv("TOLVANE_TEST_LOCALES"); given != nullptr && given[0] != '\0')
        return given;
    return std::filesystem::temp_directory_path() / ("tolvane-test-locales-" + std::to_string(getuid()));
}

bool localedef_available() {
    // system returns 0 when the shell's command -v finds localedef on the PATH.
    return std::system("command -v localedef >/dev/null 2>&1") == 0;
}

// Compiles <name>.UTF-8 into the folder unless it is there. localedef writes into a folder of its
// own first and that is renamed into place, so parallel runs never see half a locale. localedef
// ends with 1 after mere warnings, so the compiled LC_TIME decides.
bool compile_locale(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path target = folder / (name + ".UTF-8");
    // A compiled LC_TIME marks a finished locale, so later runs in a kept folder skip localedef.
    if (std::filesystem::exists(target / "LC_TIME"))
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The process id keeps the staging folders of parallel runs apart.
    const std::filesystem::path staging = folder / (".staging-" + name + "-" + std::to_string(getpid()));
    // Clears anything left under the same name by an earlier run before localedef writes there.
    std::filesystem::remove_all(staging, error);
    const std::string command =
        "localedef -i " + name + " -f UTF-8 '" + staging.string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    if (std::filesystem::exists(staging / "LC_TIME"))
        std::filesystem::rename(staging, target, error);
    // Removes the staging folder whenever it was not renamed away, including a half-made one.
    std::filesystem::remove_all(staging, error);
    return std::filesystem::exists(target / "LC_TIME");
}

struct LocaleCase {
    const char* name;
    const wchar_t* noon;
    const wchar_t* midnight;
    const wchar_t* single_digit; // 07:05
    const wchar_t* date;         // 17 December 2026
    int32_t first_weekday;
    // Indexed by the Sunday-based weekday number, so entry 6 is Saturday's short name.
    std::array<const wchar_t*, 7> short_days; // Sunday first
    const wchar_t* saturday;
};

// en_US is the only 12-hour locale here, and en_GB and he_IL keep two-digit years in their dates.
const LocaleCase LOCALE_CASES[] = {
    {"en_US",
     L"12:00 PM",
     L"12:00 AM",
     L"07:05 AM",
     L"12/17/2026",
     SUNDAY,
     {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"},
     L"Saturday"},
    {"en_GB",
     L"12:00",
     L"00:00",
     L"07:05",
     L"17/12/26",
     MONDAY,
     {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"},
     L"Saturday"},
    {"de_DE",
     L"12:00",
     L"00:00",
     L"07:05",
     L"17.12.2026",
     MONDAY,
     {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"},
     L"Samstag"},
    {"fr_FR",
     L"12:00",
     L"00:00",
     L"07:05",
     L"17/12/2026",
     MONDAY,
     {L"dim.", L"lun.", L"mar.", L"mer.", L"jeu.", L"ven.", L"sam."},
     L"samedi"},
    {"ja_JP",
     L"12:00",
     L"00:00",
     L"07:05",
     L"2026年12月17日",
     SUNDAY,
     {L"日", L"月", L"火", L"水", L"木", L"金", L"土"},
     L"土曜日"},
    {"he_IL",
     L"12:00",
     L"00:00",
     L"07:05",
     L"17/12/26",
     SUNDAY,
     {L"א'", L"ב'", L"ג'", L"ד'", L"ה'", L"ו'", L"ש'"},
     L"שבת"},
};

class RealLocales : public ::testing::Test {
  protected:
    // compile_locale's result is left to the test, whose ASSERT names any locale that is missing.
    static void SetUpTestSuite() {
        if (!localedef_available())
            return;
        folder_ = new std::filesystem::path(locale_folder());
        for (const LocaleCase& c : LOCALE_CASES)
            compile_locale(*folder_, c.name);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        if (folder_ == nullptr)
            GTEST_SKIP() << "localedef is not installed (Debian: package locales), so no locale can be made";
    }
    static std::filesystem::path* folder_;
};
std::filesystem::path* RealLocales::folder_ = nullptr;

TEST_F(RealLocales, TimesDatesAndWeekdaysFollowEachLocale) {
    // LOCPATH makes glibc look for locales in the compiled folder.
    const ScopedEnv locpath("LOCPATH", folder_->string());
    const LocalTime date = moment(2026, 12, 17, 4, 0, 0);
    for (const LocaleCase& c : LOCALE_CASES) {
        SCOPED_TRACE(c.name);
        // The names carry the .UTF-8 suffix that compile_locale gave the folders.
        const auto read = read_named_locale_clock(std::string(c.name) + ".UTF-8");
        ASSERT_TRUE(read.has_value()) << "localedef did not make " << c.name << " in " << folder_->string();
        const LocaleClock& clock = *read;
        EXPECT_EQ(time_of_day_text(clock, 12, 0), c.noon);
        EXPECT_EQ(time_of_day_text(clock, 0, 0), c.midnight);
        EXPECT_EQ(time_of_day_text(clock, 7, 5), c.single_digit);
        EXPECT_EQ(date_text(clock, date), c.date);
        EXPECT_EQ(clock.first_weekday, c.first_weekday);
        EXPECT_EQ(weekday_at_week_position(clock, 0), c.first_weekday);
        for (int32_t day = 0; day < 7; ++day)
            EXPECT_EQ(narrow(short_weekday_name(clock, day)), narrow(c.short_days[static_cast<size_t>(day)]))
                << "day " << day;
        EXPECT_EQ(narrow(weekday_name(clock, SATURDAY)), narrow(c.saturday));
        // What the editor's field shows, it reads back, at every hour.
        for (int32_t hour = 0; hour < 24; ++hour) {
            const std::wstring shown = time_of_day_text(clock, hour, 59);
            EXPECT_EQ(parse_typed_time(shown, clock), (TypedTime{hour, 59})) << narrow(shown);
        }
    }
}

TEST_F(RealLocales, TheEnvironmentChoosesTheLocaleInPosixOrder) {
    const ScopedEnv locpath("LOCPATH", folder_->string());
    // LANG is English in the first block, so a 24-hour text shows that another variable won.
    const ScopedEnv lang("LANG", std::string("en_US.UTF-8"));
    {
        // LC_ALL is cleared first, since any value there would win over LC_TIME.
        const ScopedEnv all("LC_ALL", std::nullopt);
        const ScopedEnv time("LC_TIME", std::string("de_DE.UTF-8"));
        EXPECT_EQ(time_of_day_text(read_user_locale_clock(), 18, 0), L"18:00"); // LC_TIME over LANG
        const ScopedEnv all_set("LC_ALL", std::string("en_US.UTF-8"));
        EXPECT_EQ(time_of_day_text(read_user_locale_clock(), 18, 0), L"06:00 PM"); // LC_ALL over both
    }
    {
        const ScopedEnv all("LC_ALL", std::nullopt);
        const ScopedEnv time("LC_TIME", std::nullopt);
        const ScopedEnv lang_de("LANG", std::string("de_DE.UTF-8"));
        EXPECT_EQ(time_of_day_text(read_user_locale_clock(), 18, 0), L"18:00");
        // A locale that is not installed, or none at all: the designed forms.
        const ScopedEnv missing("LANG", std::string("xx_YY.UTF-8"));
        // The named read fails for a locale not in LOCPATH. The user read then falls back to the
        // designed forms instead of failing.
        EXPECT_FALSE(read_named_locale_clock("xx_YY.UTF-8").has_value());
        EXPECT_EQ(time_of_day_text(read_user_locale_clock(), 18, 0), L"06:00 PM");
        // With LC_ALL, LC_TIME and LANG all unset, nothing is chosen.
        const ScopedEnv none("LANG", std::nullopt);
        EXPECT_EQ(time_of_day_text(read_user_locale_clock(), 18, 0), L"06:00 PM");
    }
}

#endif

} // namespace
