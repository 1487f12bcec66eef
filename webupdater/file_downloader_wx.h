// The progress dialog of an installer download.
#pragma once

#include <wx/progdlg.h>

namespace engine {

class file_downloader : public wxProgressDialog {
  public:
    file_downloader(const wxString& url, long long expected_size, const wxString& signature, wxWindow* owner);

    wxString url;
    long long expected_size;
    wxString signature;
};

} // namespace engine
