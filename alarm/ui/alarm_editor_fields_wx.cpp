// Typed fields are checked when the user is done with them, never keystroke by keystroke where
// checking costs something (opening a file); pages may still follow valid text as it is typed.
#include "ui/alarm_editor_fields_wx.h"

#include "ui/alarm_editor_fields.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

#include <string>
#include <vector>

CheckedTextField::CheckedTextField(wxWindow* parent, bool enter_commits, Commit commit, Restore restore,
                                   const wxString& widest_text, long style)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 style | wxTE_PROCESS_ENTER),
      commit_(std::move(commit)), restore_(std::move(restore)) {
    if (!widest_text.empty()) {
        // Room for the text and a little more for the cursor, in this desktop's font and frame.
        fitted_size_ = GetSizeFromTextSize(GetTextExtent(widest_text + " ").x);
        InvalidateBestSize();
        SetInitialSize(fitted_size_);
    }
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        edited_ = true;
        refused_ = false;
        event.Skip();
    });
    Bind(wxEVT_TEXT_ENTER, [this, enter_commits](wxCommandEvent&) {
        if (!this->commit() || enter_commits)
            return;
        // Otherwise Enter is the dialog's default button, now with the typed value in place.
        auto* dialog = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
        auto* button = dialog != nullptr ? wxDynamicCast(dialog->GetDefaultItem(), wxButton) : nullptr;
        if (button != nullptr && button->IsEnabled()) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        }
    });
    // Checked once the focus has settled: leaving the field for Cancel or another window
    // closing the dialog must not be held up by a check of a field about to go.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (edited_)
            CallAfter([this] {
                if (edited_)
                    this->commit();
            });
    });
}

wxSize CheckedTextField::DoGetBestSize() const {
    return fitted_size_.IsFullySpecified() ? fitted_size_ : wxTextCtrl::DoGetBestSize();
}

void CheckedTextField::show(const wxString& value) {
    if (GetValue() != value)
        ChangeValue(value);
    edited_ = false;
    refused_ = false;
}

bool CheckedTextField::commit() {
    if (edited_) {
        edited_ = false;
        const wxString typed = GetValue();
        const bool taken = commit_(typed);
        // A refusal the user has just been told of. A field put back to a valid value is done
        // with; one that keeps the text for the user to correct is remembered.
        refused_ = !taken && GetValue() == typed;
        return taken;
    }
    if (refused_) {
        // Still the refused text: back to the working copy's value, and one more look for the
        // user before the dialog closes.
        refused_ = false;
        if (restore_)
            restore_();
        return false;
    }
    return true;
}

CheckedTextField* commit_checked_fields(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (auto* field = dynamic_cast<CheckedTextField*>(child)) {
            if (!field->commit())
                return field;
        } else if (CheckedTextField* refused = commit_checked_fields(child)) {
            return refused;
        }
    }
    return nullptr;
}

wxStaticText* create_page_message_line(wxWindow* parent) {
    auto* line = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    // One line's height held free, so a message does not move the page's controls.
    line->SetMinSize(wxSize(-1, line->GetCharHeight() + 2));
    // The theme's colour for errors would be best; GTK gives none through the toolkit, so a red
    // that reads on light and dark themes alike.
    line->SetForegroundColour(wxColour(0xC0, 0x1C, 0x28));
    return line;
}

void show_page_message(wxStaticText* line, const wxString& text) {
    if (line->GetLabelText() == text)
        return;
    line->SetLabelText(text);
    line->SetToolTip(text);
    if (text.empty())
        line->UnsetToolTip();
    line->Refresh();
}

namespace {

#ifdef __WXGTK__
// GTK's chooser patterns are case-sensitive globs.
constexpr bool kCaseSensitiveGlobs = true;
#else
constexpr bool kCaseSensitiveGlobs = false;
#endif

// The extensions of every format the engine's image loader (gdk-pixbuf) has a working loader for.
std::vector<std::wstring> image_loader_extensions() {
    std::vector<std::wstring> extensions;
#ifdef __WXGTK__
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* item = formats; item != nullptr; item = item->next) {
        auto* format = static_cast<GdkPixbufFormat*>(item->data);
        if (gdk_pixbuf_format_is_disabled(format))
            continue;
        gchar** names = gdk_pixbuf_format_get_extensions(format);
        for (gchar** name = names; name != nullptr && *name != nullptr; ++name)
            extensions.push_back(wxString::FromUTF8(*name).ToStdWstring());
        g_strfreev(names);
    }
    g_slist_free(formats);
#endif
    if (extensions.empty())
        extensions = fallback_image_extensions();
    return extensions;
}

} // namespace

wxString image_chooser_wildcard() {
    return wxString(
        chooser_wildcard(_("Image Files").ToStdWstring(), image_loader_extensions(), kCaseSensitiveGlobs));
}

wxString sound_chooser_wildcard() {
    return wxString(
        chooser_wildcard(_("Audio Files").ToStdWstring(), sound_file_extensions(), kCaseSensitiveGlobs));
}
