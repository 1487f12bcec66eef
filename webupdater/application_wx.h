// The updater's top-level window: the notebook of release notes and the folders an update uses.
#pragma once

#include <wx/frame.h>

#include <optional>

class wxNotebook;

namespace engine {

class web_view_panel;

class application : public wxFrame {
  public:
    application();

    // Builds the notebook, picks the folders and loads the release notes. Always true.
    bool initialise(const wxString& product);

    wxNotebook* notebook = nullptr;
    web_view_panel* product_panel = nullptr; // none without a product
    web_view_panel* all_panel = nullptr;
    wxString current_directory;
    wxString updater_directory; // where installers are stored
    wxString product;           // from "-p"; empty when none was given
    // From "--installed-build"; none when not given, and then a release of any build may run.
    std::optional<long long> installed_build;

  private:
    void on_close(wxCloseEvent& event);
    void on_key(wxKeyEvent& event);
    void on_size(wxSizeEvent& event);

    wxSize frame_when_centred_; // the window's size less its inside, when initialise centred it
    bool centred_with_frame_ = false;
};

} // namespace engine
