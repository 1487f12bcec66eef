// A small program for the GUI test of Ctrl+PageUp / Ctrl+PageDown on tabs: a dialog titled
// "Notebook keys probe" with three tabs, each holding a control that GTK would let the keys
// change. It prints, one line each, flushed at once:
//   page <n>             the notebook shows tab n (0, 1, 2)
//   focus <name>         where the keyboard focus went after a tab change
//   value <name> <v>     a control's value changed (spin "first" 1..120 on tab 0, spin button
//                        "arrow" 1..12 and text "text" on tab 1, spin "third" 0..59 on tab 2)
//   final first=<v> arrow=<v> third=<v> text=<t>   when Esc closes the dialog
// With the argument "plain" the keys are left to the toolkit, to show what they do without us.
#include "notebook_keys_wx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>

namespace {

void say(const wxString& line) {
    std::printf("%s\n", line.utf8_str().data());
    std::fflush(stdout);
}

wxPanel* page_with(wxNotebook* book, wxWindow* (*make)(wxWindow*)) {
    auto* page = new wxPanel(book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(make(page), 0, wxALL, 20);
    page->SetSizer(sizer);
    return page;
}

class ProbeApp : public wxApp {
  public:
    bool OnInit() override {
        const bool plain = argc > 1 && std::strcmp(argv[1].utf8_str().data(), "plain") == 0;
        auto* dialog =
            new wxDialog(nullptr, wxID_ANY, "Notebook keys probe", wxDefaultPosition, wxSize(420, 260));
        auto* book = new wxNotebook(dialog, wxID_ANY);
        book->AddPage(page_with(book,
                                [](wxWindow* parent) -> wxWindow* {
                                    auto* spin =
                                        new wxSpinCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                                       wxSP_ARROW_KEYS, 1, 120, 5, "first");
                                    spin->Bind(wxEVT_SPINCTRL, [spin](wxSpinEvent&) {
                                        say(wxString::Format("value first %d", spin->GetValue()));
                                    });
                                    return spin;
                                }),
                      "One");
        book->AddPage(page_with(book,
                                [](wxWindow* parent) -> wxWindow* {
                                    auto* column = new wxPanel(parent);
                                    auto* text = new wxTextCtrl(column, wxID_ANY, "hello", wxDefaultPosition,
                                                                wxDefaultSize, 0, wxDefaultValidator, "text");
                                    text->Bind(wxEVT_TEXT, [text](wxCommandEvent&) {
                                        say("value text " + text->GetValue());
                                    });
                                    auto* arrow =
                                        new wxSpinButton(column, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                         wxSP_HORIZONTAL | wxSP_ARROW_KEYS, "arrow");
                                    arrow->SetRange(1, 12);
                                    arrow->SetValue(7);
                                    arrow->Bind(wxEVT_SPIN, [](wxSpinEvent& e) {
                                        say(wxString::Format("value arrow %d", e.GetPosition()));
                                    });
                                    auto* sizer = new wxBoxSizer(wxVERTICAL);
                                    sizer->Add(text, 0, wxBOTTOM, 10);
                                    sizer->Add(arrow, 0);
                                    column->SetSizer(sizer);
                                    return column;
                                }),
                      "Two");
        book->AddPage(page_with(book,
                                [](wxWindow* parent) -> wxWindow* {
                                    auto* spin =
                                        new wxSpinCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                                       wxSP_ARROW_KEYS, 0, 59, 30, "third");
                                    spin->Bind(wxEVT_SPINCTRL, [spin](wxSpinEvent&) {
                                        say(wxString::Format("value third %d", spin->GetValue()));
                                    });
                                    return spin;
                                }),
                      "Three");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND | wxALL, 10);
        sizer->Add(new wxButton(dialog, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
        dialog->SetSizer(sizer);
        book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [book](wxBookCtrlEvent& e) {
            say(wxString::Format("page %d", e.GetSelection()));
            book->CallAfter([] {
                wxWindow* focus = wxWindow::FindFocus();
                say("focus " + (focus != nullptr ? focus->GetName() : wxString("none")));
            });
        });
        if (!plain)
            switch_notebook_tabs_with_ctrl_page_keys(dialog);
        dialog->CallAfter([dialog] { wxWindow::FindWindowByName("first", dialog)->SetFocus(); });
        dialog->ShowModal();
        auto* first = static_cast<wxSpinCtrl*>(wxWindow::FindWindowByName("first", dialog));
        auto* arrow = static_cast<wxSpinButton*>(wxWindow::FindWindowByName("arrow", dialog));
        auto* third = static_cast<wxSpinCtrl*>(wxWindow::FindWindowByName("third", dialog));
        auto* text = static_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", dialog));
        say(wxString::Format("final first=%d arrow=%d third=%d text=", first->GetValue(), arrow->GetValue(),
                             third->GetValue()) +
            text->GetValue());
        dialog->Destroy();
        return false; // all done: no main loop to run
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
    wxEntry(argc, argv);
    return 0;
}
