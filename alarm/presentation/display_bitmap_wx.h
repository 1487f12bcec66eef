// Showing display bitmaps in ordinary (opaque) windows.
#pragma once

#include <wx/bitmap.h>

struct DisplayBitmap;

// The bitmap as an opaque toolkit bitmap: colour bytes as they are, the alpha byte ignored
// (the editor's clock face and previews are copied to the screen, not blended).
wxBitmap opaque_wx_bitmap(const DisplayBitmap* bitmap);
