// The locale's LC_TIME through glibc, read with newlocale and nl_langinfo_l rather than
// setlocale: the answer does not depend on what the toolkit set for the process, nor on whether
// it has started. The wide forms (_NL_W...) come in wchar_t whatever the locale's codeset, so a
// de_DE locale in ISO-8859-1 names its days as well as one in UTF-8.
#include "context/locale_clock.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>

namespace {

std::wstring wide_item(nl_item item, locale_t locale) {
    const auto* text = reinterpret_cast<const wchar_t*>(nl_langinfo_l(item, locale));
    return text != nullptr ? std::wstring(text) : std::wstring();
}

} // namespace

std::optional<LocaleClock> read_named_locale_clock(const std::string& name) {
    if (is_designed_locale_name(name))
        return LocaleClock{};
    const locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return std::nullopt;
    PosixTimeLocale data;
    data.t_fmt = wide_item(_NL_WT_FMT, locale);
    data.t_fmt_ampm = wide_item(_NL_WT_FMT_AMPM, locale);
    data.d_fmt = wide_item(_NL_WD_FMT, locale);
    data.am = wide_item(_NL_WAM_STR, locale);
    data.pm = wide_item(_NL_WPM_STR, locale);
    for (int i = 0; i < 7; ++i) {
        data.abday[static_cast<size_t>(i)] = wide_item(static_cast<nl_item>(_NL_WABDAY_1 + i), locale);
        data.day[static_cast<size_t>(i)] = wide_item(static_cast<nl_item>(_NL_WDAY_1 + i), locale);
    }
    for (int i = 0; i < 12; ++i) {
        data.abmon[static_cast<size_t>(i)] = wide_item(static_cast<nl_item>(_NL_WABMON_1 + i), locale);
        data.mon[static_cast<size_t>(i)] = wide_item(static_cast<nl_item>(_NL_WMON_1 + i), locale);
    }
    // FIRST_WEEKDAY is a byte; WEEK_1STDAY a number carried in the pointer itself.
    const char* first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale);
    data.first_weekday = first != nullptr ? static_cast<unsigned char>(first[0]) : 1;
    data.week_1stday = static_cast<int32_t>(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale))));
    freelocale(locale);
    return locale_clock_from_posix(data);
}

LocaleClock read_user_locale_clock() {
    // The order POSIX gives the variables for one category.
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            name = value;
            break;
        }
    }
    return read_named_locale_clock(name).value_or(LocaleClock{});
}
