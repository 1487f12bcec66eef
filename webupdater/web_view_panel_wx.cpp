// The release-notes pages. They are fetched once while the window is set up and never
// reloaded; the panels fetch nothing on their own, and a click follows the link rule. The
// notebook alone places and sizes its pages: on GTK a size given to a page becomes the least
// size the notebook asks of the window, so a long page would hold a small window open.
#include "web_view_panel_wx.h"

#include "application_wx.h"
#include "link_rule.h"
#include "release_fetch.h"
#include "release_pages.h"

#include <wx/notebook.h>
#include <wx/utils.h>

#ifndef QUARROW_SITE_URL
#error "QUARROW_SITE_URL and QUARROW_SITE_NAME must be set by the build"
#endif

namespace engine {

namespace {

void show_page(web_view_panel* panel, const std::wstring& url) {
    std::wstring text;
    if (fetch_page_text(url, text))
        panel->SetPage(wxString(text));
    else
        panel->SetPage(wxString(fallback_page(QUARROW_SITE_URL L"", QUARROW_SITE_NAME L"")));
}

} // namespace

web_view_panel::web_view_panel(wxWindow* parent, const wxString& name)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO, name) {}

void web_view_panel::OnLinkClicked(const wxHtmlLinkInfo& link) {
    const wxString target = link.GetHref();
    switch (classify_link(target.ToStdWstring())) {
    case link_action::ignore:
        break;
    case link_action::update:
        if (frame != nullptr)
            run_update(frame, link_address(target.ToStdWstring()));
        break;
    case link_action::browse:
        wxLaunchDefaultBrowser(link_address(target.ToStdWstring()));
        break;
    }
}

void create_release_panels(application* window, const wxString& product) {
    window->notebook =
        new wxNotebook(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "notebook");
    if (!product.empty()) {
        window->product_panel = new web_view_panel(window->notebook, "web_view_panel");
        window->product_panel->frame = window;
        window->notebook->AddPage(window->product_panel, _("Product Updates"), false);
    }
    window->all_panel = new web_view_panel(window->notebook, "web_view_panel");
    window->all_panel->frame = window;
    window->notebook->AddPage(window->all_panel, _("All Software Updates"), false);
}

void load_release_pages(application* window, const wxString& product) {
    const std::wstring base = meta_base_url();
    if (!product.empty())
        show_page(window->product_panel, product_page_url(base, product.ToStdWstring()));
    show_page(window->all_panel, all_software_page_url(base));
}

} // namespace engine
