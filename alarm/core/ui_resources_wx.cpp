// The drawing resources are made once at start-up. Icons are PNG files in data/icons,
// "<id>-<size>.png" for the sizes 16, 32, 48 and 256; a missing size is simply absent.
#include "core/ui_resources_wx.h"

#include <wx/filename.h>
#include <wx/image.h>

namespace {

wxFont make_font(int pixel_height) {
    // Tahoma when installed; otherwise the font configuration picks the nearest sans face.
    return wxFont(wxFontInfo(wxSize(0, pixel_height))
                      .FaceName("Tahoma")
                      .Family(wxFONTFAMILY_SWISS)
                      .Weight(wxFONTWEIGHT_THIN));
}

wxIconBundle load_icon(int id) {
    wxIconBundle bundle;
    for (int size : {16, 32, 48, 256}) {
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

wxColour colour_from_colorref(unsigned long colorref) {
    return wxColour(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

UiResources* create_ui_resources() {
    wxInitAllImageHandlers();
    auto* ui = new UiResources;
    ui->application_icon = load_icon(102);
    ui->list_font = make_font(20);
    ui->title_font = make_font(16);
    ui->detail_font = make_font(13);
    ui->even_row_text = colour_from_colorref(0x404040);
    ui->odd_row_text = colour_from_colorref(0x404040);
    ui->selected_row_text = colour_from_colorref(0xFAFAFA);
    ui->even_row_brush = wxBrush(colour_from_colorref(0xEBEBEB));
    ui->odd_row_brush = wxBrush(colour_from_colorref(0xFAFAFA));
    ui->selection_brush = wxBrush(colour_from_colorref(0x600000));
    ui->clock_icon = load_icon(119);
    ui->countdown_icon = load_icon(120);
    ui->history_icon = load_icon(122);
    return ui;
}

void destroy_ui_resources(UiResources*& resources) {
    delete resources;
    resources = nullptr;
}
