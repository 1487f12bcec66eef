// User-visible texts in code that links no toolkit pass through tr(), so that both programs can
// show them in the user's language. The English text is the message id (gettext's convention;
// xgettext collects tr, tr_ctx and tr_plural calls as well as the toolkit layer's _()). The
// toolkit layer installs the lookup at start-up; until then, and in the tests, the English text
// comes back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Looks up `english` (with an optional disambiguating context, else nullptr) or, when `plural`
// is given, the form of the singular/plural pair that suits `count`.
using ui_text_lookup = std::wstring (*)(const wchar_t* context, const wchar_t* english, const wchar_t* plural,
                                        unsigned long count);

inline ui_text_lookup& installed_ui_text_lookup() {
    static ui_text_lookup lookup = nullptr;
    return lookup;
}

inline void install_ui_text_lookup(ui_text_lookup lookup) {
    installed_ui_text_lookup() = lookup;
}

} // namespace engine

// The text in the user's language.
inline std::wstring tr(const wchar_t* english) {
    const engine::ui_text_lookup lookup = engine::installed_ui_text_lookup();
    return lookup ? lookup(nullptr, english, nullptr, 1) : std::wstring(english);
}

// The same where one English word needs different translations ("Mon" the weekday and a
// column of weekdays, say): `context` tells translators and the catalog which one.
inline std::wstring tr_ctx(const wchar_t* context, const wchar_t* english) {
    const engine::ui_text_lookup lookup = engine::installed_ui_text_lookup();
    return lookup ? lookup(context, english, nullptr, 1) : std::wstring(english);
}

// The singular or plural form for `count` ("%d minute" / "%d minutes"), as the language counts.
inline std::wstring tr_plural(const wchar_t* singular, const wchar_t* plural, unsigned long count) {
    const engine::ui_text_lookup lookup = engine::installed_ui_text_lookup();
    if (lookup)
        return lookup(nullptr, singular, plural, count);
    return std::wstring(count == 1 ? singular : plural);
}

// Marks a text for the catalog without translating it: for a text kept or stored in English
// (an alarm's last error, which the history file keeps) and translated with tr() where it is
// shown, so a stored file reads the same whatever the user's language.
constexpr const wchar_t* tr_noop(const wchar_t* english) {
    return english;
}

// A translated sentence with its variable parts filled in: `pattern` holds "%s" or "%d" for
// the values in order, or "%1$s", "%2$s" where a language puts them in another order; "%%" is
// a percent sign. Every value arrives as text (std::to_wstring for a number), so a catalog
// whose placeholders do not match its sentence shows a wrong word, never undefined behaviour.
// A placeholder without a value is left as written.
inline std::wstring fill_placeholders(const std::wstring& pattern, const std::vector<std::wstring>& values) {
    const auto is_digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    std::wstring text;
    text.reserve(pattern.size());
    size_t next = 0;
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != L'%') {
            text += pattern[i++];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
            text += L'%';
            i += 2;
            continue;
        }
        // %[N$][l]s or %[N$][l]d (also i, u); N counts from 1.
        size_t at = i + 1;
        size_t position = 0;
        while (at < pattern.size() && is_digit(pattern[at]))
            position = position * 10 + static_cast<size_t>(pattern[at++] - L'0');
        const bool numbered = at > i + 1 && at < pattern.size() && pattern[at] == L'$' && position > 0;
        if (numbered)
            ++at;
        else
            at = i + 1;
        while (at < pattern.size() && pattern[at] == L'l')
            ++at;
        if (at == pattern.size() || std::wstring_view(L"sdiu").find(pattern[at]) == std::wstring_view::npos) {
            text += pattern[i++];
            continue;
        }
        const size_t index = numbered ? position - 1 : next++;
        if (index < values.size())
            text += values[index];
        else
            text.append(pattern, i, at + 1 - i);
        i = at + 1;
    }
    return text;
}
