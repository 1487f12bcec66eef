// The least a wxWidgets program on GTK holds while it waits in the background: one frame, shown
// and then closed, which only hides it, as Tolvane's main window goes to the tray. Built with
// FLOOR_WITH_TRAY it also keeps a tray icon (16 and 32 px), which is Tolvane's whole idle state.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/taskbar.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>

#ifndef FLOOR_TITLE
#error "FLOOR_TITLE names the program's window"
#endif

namespace {

#ifdef FLOOR_WITH_TRAY
// Drawn, not read from a file: the floor loads no image decoder of its own for its icon.
wxBitmap dot(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    const double radius = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
            image.SetRGB(x, y, 0xD0, 0x50, 0x20);
            image.SetAlpha(x, y, distance <= radius - 0.5 ? 255 : 0);
        }
    }
    return wxBitmap(image);
}
#endif

class FloorApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, FLOOR_TITLE, wxDefaultPosition, wxSize(400, 300));
        frame->Bind(wxEVT_CLOSE_WINDOW, [frame](wxCloseEvent& event) {
            if (event.CanVeto()) {
                event.Veto();
                frame->Hide();
            } else {
                frame->Destroy();
            }
        });
#ifdef FLOOR_WITH_TRAY
        tray_ = new wxTaskBarIcon;
        tray_->SetIcon(wxBitmapBundle::FromBitmaps(dot(16), dot(32)), FLOOR_TITLE);
#endif
        frame->Show();
        // Tolvane hands the heap freed by its start back to the system; so does the floor.
        malloc_trim(0);
        return true;
    }

#ifdef FLOOR_WITH_TRAY
    int OnExit() override {
        delete tray_;
        tray_ = nullptr;
        return wxApp::OnExit();
    }

  private:
    wxTaskBarIcon* tray_ = nullptr;
#endif
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(FloorApp);

int main(int argc, char** argv) {
    // As Tolvane: no OpenGL probe when the display opens, which would map the software GL stack.
    // A GDK_GL already in the environment (empty: probe) is left as it is.
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
