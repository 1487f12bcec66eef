// User-visible texts in code that links no toolkit pass through tr(), so that both programs can
// show them in the user's language. The English text is the message id (gettext's convention;
// xgettext collects tr, tr_ctx and tr_plural calls as well as the toolkit layer's _()). The
// toolkit layer installs the lookup at start-up; until then, and in the tests, the English text
// comes back unchanged.
#pragma once

#include <string>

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
