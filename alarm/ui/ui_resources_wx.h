// Fonts, colours, brushes and icons shared by the program's windows.
#pragma once

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

#include "ui/colour_roles.h"

struct UiResources {
    wxIconBundle application_icon; // data/icons/102-<size>.png
    wxFont list_font, title_font, detail_font;
    wxColour row_text, selected_row_text;
    wxBrush even_row_brush, odd_row_brush, selection_brush;
    wxIconBundle clock_icon, countdown_icon, history_icon; // data/icons/119, 120 and 122
};

UiResources* create_ui_resources();
void destroy_ui_resources(UiResources*& resources);
wxColour colour_of_role(ColourRole role);
