// Breaking a text into lines of a given width, for labels the window layer wraps itself. The
// toolkit's own wrapping breaks at blanks only, so a Japanese or Chinese sentence, written
// without blanks, would stay one line as wide as it is long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The text with line breaks ("\n") put in so that no line is wider than `width` as `measure`
// gives it. Lines break at blanks (which the break replaces) and between the characters of
// scripts written without blanks, though never before a closing mark ("。", "、", "」", ")")
// nor after an opening one ("「", "("). A word wider than a line stays whole on a line of its
// own; the text's own line breaks are kept.
std::wstring wrap_text(const std::wstring& text, int32_t width,
                       const std::function<int32_t(const std::wstring&)>& measure);
