// The updater's window. Closing it, by its close button or Esc, ends the process at once with
// status 0: an update that is waiting for its installer must not be unwound half way by the
// toolkit's shut-down. It opens centred on the screen's work area (clear of panels), at
// 640 x 600 or as much of that as the work area holds.
#include "application_wx.h"

#include "app_icon.h"
#include "notebook_keys_wx.h"
#include "paths.h"
#include "web_view_panel_wx.h"

#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/notebook.h>

#include <cstdlib>

namespace engine {

namespace {

// Room left on a small screen for the window manager's frame around the window.
constexpr int frame_allowance = 48;

wxIconBundle program_icons() {
    wxIconBundle icons;
    for (const auto& png : app_icon_images()) {
        wxMemoryInputStream stream(png.bytes, png.size);
        wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (image.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            icons.AddIcon(icon);
        }
    }
    return icons;
}

} // namespace

application::application()
    : wxFrame(nullptr, wxID_ANY, _("Web Update - Quarrow"), wxDefaultPosition, wxSize(640, 600),
              wxDEFAULT_FRAME_STYLE, "frame") {
    SetIcons(program_icons());
    SetBackgroundColour(wxColour(217, 217, 217, 255));
    Bind(wxEVT_CLOSE_WINDOW, &application::on_close, this);
    Bind(wxEVT_CHAR_HOOK, &application::on_key, this);
    Bind(wxEVT_SIZE, &application::on_size, this);
    switch_notebook_tabs_with_ctrl_page_keys(this);
#ifdef __WXGTK__
    // Where the window manager reports the size of its frame, the toolkit would first realize
    // the window at a placeholder size of a pixel or two, lay it out at that size (GTK's notebook
    // then complains on the error output), map it where the placeholder lay, at the window's
    // minimum size, and only then give it its size: a window that opens in the corner. Shown at
    // once, it opens where and as large as it was asked to; the 640 x 600 are then its inside,
    // and the frame comes on top.
    m_deferShow = false;
#endif
}

bool application::initialise(const wxString& product_key) {
    product = product_key;
    current_directory = wxGetCwd();
    updater_directory = wxString(updater_directory_of_user(current_directory.ToStdWstring()));

    create_release_panels(this, product);
    // A screen smaller than the window (a small one, or a large scale) gets a window that fits,
    // with room for the frame the window manager adds.
    wxSize size = GetSize();
    size.DecTo(wxDisplay(this).GetClientArea().GetSize() - FromDIP(wxSize(frame_allowance, frame_allowance)));
    // Lay the new children out at the window's size.
    SetSize(size);
    SendSizeEvent();
    SetMinSize(wxSize(300, 100));
    Centre(wxBOTH);
    frame_when_centred_ = GetSize() - GetClientSize();
    load_release_pages(this, product);
    return true;
}

void application::on_size(wxSizeEvent& event) {
    // The frame the window manager adds may be known only once the window is on the screen: the
    // window was centred without it, and is centred again, once, when it becomes known.
    if (!centred_with_frame_ && IsShown() && GetSize() - GetClientSize() != frame_when_centred_) {
        centred_with_frame_ = true;
        CallAfter([this] { Centre(wxBOTH); });
    }
    event.Skip();
}

void application::on_key(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        Close();
        return;
    }
    event.Skip();
}

void application::on_close(wxCloseEvent&) {
    std::exit(0);
}

} // namespace engine
