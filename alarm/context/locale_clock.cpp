// A locale's formats arrive as strftime patterns (glibc) or picture strings (Windows). Neither is
// used to format directly: each is read once into a LocaleClock, which keeps only what Tolvane
// shows (hours and minutes, never seconds or time zones), so both platforms give the same kind of
// text and a pattern the program cannot show (an era, seconds) cannot leak into a list cell.
#include "context/locale_clock.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <vector>

namespace {

// The default LocaleClock, built once. Its date pattern is used when a locale's date yields no
// day, month or year number.
const LocaleClock& designed() {
    static const LocaleClock clock;
    return clock;
}

// Pads only values below 10: 7 gives "07", and 123 gives "123".
std::wstring two_digits(int32_t value) {
    return std::wstring(value < 10 ? L"0" : L"") + std::to_wstring(value);
}

// C++ % keeps the dividend's sign, so -1 % 7 is -1. Adding 7 and reducing again gives 6, so every
// result is in 0..6.
int32_t modulo_7(int32_t value) {
    return ((value % 7) + 7) % 7;
}

bool has_blank(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)); });
}

// A dropped era or time zone leaves no blank at either end.
std::wstring trimmed_blanks(const std::wstring& text) {
    // Only plain spaces are trimmed; tabs and other blanks stay.
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::wstring ascii_lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// A separator the program can show between hours and minutes: the locale's when it is a plain
// ":" or "."; the words of ja_JP's "%H時%M分" would read wrongly without the "分", so ":" then.
std::wstring usable_separator(const std::wstring& literal) {
    return literal == L":" || literal == L"." ? literal : std::wstring(L":");
}

template <size_t N>
void take_names(std::array<std::wstring, N>& names, const std::array<std::wstring, N>& given) {
    // A platform that names no day keeps the English one rather than showing nothing.
    for (size_t i = 0; i < N; ++i)
        if (!given[i].empty())
            names[i] = given[i];
}

// ---- strftime patterns (glibc) ----

struct Piece {
    // True for a %-conversion, false for a run of literal text.
    bool directive = false;
    wchar_t conversion = 0; // a directive's letter
    bool unpadded = false;  // the '-' or '_' flag: no leading zero
    std::wstring literal;   // the text of a literal piece
};

std::vector<Piece> strftime_pieces(const std::wstring& format) {
    std::vector<Piece> pieces;
    // Adjacent literal characters join one piece. The text between two directives is then a single
    // piece that separator_after_hour can read at one index.
    const auto add_literal = [&pieces](const std::wstring& text) {
        if (!pieces.empty() && !pieces.back().directive)
            pieces.back().literal += text;
        else
            pieces.push_back(Piece{false, 0, false, text});
    };
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != L'%') {
            add_literal(std::wstring(1, format[i++]));
            continue;
        }
        size_t at = i + 1;
        bool unpadded = false;
        // Any number of the flags - _ 0 ^ # may come. Only - and _ mark the piece unpadded, so %-H
        // and %_H lose the leading zero while %0H keeps it.
        while (at < format.size() &&
               std::wstring_view(L"-_0^#").find(format[at]) != std::wstring_view::npos) {
            unpadded = unpadded || format[at] == L'-' || format[at] == L'_';
            ++at;
        }
        while (at < format.size() && format[at] >= L'0' && format[at] <= L'9')
            ++at; // a field width
        // An alternative era (%E.) is not shown; alternative digits (%O.) read as the plain ones.
        const bool era = at < format.size() && format[at] == L'E';
        if (at < format.size() && (format[at] == L'E' || format[at] == L'O'))
            ++at;
        // A pattern that ends inside a directive, such as a trailing "%" or "%E", keeps everything
        // from the % onward as literal text.
        if (at >= format.size()) {
            add_literal(format.substr(i));
            break;
        }
        // %% becomes a literal percent sign. An %E directive is dropped, which leaves its
        // neighbouring literals (often blanks) for trimmed_blanks to remove.
        if (format[at] == L'%')
            add_literal(L"%");
        else if (!era)
            pieces.push_back(Piece{true, format[at], unpadded, {}});
        i = at + 1;
    }
    return pieces;
}

// %T, %R, %r, %D and %F spelled out, so the hour, minute and marker can be found.
std::vector<Piece> expanded_pieces(const std::wstring& format, const std::wstring& twelve_hour_format,
                                   int depth = 0) {
    // Each composite directive is replaced by the pieces of its expansion, read recursively.
    // Literals that end up adjacent are merged, so "%R" becomes [%H][":"][%M] with the hour,
    // separator and minute at consecutive indices.
    std::vector<Piece> result;
    for (const Piece& piece : strftime_pieces(format)) {
        const wchar_t* expansion = nullptr;
        std::wstring twelve;
        if (piece.directive) {
            switch (piece.conversion) {
            case L'T':
                expansion = L"%H:%M:%S";
                break;
            case L'R':
                expansion = L"%H:%M";
                break;
            case L'r':
                // The locale's own 12-hour pattern is used only at the top level. Inside an
                // expansion (depth > 0) the fixed one is used, so a T_FMT_AMPM that contains %r
                // expands only once.
                twelve = twelve_hour_format.empty() || depth > 0 ? L"%I:%M:%S %p" : twelve_hour_format;
                // twelve lives until this loop iteration ends, so the pointer stays valid through
                // the recursive call below.
                expansion = twelve.c_str();
                break;
            case L'D':
                expansion = L"%m/%d/%y";
                break;
            case L'F':
                expansion = L"%Y-%m-%d";
                break;
            default:
                break;
            }
        }
        if (expansion == nullptr) {
            if (!piece.directive && !result.empty() && !result.back().directive)
                result.back().literal += piece.literal;
            else
                result.push_back(piece);
            continue;
        }
        for (const Piece& inner : expanded_pieces(expansion, twelve_hour_format, depth + 1)) {
            if (!inner.directive && !result.empty() && !result.back().directive)
                result.back().literal += inner.literal;
            else
                result.push_back(inner);
        }
    }
    return result;
}

bool is_hour(const Piece& piece, bool twelve) {
    if (!piece.directive)
        return false;
    return twelve ? piece.conversion == L'I' || piece.conversion == L'l'
                  : piece.conversion == L'H' || piece.conversion == L'k';
}

// The index of the first matching piece, or -1 when no piece matches.
std::ptrdiff_t find_piece(const std::vector<Piece>& pieces, bool (*match)(const Piece&)) {
    const auto found = std::find_if(pieces.begin(), pieces.end(), match);
    return found == pieces.end() ? -1 : found - pieces.begin();
}

bool is_twelve_hour(const Piece& piece) {
    return is_hour(piece, true);
}
bool is_twenty_four_hour(const Piece& piece) {
    return is_hour(piece, false);
}
bool is_marker(const Piece& piece) {
    return piece.directive && (piece.conversion == L'p' || piece.conversion == L'P');
}

// The literal text between the hour at `hour` and the minute right after it.
std::wstring separator_after_hour(const std::vector<Piece>& pieces, std::ptrdiff_t hour) {
    // The locale's separator is taken only when the hour, one literal and %M stand in that order.
    // Any other shape gives ":", and so does [%H]["h"][%M], since usable_separator accepts only
    // ":" and ".".
    const auto at = static_cast<size_t>(hour);
    if (at + 2 < pieces.size() && !pieces[at + 1].directive && pieces[at + 2].directive &&
        pieces[at + 2].conversion == L'M')
        return usable_separator(pieces[at + 1].literal);
    return L":";
}

// Where the marker stands in a 12-hour pattern, and whether a blank parts it from the time.
void place_marker(const std::vector<Piece>& pieces, std::ptrdiff_t hour, LocaleClock& clock) {
    const std::ptrdiff_t marker = find_piece(pieces, is_marker);
    if (marker < 0)
        return; // after the time, parted by a blank, as designed
    // Both indices are positions in the same piece list, so "%p %I:%M" puts the marker first. The
    // neighbour examined is the piece on the time's side of the marker.
    clock.marker_first = marker < hour;
    const std::ptrdiff_t beside = clock.marker_first ? marker + 1 : marker - 1;
    const bool blank = beside >= 0 && static_cast<size_t>(beside) < pieces.size() &&
                       !pieces[beside].directive && has_blank(pieces[beside].literal);
    clock.marker_gap = blank ? L" " : L"";
    // %P is glibc's lower-case marker, so the locale's texts are lowered. Only ASCII letters
    // change: "PM" becomes "pm".
    if (pieces[marker].conversion == L'P') {
        clock.am_text = ascii_lower(clock.am_text);
        clock.pm_text = ascii_lower(clock.pm_text);
    }
}

// Translates glibc date directives into LocaleClock's date language and escapes literal % as %%.
// %e, the blank-padded day, becomes %-d because that language has no blank padding.
std::wstring date_pattern_from_strftime(const std::wstring& d_fmt) {
    std::wstring pattern;
    bool has_number = false;
    for (const Piece& piece : expanded_pieces(d_fmt, {})) {
        if (!piece.directive) {
            for (wchar_t c : piece.literal)
                pattern += c == L'%' ? std::wstring(L"%%") : std::wstring(1, c);
            continue;
        }
        switch (piece.conversion) {
        case L'd':
            pattern += piece.unpadded ? L"%-d" : L"%d";
            has_number = true;
            break;
        case L'e':
            pattern += L"%-d";
            has_number = true;
            break;
        case L'm':
            pattern += piece.unpadded ? L"%-m" : L"%m";
            has_number = true;
            break;
        case L'y':
            pattern += L"%y";
            has_number = true;
            break;
        case L'Y':
            pattern += L"%Y";
            has_number = true;
            break;
        case L'b':
        case L'h':
            pattern += L"%b";
            break;
        case L'B':
            pattern += L"%B";
            break;
        case L'a':
            pattern += L"%a";
            break;
        case L'A':
            pattern += L"%A";
            break;
        default:
            break; // an era, a century, a time zone: not shown
        }
    }
    // A date with no day, month or year number, such as one made only of names, falls back to the
    // designed pattern.
    return has_number ? trimmed_blanks(pattern) : designed().date_pattern;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // Counting the year from March moves February to its end, so the leap day needs no special
    // case. January and February therefore belong to the previous year.
    year -= month <= 2 ? 1 : 0;
    // Floors the division for negative years, so years before 0 fall into the right 400-year era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era is 146097 days. 1970-01-01 gives 0: year 1969, era 4, day of era 135080, and 4 ×
    // 146097 + 135080 is exactly 719468.
    return era * 146097 + day_of_era - 719468;
}

// ---- picture strings (Windows) ----

struct Run {
    // letter is the repeated pattern letter and count how many times it repeats in a row; "hh" is
    // h twice.
    wchar_t letter = 0; // 0 for literal text
    size_t count = 0;
    std::wstring literal;
};

// "h:mm:ss tt" as runs of one pattern letter and literal text; 'quoted' text is literal.
std::vector<Run> picture_runs(const std::wstring& picture, const std::wstring& letters) {
    std::vector<Run> runs;
    const auto add_literal = [&runs](wchar_t c) {
        if (runs.empty() || runs.back().letter != 0)
            runs.push_back(Run{});
        runs.back().literal += c;
    };
    size_t i = 0;
    while (i < picture.size()) {
        const wchar_t c = picture[i];
        // Two quotes outside quoted text stand for one literal quote. Otherwise the text up to the
        // closing quote is literal, and a quote that is never closed takes the rest of the
        // picture.
        if (c == L'\'') {
            ++i;
            if (i < picture.size() && picture[i] == L'\'') {
                add_literal(L'\'');
                ++i;
                continue;
            }
            // Up to the closing quote; a doubled quote inside stands for one.
            while (i < picture.size()) {
                if (picture[i] == L'\'' && i + 1 < picture.size() && picture[i + 1] == L'\'') {
                    add_literal(L'\'');
                    i += 2;
                } else if (picture[i] == L'\'') {
                    break;
                } else {
                    add_literal(picture[i++]);
                }
            }
            // Steps past the closing quote; when none exists, i passes the end and the outer loop
            // stops.
            ++i;
            continue;
        }
        // Characters outside letters are literal, so "h.mm" read with "hHmst" gives runs h×1, ".",
        // m×2.
        if (letters.find(c) == std::wstring::npos) {
            add_literal(c);
            ++i;
            continue;
        }
        size_t count = 0;
        // Counts only repeats of the same letter: "HHmm" gives H×2, then m×2.
        while (i < picture.size() && picture[i] == c) {
            ++count;
            ++i;
        }
        runs.push_back(Run{c, count, {}});
    }
    return runs;
}

} // namespace

// ---- Formatting --------------------------------------------------------------------------------

std::wstring time_of_day_text(const LocaleClock& clock, int32_t hour, int32_t minute) {
    const int32_t h = std::clamp(hour, 0, 23);
    const int32_t m = std::clamp(minute, 0, 59);
    if (clock.hour_24)
        return (clock.hour_leading_zero ? two_digits(h) : std::to_wstring(h)) + clock.time_separator +
               two_digits(m);
    // Hours 0 and 12 both show as 12. With the default clock, hour 0 gives "12:00 AM" and hour 13
    // gives "01:00 PM".
    const int32_t h12 = h % 12 == 0 ? 12 : h % 12;
    const std::wstring digits = two_digits(h12) + clock.time_separator + two_digits(m);
    const std::wstring& marker = h >= 12 ? clock.pm_text : clock.am_text;
    // When the chosen marker text is empty, only the digits show, with no gap.
    if (marker.empty())
        return digits;
    return clock.marker_first ? marker + clock.marker_gap + digits : digits + clock.marker_gap + marker;
}

std::wstring time_of_day_text(const LocaleClock& clock, const LocalTime& time) {
    return time_of_day_text(clock, time.hour, time.minute);
}

std::wstring date_text(const LocaleClock& clock, const LocalTime& time) {
    const std::wstring& pattern = clock.date_pattern;
    const bool month_known = time.month >= 1 && time.month <= 12;
    std::wstring text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A % that is the pattern's last character is written as itself.
        if (pattern[i] != L'%' || i + 1 >= pattern.size()) {
            text += pattern[i];
            continue;
        }
        bool unpadded = false;
        size_t at = i + 1;
        // A '-' counts as the unpadded flag only when something follows it. A pattern ending in
        // "%-" writes "%-" through the default case.
        if (pattern[at] == L'-' && at + 1 < pattern.size()) {
            unpadded = true;
            ++at;
        }
        switch (pattern[at]) {
        case L'd':
            text += unpadded ? std::to_wstring(time.day) : two_digits(time.day);
            break;
        case L'm':
            text += unpadded ? std::to_wstring(time.month) : two_digits(time.month);
            break;
        case L'y':
            // The last two digits, kept in 0..99 even for a negative year: -5 gives 95.
            text += two_digits(((time.year % 100) + 100) % 100);
            break;
        case L'Y':
            text += std::to_wstring(time.year);
            break;
        case L'b':
            // A month outside 1..12 writes nothing, so the arrays are never indexed out of range.
            text += month_known ? clock.short_months[static_cast<size_t>(time.month - 1)] : std::wstring();
            break;
        case L'B':
            text += month_known ? clock.months[static_cast<size_t>(time.month - 1)] : std::wstring();
            break;
        case L'a':
            text += short_weekday_name(clock, time.day_of_week);
            break;
        case L'A':
            text += weekday_name(clock, time.day_of_week);
            break;
        case L'%':
            text += L'%';
            break;
        default:
            // An unknown directive such as %q is copied through together with its % and any '-'.
            text += pattern.substr(i, at + 1 - i);
            break;
        }
        // i moves to the directive's letter, and the loop's ++i then steps past it.
        i = at;
    }
    return text;
}

std::wstring date_and_time_text(const LocaleClock& clock, const LocalTime& time) {
    return date_text(clock, time) + L" " + time_of_day_text(clock, time);
}

const std::wstring& short_weekday_name(const LocaleClock& clock, int32_t day_of_week) {
    return clock.short_weekdays[static_cast<size_t>(modulo_7(day_of_week))];
}

const std::wstring& weekday_name(const LocaleClock& clock, int32_t day_of_week) {
    return clock.weekdays[static_cast<size_t>(modulo_7(day_of_week))];
}

// Position 0 is first_weekday. With first_weekday 1 (Monday), position 6 gives (1 + 6) mod 7 = 0,
// Sunday.
int32_t weekday_at_week_position(const LocaleClock& clock, int32_t position) {
    return modulo_7(clock.first_weekday + position);
}

// Midnight, noon and 23:58 show both markers and the largest hour digits of either clock.
std::array<std::wstring, 3> time_of_day_samples(const LocaleClock& clock) {
    return {time_of_day_text(clock, 0, 0), time_of_day_text(clock, 12, 0), time_of_day_text(clock, 23, 58)};
}

// ---- Reading a locale's description ------------------------------------------------------------

LocaleClock locale_clock_from_posix(const PosixTimeLocale& locale) {
    LocaleClock clock;
    // T_FMT is read with T_FMT_AMPM given, so that a %r in it spells out the locale's own 12-hour
    // form.
    const std::vector<Piece> time = expanded_pieces(locale.t_fmt, locale.t_fmt_ampm);
    // The 12-hour clock when the locale's time has a 12-hour hour (%I, %l, or %r spelled out);
    // also when it has no hour at all but names AM and PM. Otherwise the 24-hour clock: a
    // locale that keeps AM_STR but writes %H (he_IL, en_AU) tells its time in 24 hours.
    const std::ptrdiff_t hour12 = find_piece(time, is_twelve_hour);
    const std::ptrdiff_t hour24 = find_piece(time, is_twenty_four_hour);
    // For example, T_FMT "%H:%M:%S" finds no 12-hour hour and a 24-hour one at index 0, so the
    // 24-hour clock is used even when AM_STR is set.
    clock.hour_24 = hour12 < 0 && (hour24 >= 0 || locale.am.empty());
    // The markers are replaced only when both texts are given; otherwise the designed AM/PM pair
    // stays.
    if (!locale.am.empty() && !locale.pm.empty()) {
        clock.am_text = locale.am;
        clock.pm_text = locale.pm;
    }
    if (clock.hour_24) {
        if (hour24 >= 0) {
            const Piece& hour = time[static_cast<size_t>(hour24)];
            // Only an unflagged %H pads. %k, %-H and %_H all give "7:30".
            clock.hour_leading_zero = hour.conversion == L'H' && !hour.unpadded;
            clock.time_separator = separator_after_hour(time, hour24);
        }
    } else {
        std::vector<Piece> twelve = time;
        // When T_FMT has no 12-hour hour but the locale names AM and PM, T_FMT_AMPM or the fixed
        // pattern supplies the hour, separator and marker.
        if (hour12 < 0)
            twelve = expanded_pieces(locale.t_fmt_ampm.empty() ? L"%I:%M:%S %p" : locale.t_fmt_ampm, {});
        std::ptrdiff_t hour = find_piece(twelve, is_twelve_hour);
        if (hour < 0) {
            twelve = expanded_pieces(L"%I:%M:%S %p", {});
            hour = 0;
        }
        clock.time_separator = separator_after_hour(twelve, hour);
        place_marker(twelve, hour, clock);
    }
    clock.date_pattern = date_pattern_from_strftime(locale.d_fmt);
    take_names(clock.short_weekdays, locale.abday);
    take_names(clock.weekdays, locale.day);
    take_names(clock.short_months, locale.abmon);
    take_names(clock.months, locale.mon);
    // FIRST_WEEKDAY counts from 1 at the week's origin day, a date whose weekday gives the start.
    const int32_t origin_date = locale.week_1stday;
    // The origin is the weekday of week_1stday: its day number plus 4, modulo 7. 19971130 is day
    // 10195; plus 4 gives 10199, a multiple of 7, so 0 (Sunday).
    const int32_t origin = modulo_7(static_cast<int32_t>(
        days_from_civil(origin_date / 10000, origin_date / 100 % 100, origin_date % 100) +
        4)); // 1970-01-01: Thursday
    // With a Sunday origin, FIRST_WEEKDAY 2 gives 1, Monday. A value outside 1..7 keeps the
    // origin's day.
    clock.first_weekday = locale.first_weekday >= 1 && locale.first_weekday <= 7
                              ? modulo_7(origin + locale.first_weekday - 1)
                              : origin;
    return clock;
}

LocaleClock locale_clock_from_windows(const WindowsTimeLocale& locale) {
    LocaleClock clock;
    if (!locale.am.empty() && !locale.pm.empty()) {
        clock.am_text = locale.am;
        clock.pm_text = locale.pm;
    }
    const std::vector<Run> time = picture_runs(locale.time_format, L"hHmst");
    const auto hour = std::find_if(time.begin(), time.end(),
                                   [](const Run& r) { return r.letter == L'h' || r.letter == L'H'; });
    // Without an h or H run, the 24-hour clock is chosen only when the locale gives no AM text.
    clock.hour_24 = hour != time.end() ? hour->letter == L'H' : locale.am.empty();
    if (hour != time.end()) {
        if (clock.hour_24)
            clock.hour_leading_zero = hour->count >= 2;
        const auto next = hour + 1;
        // The separator is read only when the hour, one literal run and an m run come in that
        // order, as in "HH.mm", which gives ".". Otherwise ":" stays.
        if (next != time.end() && next->letter == 0 && next + 1 != time.end() && (next + 1)->letter == L'm')
            clock.time_separator = usable_separator(next->literal);
        const auto marker =
            std::find_if(time.begin(), time.end(), [](const Run& r) { return r.letter == L't'; });
        if (!clock.hour_24 && marker != time.end()) {
            // The runs come from one vector, so comparing iterators tells whether the marker
            // ("tt") comes before the hour.
            clock.marker_first = marker < hour;
            const auto beside = clock.marker_first ? marker + 1 : marker - 1;
            const bool blank = beside >= time.begin() && beside < time.end() && beside->letter == 0 &&
                               has_blank(beside->literal);
            clock.marker_gap = blank ? L" " : L"";
        }
    }
    std::wstring pattern;
    bool has_number = false;
    for (const Run& run : picture_runs(locale.short_date, L"dMyg")) {
        switch (run.letter) {
        case 0:
            for (wchar_t c : run.literal)
                pattern += c == L'%' ? std::wstring(L"%%") : std::wstring(1, c);
            break;
        case L'd':
            // d and dd are the day number, while ddd and dddd are the weekday's names. Only the
            // numbers count toward has_number.
            pattern += run.count == 1 ? L"%-d" : run.count == 2 ? L"%d" : run.count == 3 ? L"%a" : L"%A";
            has_number = has_number || run.count <= 2;
            break;
        case L'M':
            // M and MM are the month number, MMM and MMMM its names; so "MMMM" alone keeps the
            // designed date.
            pattern += run.count == 1 ? L"%-m" : run.count == 2 ? L"%m" : run.count == 3 ? L"%b" : L"%B";
            has_number = has_number || run.count <= 2;
            break;
        case L'y':
            // y and yy give the two-digit year, and three or more y give the whole year.
            pattern += run.count <= 2 ? L"%y" : L"%Y";
            has_number = true;
            break;
        default:
            break; // the era ("g"): not shown
        }
    }
    // Without a day, month or year number, the default pattern stays.
    if (has_number)
        clock.date_pattern = trimmed_blanks(pattern);
    // Windows names the days from Monday; the record, as LocalTime, from Sunday.
    for (size_t i = 0; i < 7; ++i) {
        // Windows index 0 is Monday and goes to 1; index 6, Sunday, goes to 0. An empty name keeps
        // the English one.
        const size_t day = (i + 1) % 7;
        if (!locale.abbreviated_days[i].empty())
            clock.short_weekdays[day] = locale.abbreviated_days[i];
        if (!locale.days[i].empty())
            clock.weekdays[day] = locale.days[i];
    }
    take_names(clock.short_months, locale.abbreviated_months);
    take_names(clock.months, locale.months);
    // 0 (Monday) gives 1 and 6 (Sunday) gives 0. A value outside 0..6 gives Monday.
    clock.first_weekday = locale.first_day_of_week >= 0 && locale.first_day_of_week <= 6
                              ? (locale.first_day_of_week + 1) % 7
                              : 1;
    return clock;
}

bool is_designed_locale_name(const std::string& name) {
    // rfind at position 0 only tests whether name starts with "C.", so "C.UTF-8" matches and "CA"
    // does not.
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}
