// Sizing rules shared by the program's windows.
#pragma once

#include <wx/gdicmn.h>

#include <initializer_list>

class wxButton;
class wxStaticText;

// Added to a button's tightest width on the main window, so captions do not touch its edges.
constexpr int BUTTON_CAPTION_MARGIN = 24;

// One size for a row of buttons that belong together: wide and tall enough for every caption,
// plus margin in width.
wxSize common_button_size(std::initializer_list<wxButton*> buttons, int margin);

// Breaks a label into lines of at most width pixels, at blanks and, in scripts written without
// them (Chinese, Japanese), between characters (ui/text_wrap.h): the toolkit's own Wrap breaks
// at blanks only.
void wrap_label(wxStaticText* text, int width);

// wrap_label, and its minimum size fixed to those lines: GTK would otherwise ask for the height
// of the text wrapped at its narrowest.
void wrap_text_to_width(wxStaticText* text, int width);
