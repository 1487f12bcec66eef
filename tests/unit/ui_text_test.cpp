/*
 * Tests the interface text helpers. tr, tr_ctx and tr_plural give back the English text, choosing
 * singular or plural by count, until engine::install_ui_text_lookup installs a lookup, which then
 * answers instead. fill_placeholders puts values into %s, %d, %ls and numbered %n$s places of a
 * pattern.
 */
#include "engine/ui_text.h"

#include <gtest/gtest.h>

namespace {

// Answers three kinds of key the way a German catalog would. It gives plural forms by count, a
// weekday short name for the weekday context, and one pattern whose placeholders are swapped by
// number. Any other key comes back with a leading question mark.
std::wstring lookup_german(const wchar_t* context, const wchar_t* english, const wchar_t* plural,
                           unsigned long count) {
    const std::wstring key = english;
    if (plural != nullptr)
        return count == 1 ? L"%d Minute" : L"%d Minuten";
    if (context != nullptr && std::wstring(context) == L"weekday")
        return L"Mo";
    if (key == L"Next: %s, %s")
        return L"N\u00e4chster: %2$s, %1$s";
    return L"?" + key;
}

} // namespace

TEST(FillPlaceholders, PutsEachValueWhereThePatternSays) {
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> values;
        const wchar_t* expected;
    };
    // Plain placeholders take values in order, numbered ones pick a value by 1-based position, and
    // %% gives one %. A placeholder with no value, a number outside the values, an unknown letter
    // or a lone % is left as written.
    const Case cases[] = {
        {L"Next: %s, %s", {L"Wake up", L"07:00"}, L"Next: Wake up, 07:00"},
        {L"%2$s at %1$s", {L"07:00", L"Wake up"}, L"Wake up at 07:00"},
        {L"%d of %d", {L"3", L"9"}, L"3 of 9"},
        {L"%ls and %1$ls", {L"a"}, L"a and a"},
        {L"100%% sure", {}, L"100% sure"},
        // Mistakes of a catalog show themselves instead of reading past the values.
        {L"%s, %s, %s", {L"one"}, L"one, %s, %s"},
        {L"%3$s", {L"one"}, L"%3$s"},
        {L"%0$s", {L"one"}, L"%0$s"},
        {L"50% off", {L"x"}, L"50% off"},
        {L"ends in %", {L"x"}, L"ends in %"},
        {L"%q and %s", {L"x"}, L"%q and x"},
        {L"no placeholder", {L"unused"}, L"no placeholder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill_placeholders(c.pattern, c.values), c.expected) << c.pattern;
}

TEST(UiText, EnglishComesBackUntilALookupIsInstalledAndTheLookupAnswersAfter) {
    EXPECT_EQ(tr(L"Snoozed"), L"Snoozed");
    EXPECT_EQ(tr_ctx(L"weekday", L"Mon"), L"Mon");
    EXPECT_EQ(tr_plural(L"%d minute", L"%d minutes", 1), L"%d minute");
    EXPECT_EQ(tr_plural(L"%d minute", L"%d minutes", 2), L"%d minutes");

    engine::install_ui_text_lookup(lookup_german);
    EXPECT_EQ(tr_ctx(L"weekday", L"Mon"), L"Mo");
    EXPECT_EQ(fill_placeholders(tr_plural(L"%d minute", L"%d minutes", 5), {L"5"}), L"5 Minuten");
    EXPECT_EQ(fill_placeholders(tr(L"Next: %s, %s"), {L"Aufstehen", L"07:00"}),
              L"N\u00e4chster: 07:00, Aufstehen");
    // Installing nullptr goes back to the English texts.
    engine::install_ui_text_lookup(nullptr);
    EXPECT_EQ(tr(L"Snoozed"), L"Snoozed");
}
