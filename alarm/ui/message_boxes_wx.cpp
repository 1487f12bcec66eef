// Message boxes, the file picker and the About box.
//
// The toolkit's own message dialog is a native GTK dialog that GTK and the window manager
// place; it cannot be moved before it opens. So our boxes are small dialogs of our own
// (stock icon, text, OK or Yes/No) placed by center_over_parent before they are shown, like
// every other dialog of the program.
#include "ui/message_boxes_wx.h"

#include "ui/control_sizing_wx.h"
#include "ui/dialog_placement.h"

#include "release_version.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

enum class BoxKind { Warning, Info, Question, WarningQuestion, ExitWarning };

bool asks(BoxKind kind) {
    return kind == BoxKind::Question || kind == BoxKind::WarningQuestion || kind == BoxKind::ExitWarning;
}

// Texts may carry "\r\n" line breaks; a GTK label wants "\n".
wxString label_text(const wxString& text) {
    wxString label = text;
    label.Replace("\r\n", "\n");
    return label;
}

class MessageBox : public wxDialog {
  public:
    MessageBox(wxWindow* owner, const wxString& text, const wxString& caption, BoxKind kind,
               const wxString& yes_label = _("&Yes"), const wxString& no_label = _("&No"))
        : wxDialog(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (owner == nullptr ? wxDIALOG_NO_PARENT : 0)),
          answer_on_close_(asks(kind) ? wxID_NO : wxID_OK) {
        const wxArtID art = kind == BoxKind::Info       ? wxART_INFORMATION
                            : kind == BoxKind::Question ? wxART_QUESTION
                                                        : wxART_WARNING;
        auto* icon = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX));
        auto* label = new wxStaticText(this, wxID_ANY, label_text(text));
        wrap_label(label, FromDIP(420));

        auto* body = new wxBoxSizer(wxHORIZONTAL);
        body->Add(icon, 0, wxALIGN_TOP | wxRIGHT, FromDIP(12));
        body->Add(label, 1, wxALIGN_CENTER_VERTICAL);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        if (kind == BoxKind::ExitWarning) {
            do_not_ask_ = new wxCheckBox(this, wxID_ANY, _("&Do not ask again"));
            buttons->Add(do_not_ask_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
        }
        buttons->AddStretchSpacer();
        wxButton* preset = nullptr;
        if (asks(kind)) {
            // Exit's warning names its buttons: "No" would leave the reader to work out which way.
            auto* yes = new wxButton(this, wxID_YES, yes_label);
            auto* no = new wxButton(this, wxID_NO, no_label);
            buttons->Add(yes, 0, wxRIGHT, FromDIP(6));
            buttons->Add(no);
            // A question that warns of lost data does not take Enter as its answer.
            preset = kind == BoxKind::WarningQuestion ? no : yes;
        } else {
            preset = new wxButton(this, wxID_OK, _("OK"));
            buttons->Add(preset);
        }
        preset->SetDefault();
        preset->SetFocus();

        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(body, 1, wxEXPAND | wxALL, FromDIP(14));
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
        SetSizerAndFit(top);

        // Every way out gives a definite answer: the button pressed, or for Esc and the
        // close box, OK for an OK box and No for a question.
        for (int id : {wxID_OK, wxID_YES, wxID_NO})
            Bind(
                wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(answer_on_close_); });
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE)
                EndModal(answer_on_close_);
            else
                event.Skip();
        });
    }

    bool do_not_ask_again() const { return do_not_ask_ != nullptr && do_not_ask_->IsChecked(); }

  private:
    int answer_on_close_;
    wxCheckBox* do_not_ask_ = nullptr;
};

int show_box(wxWindow* owner, const wxString& text, const wxString& caption, BoxKind kind) {
    MessageBox box(owner, text, caption, kind);
    keep_centred_over_parent(&box);
    return box.ShowModal();
}

} // namespace

bool ask_to_confirm(wxWindow* owner, const wxString& text, const wxString& caption, const wxString& confirm,
                    const wxString& cancel) {
    MessageBox box(owner, text, caption, BoxKind::WarningQuestion, confirm, cancel);
    keep_centred_over_parent(&box);
    return box.ShowModal() == wxID_YES;
}

namespace {

// The About box.

wxString site_address() {
    return QUARROW_SITE_URL;
}

// "Tolvane Version 1.0", and the build of a release beside it.
wxString about_version_text() {
    if (TOLVANE_BUILD_NUMBER > 0)
        // TRANSLATORS: the version number and the build number of a release.
        return wxString::Format(_("Tolvane Version %s (build %d)"), TOLVANE_VERSION, TOLVANE_BUILD_NUMBER);
    return wxString::Format(_("Tolvane Version %s"), TOLVANE_VERSION);
}

class AboutBox : public wxDialog {
  public:
    explicit AboutBox(wxWindow* owner)
        : wxDialog(owner, wxID_ANY, _("About Tolvane"), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (owner == nullptr ? wxDIALOG_NO_PARENT : 0)) {

        auto* group = new wxStaticBoxSizer(wxVERTICAL, this);
        wxStaticBox* box = group->GetStaticBox();
        auto* heading = new wxBoxSizer(wxHORIZONTAL);
        wxIcon icon;
        if (wxFileName::FileExists("data/icons/102-48.png"))
            icon.LoadFile("data/icons/102-48.png", wxBITMAP_TYPE_PNG);
        if (icon.IsOk())
            heading->Add(new wxStaticBitmap(box, wxID_ANY, icon), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL,
                         FromDIP(12));
        auto* version = new wxStaticText(box, wxID_ANY, about_version_text());
        version->SetFont(version->GetFont().Bold().Larger());
        heading->Add(version, 0, wxALIGN_CENTER_VERTICAL);
        group->Add(heading, 0, wxALL, FromDIP(8));

        const wxString maker = QUARROW_SITE_NAME;
        const wxString lines[] = {
            _("A desktop alarm clock that wakes you with pictures and sound."),
            // TRANSLATORS: %s is the maker's name.
            wxString::Format(_(L"Copyright \u00a9 %s. All rights reserved."), maker),
            wxString::Format(_("Tolvane is a product of %s. This program is protected by copyright law; "
                               "do not copy or distribute it without permission."),
                             maker),
            _("Built with wxWidgets, GTK, GStreamer, gdk-pixbuf, TinyXML and libcurl."),
        };
        for (const wxString& line : lines) {
            auto* text = new wxStaticText(box, wxID_ANY, line);
            wrap_label(text, ConvertDialogToPixels(wxSize(205, 0)).GetWidth());
            group->Add(text, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
        }

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* visit = new wxButton(this, wxID_ANY, _("Visit Quarrow on the Web"));
        buttons->Add(visit);
        buttons->AddStretchSpacer();
        auto* close = new wxButton(this, wxID_OK, _("&Close"));
        buttons->Add(close);
        close->SetDefault();
        close->SetFocus();

        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(group, 0, wxEXPAND | wxALL, FromDIP(8));
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
        // As large as its texts, no larger: the lines wrap at the designed width.
        SetSizerAndFit(top);

        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(1); }, wxID_OK);
        visit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { visit_site(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(1); });
        // Esc closes it like "&Close", as every other box of the program.
        SetEscapeId(wxID_OK);
    }

  private:
    void visit_site() {
        const wxString address = site_address();
        bool launched = false;
        {
            // The toolkit would also report the failure in a log window of its own; ours says it.
            wxLogNull quiet;
            launched = wxLaunchDefaultBrowser(address);
        }
        if (!launched)
            show_warning(
                this,
                wxString::Format(_("Unable to launch the default web browser.\r\n\r\nPlease manually "
                                   "visit the following URL:\r\n%s"),
                                 address),
                _("Unable to load..."));
    }
};

} // namespace

void show_warning(wxWindow* owner, const wxString& text, const wxString& caption) {
    show_box(owner, text, caption, BoxKind::Warning);
}

void show_info(wxWindow* owner, const wxString& text, const wxString& caption) {
    show_box(owner, text, caption, BoxKind::Info);
}

bool ask_yes_no(wxWindow* owner, const wxString& text, const wxString& caption) {
    return show_box(owner, text, caption, BoxKind::Question) == wxID_YES;
}

bool ask_yes_no_warning(wxWindow* owner, const wxString& text, const wxString& caption) {
    return show_box(owner, text, caption, BoxKind::WarningQuestion) == wxID_YES;
}

bool ask_exit(wxWindow* owner, const wxString& text, const wxString& caption, bool& do_not_ask_again) {
    MessageBox box(owner, text, caption, BoxKind::ExitWarning, _("E&xit"), _("&Cancel"));
    keep_centred_over_parent(&box);
    const bool exit = box.ShowModal() == wxID_YES;
    do_not_ask_again = box.do_not_ask_again();
    return exit;
}

// Centres a dialog now and again once it is on the screen: only then does the window manager
// tell the toolkit the real size of the frame around it, which may differ from its guess.
void keep_centred_over_parent(wxDialog* dialog) {
    center_over_parent(dialog);
    dialog->Bind(wxEVT_SIZE, [dialog](wxSizeEvent& event) {
        event.Skip();
        if (dialog->IsShown())
            center_over_parent(dialog);
    });
}

void center_over_parent(wxWindow* window) {
    if (window == nullptr)
        return;
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // No owner: the desktop is the owner, so the window is centred on the screen.
    PixelRect owner{0, 0, screen.GetWidth(), screen.GetHeight()};
    // A box owned by a control (an editor page, say) centres over the window holding it.
    if (wxWindow* parent = window->GetParent()) {
        const wxRect rect = wxGetTopLevelParent(parent)->GetRect();
        owner = PixelRect{rect.x, rect.y, rect.width, rect.height};
    }
    const wxSize size = window->GetSize();
    const PixelPoint at = centered_over_parent(owner, size.GetWidth(), size.GetHeight(),
                                               ScreenSize{screen.GetWidth(), screen.GetHeight()});
    window->Move(at.x, at.y);
}

bool choose_file(wxWindow* owner, const wxString& initial_directory, const wxString& title, wxString& path,
                 const wxString& filter) {
    wxFileDialog picker(owner, title, initial_directory, wxEmptyString, filter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (picker.ShowModal() != wxID_OK)
        return false;
    const wxString chosen = picker.GetPath();
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}

void show_about_box(wxWindow* owner) {
    AboutBox about(owner);
    keep_centred_over_parent(&about);
    about.ShowModal();
}

void show_user_guide(wxWindow* owner, const wxString& page_path) {
    if (!wxFileName::FileExists(page_path)) {
        show_warning(
            owner,
            wxString::Format(_("The user guide is not installed with this copy of Tolvane.\r\n\r\nIt "
                               "was looked for at:\r\n%s"),
                             page_path),
            _("User Guide"));
        return;
    }
    bool launched = false;
    {
        wxLogNull quiet; // the warning below says it in the program's own words
        launched = wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(page_path)));
    }
    if (!launched)
        show_warning(
            owner,
            wxString::Format(_("Unable to launch the default web browser.\r\n\r\nPlease open the user "
                               "guide yourself:\r\n%s"),
                             page_path),
            _("User Guide"));
}
