/*
 * Sizes controls to their text: common_button_size takes the widest and tallest best size among
 * the buttons, with the margin added to width. wrap_label rewraps a label by pixel widths in its
 * own font, and wrap_text_to_width then fixes the minimum size to the wrapped lines.
 */
#include "ui/control_sizing_wx.h"

#include "ui/text_wrap.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

wxSize common_button_size(std::initializer_list<wxButton*> buttons, int margin) {
    wxSize size;
    for (const wxButton* button : buttons)
        size.IncTo(button->GetBestSize() + wxSize(margin, 0));
    return size;
}

void wrap_label(wxStaticText* text, int width) {
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    const auto measure = [&dc](const std::wstring& line) {
        return dc.GetTextExtent(wxString(line)).GetWidth();
    };
    text->SetLabel(wxString(wrap_text(text->GetLabel().ToStdWstring(), width, measure)));
}

void wrap_text_to_width(wxStaticText* text, int width) {
    wrap_label(text, width);
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    // Measured after wrap_label, so the height counts every line the label now holds.
    text->SetMinSize(dc.GetMultiLineTextExtent(text->GetLabel()));
}
