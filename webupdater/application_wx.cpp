// The updater's window. Closing it ends the process at once with status 0: an update that is
// waiting for its installer must not be unwound half way by the toolkit's shut-down.
#include "application_wx.h"

#include "app_icon.h"
#include "paths.h"
#include "web_view_panel_wx.h"

#include <wx/filefn.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/notebook.h>

#include <cstdlib>

namespace engine {

namespace {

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
    : wxFrame(nullptr, wxID_ANY, "Web Update - Quarrow", wxDefaultPosition, wxSize(640, 600),
              wxDEFAULT_FRAME_STYLE, "frame") {
    SetIcons(program_icons());
    SetBackgroundColour(wxColour(217, 217, 217, 255));
    Bind(wxEVT_CLOSE_WINDOW, &application::on_close, this);
}

bool application::initialise(const wxString& product_key) {
    product = product_key;
    current_directory = wxGetCwd();
    updater_directory = wxString(updater_directory_of_user(current_directory.ToStdWstring()));

    create_release_panels(this, product);
    // Lay the new children out at the window's size.
    SetSize(GetSize());
    SendSizeEvent();
    SetMinSize(wxSize(300, 100));
    Centre(wxBOTH);
    load_release_pages(this, product);
    return true;
}

void application::on_close(wxCloseEvent&) {
    std::exit(0);
}

} // namespace engine
