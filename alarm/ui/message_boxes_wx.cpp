#include "ui/message_boxes_wx.h"

#include <wx/msgdlg.h>

void show_warning(wxWindow* owner, const wxString& text, const wxString& caption) {
    wxMessageDialog box(owner, text, caption, wxOK | wxICON_WARNING | wxCENTRE);
    box.ShowModal();
}
