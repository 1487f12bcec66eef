// The link rule of the release-notes pages. Only http and https addresses are followed; an
// address whose extension is ".xml" is a release description, so it runs an update, and every
// other address opens in the browser. The extension is taken literally, so ".xml?x=1" is not
// a release description.
#include "link_rule.h"

#include <cwctype>

namespace engine {

namespace {

bool starts_with_ignoring_case(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    }
    return true;
}

std::wstring trim_spaces(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// ASCII upper case only: the rule compares with "XML", and the locale must not matter.
wchar_t upper_ascii(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

} // namespace

std::wstring link_extension(const std::wstring& target) {
    const std::wstring trimmed = trim_spaces(target);
    const auto dot = trimmed.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    std::wstring extension = trimmed.substr(dot + 1);
    for (auto& c : extension)
        c = upper_ascii(c);
    return extension;
}

std::wstring link_address(const std::wstring& target) {
    return trim_spaces(target);
}

link_action classify_link(const std::wstring& target) {
    // A maker who moves the pages to https must not find every link dead.
    if (!starts_with_ignoring_case(target, L"http://") && !starts_with_ignoring_case(target, L"https://"))
        return link_action::ignore;
    return link_extension(target) == L"XML" ? link_action::update : link_action::browse;
}

} // namespace engine
