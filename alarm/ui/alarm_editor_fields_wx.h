// The editor's typed fields in the window layer: a text field that hands what the user typed to
// its page when the user is done with it (Enter, leaving the field, or OK), and the line at the
// foot of a page that says why a typed value was corrected or refused.
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>

#include <functional>

class wxStaticText;
class wxWindow;

class CheckedTextField : public wxTextCtrl {
  public:
    // Applies the typed text; true when it was taken as typed. On false the page has said why on
    // its message line and either put a valid value back (numbers, times) or kept the text for
    // the user to correct (paths).
    using Commit = std::function<bool(const wxString& typed)>;
    // Puts the field back to what the working copy holds.
    using Restore = std::function<void()>;

    // `enter_commits`: Enter checks the field (paths, where checking opens a file) instead of
    // pressing the dialog's default button.
    // `widest_text`, when given, sizes the field to hold that text and no more.
    CheckedTextField(wxWindow* parent, bool enter_commits, Commit commit, Restore restore,
                     const wxString& widest_text = wxEmptyString, long style = 0);
    // Shows a value the program set; not a typed one.
    void show(const wxString& value);
    // Hands over what was typed since the last show or commit. False when the field held or
    // holds a value that was not taken: the field then shows a valid value again, and the
    // dialog stays open so the user sees the page's line.
    bool commit();

  protected:
    wxSize DoGetBestSize() const override;

  private:
    wxSize fitted_size_; // for widest_text; the toolkit's default width otherwise
    Commit commit_;
    Restore restore_;
    bool edited_ = false;
    bool refused_ = false;
};

// The first field under `root`, in tab order, whose commit gives false; null when all took
// their values.
CheckedTextField* commit_checked_fields(wxWindow* root);

// The line at the foot of a page: empty, or one sentence in the error colour. Too long a
// sentence ends in an ellipsis and shows whole in the line's tooltip.
wxStaticText* create_page_message_line(wxWindow* parent);
void show_page_message(wxStaticText* line, const wxString& text);

// The choosers' filters: every format the image loader reads (asked of it at run time where it
// can be), and the sound files the player takes; each in any letter case, then "All Files".
wxString image_chooser_wildcard();
wxString sound_chooser_wildcard();
