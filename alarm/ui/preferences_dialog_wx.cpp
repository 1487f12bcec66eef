// The Preferences dialog: check boxes for the switches, number fields for the two lengths
// (their ranges beside them), OK and Cancel. What it shows and what OK does is decided in
// preferences_dialog.cpp; this file lays it out and hands the choices over.
#include "ui/preferences_dialog_wx.h"

#include "ui/message_boxes_wx.h"
#include "ui/preferences_dialog.h"

#include "accessible_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace {

// A modal dialog that only holds the six controls between its construction and chosen(); it never
// reads or writes preferences on its own.
class PreferencesDialog : public wxDialog {
  public:
    // Every control starts from shown, so the dialog opens with the settings in effect; with no
    // owner, wxDIALOG_NO_PARENT keeps it a top-level window of its own.
    PreferencesDialog(wxWindow* owner, const Preferences& shown)
        : wxDialog(owner, wxID_ANY, preferences_title(), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (owner == nullptr ? wxDIALOG_NO_PARENT : 0)) {
        // One DIP-scaled spacing serves every margin; the grid below puts half of it between rows,
        // so at 100% scale rows are 4 apart and columns 8, at 150% scale 6 and 12.
        const int gap = FromDIP(8);
        auto* top = new wxBoxSizer(wxVERTICAL);

        // Margins go on the left, right and top only, so two boxes in a row are one gap apart
        // rather than two.
        auto add_check = [&](const wxString& label, bool value, const wxString& tip) {
            auto* box = new wxCheckBox(this, wxID_ANY, label);
            box->SetValue(value);
            box->SetToolTip(tip);
            top->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, gap);
            return box;
        };
        // TRANSLATORS: "&" marks the letter that reaches the control with Alt; each letter once
        // in this dialog.
        check_updates_ = add_check(_("Check for &Updates on Startup"), shown.check_updates,
                                   _("At start, ask the maker's web site whether a newer Tolvane is out."));
        start_at_login_ = add_check(_("Start at &Login"), shown.start_at_login,
                                    _("Start Tolvane with your desktop session, so that alarms ring without "
                                      "starting it by hand."));
        wake_ = add_check(_("&Wake Computer for Alarms"), shown.wake_for_alarms,
                          _("Wake this computer from suspend for the next alarm."));
        warn_on_exit_ = add_check(_("Warn on E&xit that alarms will not ring"), shown.warn_on_exit,
                                  _("Before Tolvane ends, remind that no alarm rings until it runs again."));

        // Three cells per row: label, spin field, range text; only the range column (index 2)
        // takes extra width when the dialog widens.
        auto* numbers = new wxFlexGridSizer(3, gap / 2, gap);
        numbers->AddGrowableCol(2);
        // The spin control is built with least and most as its limits, so a value outside the
        // range cannot be returned, and the range text beside it shows the same two bounds.
        auto add_minutes = [&](const wxString& label, int32_t value, int32_t least, int32_t most,
                               const wxString& tip) {
            auto* text = new wxStaticText(this, wxID_ANY, label);
            auto* field = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                         wxSP_ARROW_KEYS, least, most, value);
            field->SetToolTip(tip);
            auto* range = new wxStaticText(this, wxID_ANY,
                                           wxString::Format(_("minutes (%d to %d)"), int(least), int(most)));
            numbers->Add(text, 0, wxALIGN_CENTER_VERTICAL);
            numbers->Add(field, 0, wxALIGN_CENTER_VERTICAL);
            numbers->Add(range, 0, wxALIGN_CENTER_VERTICAL);
            label_accessibly(field, text);
            return field;
        };
        snooze_ = add_minutes(_("&Snooze length:"), shown.snooze_minutes, SNOOZE_MINUTES_MIN,
                              SNOOZE_MINUTES_MAX, _("How long a snoozed alarm waits before it rings again."));
        ring_limit_ = add_minutes(
            _("&Ring limit:"), shown.ring_limit_minutes, RING_LIMIT_MINUTES_MIN, RING_LIMIT_MINUTES_MAX,
            _("How long an alarm that rings until it is ended or snoozed rings at most."));
        top->Add(numbers, 0, wxEXPAND | wxALL, gap);

        // The standard buttons carry wxID_OK and wxID_CANCEL, the ids ShowModal returns to
        // show_preferences_dialog.
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, gap);
        SetSizerAndFit(top);
        // Escape and the close box end the dialog as Cancel, so they apply nothing.
        SetEscapeId(wxID_CANCEL);
    }

    // Starts from a copy of shown, so any field the dialog has no control for passes through
    // unchanged; only the six shown fields are overwritten.
    Preferences chosen(const Preferences& shown) const {
        Preferences preferences = shown;
        preferences.check_updates = check_updates_->GetValue();
        preferences.start_at_login = start_at_login_->GetValue();
        preferences.wake_for_alarms = wake_->GetValue();
        preferences.warn_on_exit = warn_on_exit_->GetValue();
        preferences.snooze_minutes = snooze_->GetValue();
        preferences.ring_limit_minutes = ring_limit_->GetValue();
        return preferences;
    }

  private:
    wxCheckBox* check_updates_ = nullptr;
    wxCheckBox* start_at_login_ = nullptr;
    wxCheckBox* wake_ = nullptr;
    wxCheckBox* warn_on_exit_ = nullptr;
    wxSpinCtrl* snooze_ = nullptr;
    wxSpinCtrl* ring_limit_ = nullptr;
};

} // namespace

// Returns false only when the dialog ends other than by OK; on OK it returns true even if some
// changes could not be applied.
bool show_preferences_dialog(wxWindow* owner, AppContext* context, const WindowPlacement& main_placement) {
    const Preferences shown = current_preferences(context);
    PreferencesOutcome outcome;
    {
        PreferencesDialog dialog(owner, shown);
        keep_centred_over_parent(&dialog);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // Both the settings shown and those chosen go to apply_preferences, along with the main
        // window's placement.
        outcome = apply_preferences(context, shown, dialog.chosen(shown), main_placement);
    }
    // Each failure gets its own warning box, in the order apply_preferences listed them.
    for (const UserMessage& failure : outcome.failures)
        show_warning(owner, failure.text, failure.caption);
    return true;
}
