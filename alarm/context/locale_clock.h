// How the user's locale writes what Tolvane shows of the clock and the calendar: a time of day, a
// date, a date with its time (the history), the weekday names, and the day a week starts on.
//
// The rule: every time or date that reaches the user is made here, from the one LocaleClock read
// at start-up (read_user_locale_clock) and kept in the AppContext. No other code formats a time
// for display. Stored files never use these forms: alarms.xml keeps hours 0-23 and history.xml
// its fixed "MM/DD/YYYY hh:mm AM".
//
// A default LocaleClock is the C locale's: the 12-hour clock with "AM"/"PM", month/day/year and
// English weekday names, which are the program's designed texts ("06:00 PM", "12/17/2026").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/alarm.h"

struct LocaleClock {
    // "18:00", or "06:00 PM" on the 12-hour clock.
    bool hour_24 = false;
    // On the 24-hour clock "07:30" or "7:30", as the locale writes it. The 12-hour clock always
    // has the leading zero: that is the program's designed look ("06:00 PM").
    bool hour_leading_zero = true;
    // Between hours and minutes: ":" or "." (fi_FI: "18.00").
    std::wstring time_separator = L":";
    // The 12-hour clock's marker texts, and where they stand: after the time ("06:00 PM") or
    // before it (ko_KR: "오후 06:00"), with marker_gap between.
    std::wstring am_text = L"AM";
    std::wstring pm_text = L"PM";
    bool marker_first = false;
    std::wstring marker_gap = L" ";
    // The date as a pattern of its own small language: %d and %-d the day (with and without a
    // leading zero), %m and %-m the month, %y the year's last two digits, %Y the whole year, %b
    // and %B the month's short and full name, %a and %A the weekday's, %% a percent sign; any
    // other text stands for itself ("%d.%m.%Y", "%Y年%m月%d日").
    std::wstring date_pattern = L"%m/%d/%Y";
    // Indexed by LocalTime::day_of_week: 0 Sunday .. 6 Saturday.
    std::array<std::wstring, 7> short_weekdays{L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    std::array<std::wstring, 7> weekdays{L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                         L"Thursday", L"Friday", L"Saturday"};
    // Indexed by month - 1.
    std::array<std::wstring, 12> short_months{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                              L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::array<std::wstring, 12> months{L"January",   L"February", L"March",    L"April",
                                        L"May",       L"June",     L"July",     L"August",
                                        L"September", L"October",  L"November", L"December"};
    // The day the week starts on, 0 Sunday .. 6 Saturday. Without a locale the editor's days
    // run Monday to Sunday, as designed.
    int32_t first_weekday = 1;
};

// ---- Formatting --------------------------------------------------------------------------------

// "06:00 PM" / "18:00". An hour or minute outside the day (a damaged store) is brought to the
// nearer end, so something readable shows.
std::wstring time_of_day_text(const LocaleClock& clock, int32_t hour, int32_t minute);
std::wstring time_of_day_text(const LocaleClock& clock, const LocalTime& time);
// "12/17/2026" / "17.12.2026".
std::wstring date_text(const LocaleClock& clock, const LocalTime& time);
// A moment as the history shows it: the date, a blank, the time ("03/07/2013 09:05 PM").
std::wstring date_and_time_text(const LocaleClock& clock, const LocalTime& time);
// "Sat" / "Sa" and "Saturday" / "Samstag"; any day_of_week is taken modulo 7.
const std::wstring& short_weekday_name(const LocaleClock& clock, int32_t day_of_week);
const std::wstring& weekday_name(const LocaleClock& clock, int32_t day_of_week);
// The weekday (0 Sunday .. 6 Saturday) at a position 0..6 of the locale's week: position 0 is
// first_weekday.
int32_t weekday_at_week_position(const LocaleClock& clock, int32_t position);
// Times of day at their widest, for measuring a column or a field.
std::array<std::wstring, 3> time_of_day_samples(const LocaleClock& clock);

// ---- Reading a locale's description (pure, so every platform's rules are tested anywhere) ------

// What glibc's nl_langinfo gives for LC_TIME (the wide forms).
struct PosixTimeLocale {
    std::wstring t_fmt;                      // T_FMT, "%H:%M:%S", "%r", "%T"
    std::wstring t_fmt_ampm;                 // T_FMT_AMPM, "%I:%M:%S %p"
    std::wstring d_fmt;                      // D_FMT, "%m/%d/%y"
    std::wstring am, pm;                     // AM_STR, PM_STR; empty where the locale has no 12-hour clock
    std::array<std::wstring, 7> abday, day;  // ABDAY_1.., DAY_1..: Sunday first
    std::array<std::wstring, 12> abmon, mon; // ABMON_1.., MON_1..
    // _NL_TIME_FIRST_WEEKDAY (1 is the week's origin day) and _NL_TIME_WEEK_1STDAY (a date:
    // 19971130 a Sunday, 19971201 a Monday).
    int32_t first_weekday = 1;
    int32_t week_1stday = 19971130;
};
LocaleClock locale_clock_from_posix(const PosixTimeLocale& locale);

// What Windows' GetLocaleInfoEx gives for the user's regional settings.
struct WindowsTimeLocale {
    std::wstring time_format; // LOCALE_STIMEFORMAT, "HH:mm:ss", "h:mm:ss tt", "tt h:mm:ss"
    std::wstring short_date;  // LOCALE_SSHORTDATE, "M/d/yyyy", "dd.MM.yyyy"
    std::wstring am, pm;      // LOCALE_S1159, LOCALE_S2359
    std::array<std::wstring, 7> abbreviated_days,
        days; // LOCALE_SABBREVDAYNAME1.., LOCALE_SDAYNAME1..: Monday first
    std::array<std::wstring, 12> abbreviated_months,
        months;                    // LOCALE_SABBREVMONTHNAME1.., LOCALE_SMONTHNAME1..
    int32_t first_day_of_week = 0; // LOCALE_IFIRSTDAYOFWEEK: 0 Monday .. 6 Sunday
};
LocaleClock locale_clock_from_windows(const WindowsTimeLocale& locale);

// No locale chosen: empty, "C", "POSIX" or "C.<codeset>". These give the default LocaleClock,
// the program's designed forms (glibc's C.UTF-8 would otherwise bring a 24-hour clock).
bool is_designed_locale_name(const std::string& name);

// ---- Reading the platform (locale_clock_posix.cpp, locale_clock_win.cpp) -----------------------

// The user's locale: on Linux LC_TIME as the environment sets it (LC_ALL, else LC_TIME, else
// LANG), read without setlocale, so it holds before and without the toolkit; on Windows the
// user's regional settings. A locale that is not installed gives the default.
LocaleClock read_user_locale_clock();
// A locale by name ("de_DE.UTF-8"; on Windows "de-DE"); none when it is not installed. A
// designed name gives the default.
std::optional<LocaleClock> read_named_locale_clock(const std::string& name);
