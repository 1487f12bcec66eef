#include "ui/text_wrap.h"

#include <gtest/gtest.h>

namespace {

// Ten pixels a character, twenty for the wide ones of Chinese and Japanese.
int32_t width_of(const std::wstring& text) {
    int32_t width = 0;
    for (const wchar_t c : text)
        width += c >= 0x2E80 ? 20 : 10;
    return width;
}

} // namespace

TEST(WrapText, BreaksAtBlanksAndBetweenTheCharactersOfScriptsWithoutThem) {
    struct Case {
        const wchar_t* text;
        int32_t width;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"one two three", 70, L"one two\nthree"},
        {L"one two three", 200, L"one two three"},
        // A word longer than a line keeps its own line.
        {L"a verylongword b", 50, L"a\nverylongword\nb"},
        // The text's own breaks stay; blanks at a break go.
        {L"one two\nthree four", 70, L"one two\nthree\nfour"},
        {L"", 50, L""},
        // Japanese: between any two characters, never a stop or a small kana at a line's start.
        {L"あいうえおかき", 100, L"あいうえお\nかき"},
        {L"あいうえ。かき", 80, L"あいう\nえ。かき"},
        {L"あいうっかき", 80, L"あいうっ\nかき"},
        // Never an opening bracket at a line's end.
        {L"あい「うえ」お", 60, L"あい\n「う\nえ」お"},
        // Latin words within Japanese stay whole.
        {L"ファイルMediaを開く", 120, L"ファイル\nMediaを開く"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_text(c.text, c.width, width_of), c.expected)
            << c.width << " " << testing::PrintToString(std::wstring(c.text));
}

TEST(WrapText, NoLineIsWiderThanAsked) {
    const std::wstring text = L"ビジュアルアラームでは、アラームが作動したときに画像を表示できます。一般的な"
                              L"画像形式のほとんどに対応しています。";
    for (int32_t width : {40, 100, 230, 500}) {
        const std::wstring wrapped = wrap_text(text, width, width_of);
        size_t start = 0;
        std::wstring joined;
        while (start <= wrapped.size()) {
            const size_t end = std::min(wrapped.find(L'\n', start), wrapped.size());
            const std::wstring line = wrapped.substr(start, end - start);
            EXPECT_LE(width_of(line), std::max(width, 40)) << width; // a stop may cling to its character
            EXPECT_NE(line.front(), L'、') << width;
            EXPECT_NE(line.front(), L'。') << width;
            joined += line;
            start = end + 1;
        }
        EXPECT_EQ(joined, text) << "nothing lost or added at " << width;
    }
}
