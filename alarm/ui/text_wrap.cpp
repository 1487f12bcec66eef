// Greedy line filling over break opportunities: as much on each line as fits. The rules are a
// small part of Unicode's line breaking (UAX #14) and Japanese kinsoku: enough for the
// program's own texts in the languages it ships.
#include "ui/text_wrap.h"

#include <cwchar>
#include <vector>

namespace {

// Ideographs, kana, CJK punctuation and full-width forms: a line may break between any two.
bool breaks_anywhere(wchar_t c) {
    const auto code = static_cast<uint32_t>(c);
    return (code >= 0x2E80 && code <= 0x2FFF) || (code >= 0x3000 && code <= 0x30FF) ||
           (code >= 0x3100 && code <= 0x31FF) || (code >= 0x3400 && code <= 0x4DBF) ||
           (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFF00 && code <= 0xFFEF);
}

// Marks that never start a line (closing brackets, commas and stops, small kana, the long
// vowel mark) and marks that never end one (opening brackets).
bool closes(wchar_t c) {
    return std::wcschr(L"、。，．・：；？！ー）」』】〕〉》〙〗〟’”｝］ぁぃぅぇぉっゃゅょゎァィゥェォッャュョ"
                       L"ヮヵヶ々〻)]},.;:!?%",
                       c) != nullptr;
}

bool opens(wchar_t c) {
    return std::wcschr(L"（「『【〔〈《〘〖〝‘“｛［([{", c) != nullptr;
}

struct Piece {
    std::wstring text;
    bool after_blank = false; // a blank stood before it: kept within a line, dropped at a break
};

// A paragraph as the pieces a line may not break within.
std::vector<Piece> pieces_of(const std::wstring& paragraph) {
    std::vector<Piece> pieces;
    bool blank = false;
    bool glued = false; // the next character joins the last piece (it followed an opening mark)
    for (const wchar_t c : paragraph) {
        if (c == L' ') {
            blank = true;
            glued = false;
            continue;
        }
        const bool joins_last =
            !pieces.empty() && !blank &&
            (glued || closes(c) || (!breaks_anywhere(c) && !breaks_anywhere(pieces.back().text.back())));
        if (joins_last)
            pieces.back().text += c;
        else
            pieces.push_back(Piece{std::wstring(1, c), blank});
        blank = false;
        glued = opens(c);
    }
    return pieces;
}

} // namespace

std::wstring wrap_text(const std::wstring& text, int32_t width,
                       const std::function<int32_t(const std::wstring&)>& measure) {
    std::wstring wrapped;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line;
        for (const Piece& piece : pieces_of(text.substr(start, end - start))) {
            const std::wstring longer = line + (piece.after_blank && !line.empty() ? L" " : L"") + piece.text;
            if (line.empty() || measure(longer) <= width) {
                line = longer;
            } else {
                wrapped += line + L"\n";
                line = piece.text;
            }
        }
        wrapped += line;
        if (end == text.size())
            break;
        wrapped += L"\n";
        start = end + 1;
    }
    return wrapped;
}
