// The parts of the accessible names that are the same on every platform.
#include "accessible_wx.h"

#include <wx/control.h>

wxString accessible_label_text(const wxString& label) {
    wxString text = wxControl::RemoveMnemonics(label);
    text.Trim(true).Trim(false);
    // A label's colon (also the full-width one of CJK texts) says "a field follows"; the reader
    // says that with the field's role.
    while (!text.empty() && (text.Last() == ':' || text.Last() == wxUniChar(0xFF1A)))
        text.RemoveLast();
    return text.Trim(true);
}
