/*
 * Modal message boxes on wxMessageDialog, always centred: show_box adds the centring to each
 * style, and the question boxes turn the pressed button's id into a bool.
 */
#include "message_boxes_wx.h"

#include <wx/msgdlg.h>

namespace engine {

namespace {

int show_box(const wxString& message, wxWindow* owner, const wxString& caption, long style) {
    wxMessageDialog box(owner, message, caption, style | wxCENTRE);
    return box.ShowModal();
}

} // namespace

void show_error_box(const wxString& message, wxWindow* owner, const wxString& caption) {
    show_box(message, owner, caption, wxOK | wxICON_ERROR);
}

// Built without show_box because OK must be relabelled Retry before the box shows; so OK, shown as
// Retry, gives true.
bool ask_retry_box(const wxString& message, wxWindow* owner, const wxString& caption) {
    wxMessageDialog box(owner, message, caption, wxOK | wxCANCEL | wxICON_ERROR | wxCENTRE);
    box.SetOKCancelLabels(wxMessageDialog::ButtonLabel(_("&Retry")),
                          wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return box.ShowModal() == wxID_OK;
}

void show_notice_box(const wxString& message, wxWindow* owner, const wxString& caption) {
    show_box(message, owner, caption, wxOK | wxICON_EXCLAMATION);
}

bool ask_yes_no_box(const wxString& message, wxWindow* owner, const wxString& caption) {
    return show_box(message, owner, caption, wxYES_NO | wxICON_INFORMATION) == wxID_YES;
}

} // namespace engine
