// A release-notes page: an HTML view whose links run updates or open the browser.
#pragma once

#include <wx/html/htmlwin.h>

namespace engine {

class application;

class web_view_panel : public wxHtmlWindow {
  public:
    web_view_panel(wxWindow* parent, const wxString& name);

    application* frame = nullptr; // the window updates run for

  protected:
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
};

// The notebook with "Product Updates" (when a product is given) and "All Software Updates".
void create_release_panels(application* window, const wxString& product);

// Fetches each page once and shows it, or the fallback page where it could not be fetched.
void load_release_pages(application* window, const wxString& product);

// Starts one update for the release description at `url`.
void run_update(application* window, const wxString& url);

} // namespace engine
