// The typed fields are forgiving in form (blanks, a trailing "s", AM/PM or 24-hour) and strict in
// content: a value is either taken whole, brought to the nearer end of its range with a word to
// the user, or refused with the field put back. Nothing typed is dropped without a line saying so.
#include "ui/alarm_editor_fields.h"

#include "context/locale_clock.h"
#include "ui/time_page.h"

#include "engine/ui_text.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Strips blanks from both ends; text that is all blanks gives an empty string, which the callers
// then refuse or report as empty.
std::wstring trimmed(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Lowers each character on its own with towlower, so the length never changes; the locale parse
// depends on that when it cuts the original text at a length found in the lowered copy.
std::wstring lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Empty text is not digits. Only ASCII 0 to 9 pass, so a sign, a blank or another script's digits
// make the caller refuse the field.
bool all_digits(const std::wstring& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Up to four digits, as a number (longer runs are not times or sensible seconds anyway).
int32_t small_number(const std::wstring& digits) {
    // Expects digits only. The time parser passes at most two hour digits and two minute digits,
    // so the result stays far below any overflow.
    int32_t value = 0;
    for (wchar_t c : digits)
        value = value * 10 + (c - L'0');
    return value;
}

} // namespace

// Worked example: "7:45 p.m." is lowered and loses each dot that follows a letter, giving "7:45
// pm". The "pm" tail sets marker 2 and leaves "7:45". The colon splits "7" and "45", and the hour
// becomes 7 % 12 + 12 = 19, so the result is 19:45. A dot after a digit is kept because it may be
// the separator, as in "7.45".
std::optional<TypedTime> parse_typed_time(const std::wstring& typed) {
    std::wstring text = lower(trimmed(typed));
    // An AM or PM marker at the end, with or without a blank and dots ("7:45 p.m.").
    int marker = 0; // 0 none, 1 AM, 2 PM
    std::wstring compact;
    for (wchar_t c : text)
        if (c != L'.' || compact.empty() || !std::iswalpha(compact.back()))
            compact += c;
    text = compact;
    if (text.size() >= 1) {
        std::wstring tail;
        if (text.size() >= 2 && (text.ends_with(L"am") || text.ends_with(L"pm")))
            tail = text.substr(text.size() - 2);
        else if (text.ends_with(L"a") || text.ends_with(L"p"))
            tail = text.substr(text.size() - 1);
        if (!tail.empty()) {
            marker = tail[0] == L'a' ? 1 : 2;
            text = trimmed(text.substr(0, text.size() - tail.size()));
            // A dot left between the time and the marker goes too: "7.am" compacts to "7.am" and
            // then to "7.", and that becomes "7".
            if (!text.empty() && text.back() == L'.')
                text = trimmed(text.substr(0, text.size() - 1));
        }
    }
    std::wstring hour_digits, minute_digits;
    // Any of ':', '.' or 'h' separates the hour from the minutes ("19h45"). The minutes must then
    // be exactly two characters, so "7:5" is refused rather than guessed.
    const size_t separator = text.find_first_of(L":.h");
    if (separator != std::wstring::npos) {
        hour_digits = trimmed(text.substr(0, separator));
        minute_digits = trimmed(text.substr(separator + 1));
        if (minute_digits.size() != 2)
            return std::nullopt;
    } else if (text.size() <= 2) {
        hour_digits = text;
        minute_digits = L"00";
    } else if (text.size() <= 4) {
        hour_digits = text.substr(0, text.size() - 2);
        minute_digits = text.substr(text.size() - 2);
    } else {
        return std::nullopt;
    }
    // An empty hour, as in ":45" or a lone "pm", fails all_digits. Three hour digits can only come
    // through a separator.
    if (!all_digits(hour_digits) || hour_digits.size() > 2 || !all_digits(minute_digits))
        return std::nullopt;
    int32_t hour = small_number(hour_digits);
    const int32_t minute = small_number(minute_digits);
    if (minute > 59)
        return std::nullopt;
    if (marker != 0) {
        // With a marker the hour must be 1 to 12. The modulo maps 12 AM to 0 and 12 PM to 12.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (marker == 2 ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return TypedTime{hour, minute};
}

// Checks the locale's own AM and PM words first, at either end of the time, because some locales
// put the marker before the time. The match is found in the lowered copy, and the same length is
// cut from the typed text. The found marker is swapped for " am" or " pm" before the plain parse.
// With no match, the plain parse still accepts English markers and 24-hour times.
std::optional<TypedTime> parse_typed_time(const std::wstring& typed, const LocaleClock& clock) {
    const std::wstring text = trimmed(typed);
    const std::wstring folded = lower(text);
    // The longer marker first, should one end with the other.
    const bool pm_longer = clock.pm_text.size() > clock.am_text.size();
    const std::wstring* markers[2] = {pm_longer ? &clock.pm_text : &clock.am_text,
                                      pm_longer ? &clock.am_text : &clock.pm_text};
    for (const std::wstring* marker : markers) {
        const std::wstring name = lower(trimmed(*marker));
        // A text no longer than the marker cannot hold a time as well, so that marker is not
        // tried. An empty marker is skipped the same way.
        if (name.empty() || folded.size() <= name.size())
            continue;
        std::wstring rest;
        if (folded.starts_with(name))
            rest = text.substr(name.size());
        else if (folded.ends_with(name))
            rest = text.substr(0, text.size() - name.size());
        else
            continue;
        // Read as the same time with the marker every locale accepts.
        return parse_typed_time(trimmed(rest) + (marker == &clock.pm_text ? L" pm" : L" am"));
    }
    return parse_typed_time(text);
}

// The typed text is shown trimmed, so a stray leading or trailing blank does not appear inside the
// quotes.
std::wstring refused_time_message(const std::wstring& typed) {
    // TRANSLATORS: %s is what the user typed into the Time field.
    return fill_placeholders(tr(L"\"%s\" is not a time of day; type it as 19:45 or 7:45 PM."),
                             {trimmed(typed)});
}

std::wstring time_field_tip() {
    return tr(
        L"Type the time, as 19:45 or 7:45 PM; the clock face follows. Enter or leaving the field sets it.");
}

// Both hour digits share one tip because the hour steps as a whole. An unknown zone, including the
// face outside any digit, gets the general tip.
std::wstring clock_face_tip(int32_t zone) {
    switch (zone) {
    case TIME_ZONE_HOUR_TENS:
    case TIME_ZONE_HOUR_ONES:
        return tr(L"Hour: click to step it up, right-click to step it down (hold to repeat)");
    case TIME_ZONE_MINUTE_TENS:
        return tr(L"Minutes: click to step them up by ten, right-click to step them down by ten");
    case TIME_ZONE_MINUTE_ONES:
        return tr(L"Minutes: click to step them up by one, right-click to step them down by one");
    case TIME_ZONE_MARKER:
        return tr(L"Click to switch between AM and PM");
    default:
        return tr(L"Click a digit to step it up, right-click to step it down, or type the time in the field");
    }
}

// Worked example: "0012s" loses the unit, then its leading zeros, and reads as 12. With min 1 and
// max 60 it is Accepted. A "-5" is Clamped to 1. A blank, a lone "s" or "1.5" is NotANumber and
// gives back `current`, so the field is put back to its old value.
TypedNumber check_typed_seconds(const std::wstring& typed, int32_t min, int32_t max, int32_t current) {
    std::wstring text = lower(trimmed(typed));
    if (text.ends_with(L"s"))
        text = trimmed(text.substr(0, text.size() - 1));
    bool negative = false;
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        negative = text[0] == L'-';
        // Blanks are trimmed again after the sign, so "- 5" reads like "-5".
        text = trimmed(text.substr(1));
    }
    if (!all_digits(text))
        return TypedNumber{TypedNumberVerdict::NotANumber, current};
    // Leading zeros do not count; anything longer than nine digits is beyond every range.
    const size_t first = std::min(text.find_first_not_of(L'0'), text.size());
    const std::wstring significant = text.substr(first);
    int64_t value = 0;
    // More than nine significant digits count as one billion with the sign, which clamps in any
    // range whose ends lie within that.
    if (significant.size() > 9)
        value = negative ? -1000000000LL : 1000000000LL;
    else
        for (wchar_t c : significant)
            value = value * 10 + (c - L'0');
    if (negative)
        value = -value;
    if (value < min)
        return TypedNumber{TypedNumberVerdict::Clamped, min};
    if (value > max)
        return TypedNumber{TypedNumberVerdict::Clamped, max};
    return TypedNumber{TypedNumberVerdict::Accepted, static_cast<int32_t>(value)};
}

std::wstring seconds_range_text(int32_t min, int32_t max) {
    // TRANSLATORS: the range of seconds a field takes; "s" is the unit, seconds.
    return fill_placeholders(tr(L"(%d-%d s)"), {std::to_wstring(min), std::to_wstring(max)});
}

// Accepted gives an empty string, meaning there is no line to show. The other two verdicts name
// what was typed and the value the field holds now.
std::wstring typed_number_message(const std::wstring& label, const std::wstring& typed,
                                  const TypedNumber& result, int32_t min, int32_t max) {
    switch (result.verdict) {
    case TypedNumberVerdict::Accepted:
        return {};
    case TypedNumberVerdict::Clamped:
        // TRANSLATORS: a field's label ("Display Time"), its least and most seconds, what the user
        // typed and the number the field took instead.
        return fill_placeholders(tr(L"%1$s takes %2$d to %3$d s: \"%4$s\" became %5$d s."),
                                 {label, std::to_wstring(min), std::to_wstring(max), trimmed(typed),
                                  std::to_wstring(result.value)});
    case TypedNumberVerdict::NotANumber:
        break;
    }
    // TRANSLATORS: what the user typed, the field's label ("Display Time") and the seconds it keeps.
    return fill_placeholders(tr(L"\"%1$s\" is not a number of seconds; %2$s stays %3$d s."),
                             {trimmed(typed), label, std::to_wstring(result.value)});
}

// The checks run in order, and the first that fails names the problem. The status query takes an
// error_code, so a path it cannot inspect counts as Missing rather than throwing. Opening the file
// for reading is the last test, and the stream closes when the function returns.
MediaPathProblem check_media_path(const std::wstring& typed) {
    const std::wstring path = trimmed(typed);
    if (path.empty())
        return MediaPathProblem::Empty;
    std::error_code error;
    const std::filesystem::path file(path);
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status))
        return MediaPathProblem::Missing;
    if (!std::filesystem::is_regular_file(status))
        return MediaPathProblem::NotAFile;
    std::ifstream probe(file, std::ios::binary);
    if (!probe)
        return MediaPathProblem::Unreadable;
    return MediaPathProblem::None;
}

std::wstring media_path_message(MediaPathProblem problem, const std::wstring& path, MediaKind kind) {
    const std::wstring shown = trimmed(path);
    const bool picture = kind == MediaKind::Picture;
    // One sentence for each kind of file: languages inflect the words around "picture" and "sound".
    switch (problem) {
    case MediaPathProblem::None:
        return {};
    case MediaPathProblem::Empty:
        return picture ? tr(L"Type the path of a picture file, or choose one with the buttons.")
                       : tr(L"Type the path of a sound file, or choose one with the buttons.");
    case MediaPathProblem::Missing:
        return fill_placeholders(picture ? tr(L"There is no file %s; the picture is unchanged.")
                                         : tr(L"There is no file %s; the sound is unchanged."),
                                 {shown});
    case MediaPathProblem::NotAFile:
        return fill_placeholders(picture
                                     ? tr(L"%s is a folder, not a picture file; the picture is unchanged.")
                                     : tr(L"%s is a folder, not a sound file; the sound is unchanged."),
                                 {shown});
    case MediaPathProblem::Unreadable:
        return fill_placeholders(picture ? tr(L"The file %s cannot be read; the picture is unchanged.")
                                         : tr(L"The file %s cannot be read; the sound is unchanged."),
                                 {shown});
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Turns entries such as " *.PNG", ".png" and "png" into the same "png". Entries that end up empty
// are dropped, and so are duplicates, with the first occurrence keeping its place in the order.
std::vector<std::wstring> chooser_extensions(const std::vector<std::wstring>& raw) {
    std::vector<std::wstring> result;
    for (const std::wstring& entry : raw) {
        std::wstring extension = lower(trimmed(entry));
        if (extension.starts_with(L"*"))
            extension.erase(0, 1);
        if (extension.starts_with(L"."))
            extension.erase(0, 1);
        if (extension.empty() || std::find(result.begin(), result.end(), extension) != result.end())
            continue;
        result.push_back(extension);
    }
    return result;
}

std::vector<std::wstring> fallback_image_extensions() {
    return {L"png", L"jpg", L"jpeg", L"jpe", L"gif", L"bmp", L"tga", L"tif", L"tiff", L"webp", L"ico"};
}

std::vector<std::wstring> sound_file_extensions() {
    return {L"wav", L"mp3", L"ogg", L"oga", L"opus", L"flac",
            L"m4a", L"aac", L"wma", L"aif", L"aiff", L"mka"};
}

// Builds a glob that matches either case for case-sensitive matchers: "jpg" becomes
// "*.[jJ][pP][gG]" and "mp3" becomes "*.[mM][pP]3". Characters that are special in a glob are put
// in brackets so they match only themselves.
std::wstring any_case_glob(const std::wstring& extension) {
    std::wstring glob = L"*.";
    for (wchar_t c : extension) {
        const wchar_t low = static_cast<wchar_t>(std::towlower(c));
        const wchar_t up = static_cast<wchar_t>(std::towupper(c));
        if (low != up)
            glob += std::wstring(L"[") + low + up + L"]";
        else if (c == L'[' || c == L']' || c == L'*' || c == L'?')
            glob += std::wstring(L"[") + c + L"]";
        else
            glob += c;
    }
    return glob;
}

// Produces description|pattern pairs joined by '|': the label with the extension patterns
// separated by ';', then "All Files". When no extension survives normalising, only the "All Files"
// pair remains. Its pattern is "*" with case-sensitive globs and "*.*" otherwise.
std::wstring chooser_wildcard(const std::wstring& label, const std::vector<std::wstring>& extensions,
                              bool case_sensitive_globs) {
    std::wstring patterns;
    for (const std::wstring& extension : chooser_extensions(extensions)) {
        if (!patterns.empty())
            patterns += L";";
        patterns += case_sensitive_globs ? any_case_glob(extension) : L"*." + extension;
    }
    std::wstring wildcard;
    if (!patterns.empty())
        wildcard = label + L"|" + patterns + L"|";
    return wildcard + tr(L"All Files") + L"|" + (case_sensitive_globs ? L"*" : L"*.*");
}
