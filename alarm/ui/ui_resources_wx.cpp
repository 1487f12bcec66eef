// The drawing resources are made once at start-up. Icons are PNG files in data/icons,
// "<id>-<size>.png" for the sizes 16, 32, 48 and 256; a missing size is simply absent. Only the
// sizes a window shows are decoded: the program keeps them for as long as it runs.
#include "ui/ui_resources_wx.h"

#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/window_ids.h"

#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <initializer_list>

static_assert(wxID_LOWEST == TOOLKIT_RESERVED_FIRST_ID && wxID_HIGHEST == TOOLKIT_RESERVED_LAST_ID,
              "the toolkit's reserved id range moved: check window_ids.h");

namespace {

wxFont make_font(int pixel_height) {
    // Tahoma when installed; otherwise the font configuration picks the nearest sans face.
    // Regular weight: Tahoma has nothing thinner, and asking for thin here gets an extra-light
    // face whose list text is too faint to read.
    return wxFont(wxFontInfo(wxSize(0, pixel_height))
                      .FaceName("Tahoma")
                      .Family(wxFONTFAMILY_SWISS)
                      .Weight(wxFONTWEIGHT_NORMAL));
}

wxIconBundle load_icon(int id, std::initializer_list<int> sizes) {
    wxIconBundle bundle;
    for (int size : sizes) {
        const wxString path = wxString::Format("data/icons/%d-%d.png", id, size);
        if (!wxFileName::FileExists(path))
            continue;
        wxIcon icon;
        if (icon.LoadFile(path, wxBITMAP_TYPE_PNG))
            bundle.AddIcon(icon);
    }
    return bundle;
}

} // namespace

wxColour colour_of_role(ColourRole role) {
    const uint32_t rgb = colour_rgb(role);
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

UiResources* create_ui_resources() {
    wxInitAllImageHandlers();
    auto* ui = new UiResources;
    // Every size: the window manager and the tray pick their own.
    ui->application_icon = load_icon(102, {16, 32, 48, 256});
    ui->list_font = make_font(20);
    ui->title_font = make_font(16);
    ui->detail_font = make_font(13);
    ui->row_text = colour_of_role(ColourRole::ListRowText);
    ui->selected_row_text = colour_of_role(ColourRole::SelectedRowText);
    ui->even_row_brush = wxBrush(colour_of_role(ColourRole::EvenRowBackground));
    ui->odd_row_brush = wxBrush(colour_of_role(ColourRole::OddRowBackground));
    ui->selection_brush = wxBrush(colour_of_role(ColourRole::SelectionBox));
    // Drawn in list rows only, at one size.
    ui->clock_icon = load_icon(119, {ALARM_ICON_SIZE});
    ui->countdown_icon = load_icon(120, {ALARM_ICON_SIZE});
    ui->history_icon = load_icon(122, {HISTORY_ICON_SIZE});
    return ui;
}

void destroy_ui_resources(UiResources*& resources) {
    delete resources;
    resources = nullptr;
}
