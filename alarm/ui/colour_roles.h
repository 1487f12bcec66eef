// The program's own colours, by what they are for, as plain 0xRRGGBB. Windows take them
// through colour_of_role (ui_resources_wx.h); nothing else spells a colour.
#pragma once

#include <cstdint>

enum class ColourRole {
    ListRowText,        // alarm and history rows
    SelectedRowText,    // the selected row, over the selection box
    EvenRowBackground,  // rows 0, 2, 4...
    OddRowBackground,   // rows 1, 3, 5...
    SelectionBox,       // the selected row's rounded box
    ListGridLine,       // the alarm list's column dividers
    HistoryFailureText, // "Failed: ..." lines in the history
};

constexpr uint32_t colour_rgb(ColourRole role) {
    switch (role) {
    case ColourRole::ListRowText:
        return 0x404040;
    case ColourRole::SelectedRowText:
        return 0xFAFAFA;
    case ColourRole::EvenRowBackground:
        return 0xEBEBEB;
    case ColourRole::OddRowBackground:
        return 0xFAFAFA;
    case ColourRole::SelectionBox:
        return 0x000060; // dark blue
    case ColourRole::ListGridLine:
        return 0xC0C0C0;
    case ColourRole::HistoryFailureText:
        return 0xFF0000; // red
    }
    return 0x000000;
}
