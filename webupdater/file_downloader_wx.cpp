// The progress dialog "Downloading File...". Its Cancel button and a close request both cancel
// the download: the next progress update reports it and the transfer stops.
#include "file_downloader_wx.h"

namespace engine {

file_downloader::file_downloader(const wxString& download_url, long long size, const wxString& digest,
                                 wxWindow* owner)
    : wxProgressDialog(_("Downloading File..."), wxEmptyString, 100, owner,
                       wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE),
      url(download_url), expected_size(size), signature(digest) {}

} // namespace engine
