// The user's regional settings through GetLocaleInfoEx: what the user chose in Windows' Region
// settings (a 24-hour clock under an English display language, say), not only the language's.
#include "context/locale_clock.h"

#include <windows.h>

namespace {

// GetLocaleInfoEx counts the terminating null in its length, hence length - 1; it returns 0 on any
// failure, including an item longer than the 128-character buffer, and that gives an empty string.
std::wstring locale_info(const wchar_t* locale, LCTYPE type) {
    wchar_t text[128];
    const int length = GetLocaleInfoEx(locale, type, text, static_cast<int>(sizeof text / sizeof text[0]));
    return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

LocaleClock read_locale(const wchar_t* locale) {
    WindowsTimeLocale data;
    data.time_format = locale_info(locale, LOCALE_STIMEFORMAT);
    data.short_date = locale_info(locale, LOCALE_SSHORTDATE);
    data.am = locale_info(locale, LOCALE_S1159);
    data.pm = locale_info(locale, LOCALE_S2359);
    // Windows numbers day names from Monday, so index 0 of both arrays holds Monday's name.
    for (LCTYPE i = 0; i < 7; ++i) {
        data.abbreviated_days[i] = locale_info(locale, LOCALE_SABBREVDAYNAME1 + i);
        data.days[i] = locale_info(locale, LOCALE_SDAYNAME1 + i);
    }
    for (LCTYPE i = 0; i < 12; ++i) {
        data.abbreviated_months[i] = locale_info(locale, LOCALE_SABBREVMONTHNAME1 + i);
        data.months[i] = locale_info(locale, LOCALE_SMONTHNAME1 + i);
    }
    const std::wstring first = locale_info(locale, LOCALE_IFIRSTDAYOFWEEK);
    // LOCALE_IFIRSTDAYOFWEEK is one digit, 0 for Monday to 6 for Sunday: "6" becomes 6, and
    // anything else falls back to 0.
    data.first_day_of_week = first.size() == 1 && first[0] >= L'0' && first[0] <= L'6' ? first[0] - L'0' : 0;
    return locale_clock_from_windows(data);
}

} // namespace

std::optional<LocaleClock> read_named_locale_clock(const std::string& name) {
    if (is_designed_locale_name(name))
        return LocaleClock{};
    const std::wstring wide(name.begin(), name.end()); // locale names are ASCII
    // An unknown name gives nullopt rather than a default clock, so the caller can tell the two
    // apart.
    if (!IsValidLocaleName(wide.c_str()))
        return std::nullopt;
    return read_locale(wide.c_str());
}

LocaleClock read_user_locale_clock() {
    return read_locale(LOCALE_NAME_USER_DEFAULT);
}
