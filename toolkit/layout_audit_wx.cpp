#include "layout_audit_wx.h"

#include <wx/anybutton.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/eventfilter.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string utf8_of(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

std::string describe(const wxWindow* window) {
    std::string text = utf8_of(window->GetClassInfo()->GetClassName());
    wxString label = window->GetLabel();
    label.Replace("\n", " ");
    if (!label.empty())
        text += " '" + utf8_of(label) + "'";
    const wxRect r = window->GetRect();
    char where[96];
    std::snprintf(where, sizeof where, " at %d,%d %dx%d", r.x, r.y, r.width, r.height);
    return text + where;
}

// Controls whose whole purpose is their text; others (lists, text fields, pictures) may well be
// smaller than their best size and scroll or shrink instead.
bool shows_its_label_whole(const wxWindow* window) {
    if (const auto* text = wxDynamicCast(window, wxStaticText))
        return !text->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
    // wxAnyButton has no class information of its own (the toolkit's cast would match any control).
    return dynamic_cast<const wxAnyButton*>(window) != nullptr ||
           wxDynamicCast(window, wxCheckBox) != nullptr || wxDynamicCast(window, wxRadioButton) != nullptr;
}

// Whether a notebook's page lies on the notebook's screen area. In a mirrored (right-to-left)
// window the toolkit mirrors the page's x within the window holding the notebook rather than
// within the notebook, so there only its width and its vertical place can be checked.
bool page_on_notebook(const wxWindow* notebook, const wxWindow* page) {
    const wxRect area = notebook->GetScreenRect();
    const wxRect rect = page->GetScreenRect();
    if (notebook->GetLayoutDirection() != wxLayout_RightToLeft)
        return area.Contains(rect);
    return rect.width <= area.width && rect.y >= area.y && rect.GetBottom() <= area.GetBottom();
}

void audit_children(const wxWindow* parent, const std::string& title, std::FILE* out, int& clipped) {
    const wxSize client = parent->GetClientSize();
    // A notebook's pages are not placed in its client coordinates (GTK gives them the position
    // in the window that holds the notebook): they fit when they lie on the notebook's screen area.
    const bool notebook = dynamic_cast<const wxBookCtrlBase*>(parent) != nullptr;
    // A scrolled area holds children beyond its visible part on purpose. (The scrolled windows
    // are templates without class information of their own, so the toolkit's cast cannot tell.)
    const bool scrolls = dynamic_cast<const wxScrollHelperBase*>(parent) != nullptr;
    std::vector<const wxWindow*> placed;
    for (const wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        const wxRect r = child->GetRect();
        // Controls laid over each other hide each other's text. A group box holds its controls
        // as siblings laid over it.
        if (wxDynamicCast(child, wxStaticBox) == nullptr) {
            for (const wxWindow* other : placed)
                if (r.Intersects(other->GetRect())) {
                    std::fprintf(out, "clipped %s: %s overlaps %s\n", title.c_str(), describe(child).c_str(),
                                 describe(other).c_str());
                    ++clipped;
                }
            placed.push_back(child);
        }
        const bool outside =
            notebook ? !page_on_notebook(parent, child)
                     : r.x < 0 || r.y < 0 || r.GetRight() >= client.x || r.GetBottom() >= client.y;
        if (!scrolls && outside) {
            std::fprintf(out, "clipped %s: %s outside %s's client area %dx%d\n", title.c_str(),
                         describe(child).c_str(), utf8_of(parent->GetClassInfo()->GetClassName()).c_str(),
                         client.x, client.y);
            ++clipped;
        }
        if (shows_its_label_whole(child)) {
            const wxSize best = child->GetBestSize();
            if (r.width < best.x || r.height < best.y) {
                std::fprintf(out, "clipped %s: %s smaller than its text needs (%dx%d)\n", title.c_str(),
                             describe(child).c_str(), best.x, best.y);
                ++clipped;
            }
        }
        audit_children(child, title, out, clipped);
    }
}

class LayoutAudit : public wxEventFilter {
  public:
    explicit LayoutAudit(std::string path) : path_(std::move(path)) { wxEvtHandler::AddFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_SHOW && type != wxEVT_SIZE && type != wxEVT_DESTROY)
            return Event_Skip;
        auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (window == nullptr)
            return Event_Skip;
        if (type == wxEVT_DESTROY) {
            pending_.erase(window);
            return Event_Skip;
        }
        wxWindow* top = wxGetTopLevelParent(window);
        // A window is audited once the loop is idle again, when the toolkit has laid it out; the
        // call is dropped with the window if it goes first.
        if (top != nullptr && pending_.insert(top).second)
            top->CallAfter([this, top] {
                pending_.erase(top);
                audit(top);
            });
        return Event_Skip;
    }

  private:
    void audit(wxWindow* top) {
        if (!top->IsShown())
            return;
        std::FILE* out = std::fopen(path_.c_str(), "a");
        if (out == nullptr)
            return;
        const std::string title = utf8_of(top->GetLabel());
        int clipped = 0;
        audit_children(top, title, out, clipped);
        const wxSize client = top->GetClientSize();
        std::fprintf(out, "audited %s %dx%d (%d clipped)\n", title.c_str(), client.x, client.y, clipped);
        std::fclose(out);
    }

    std::string path_;
    std::set<wxWindow*> pending_;
};

} // namespace

void install_layout_audit_from_environment() {
    const char* path = std::getenv("TOLVANE_LAYOUT_AUDIT");
    if (path == nullptr || *path == '\0')
        return;
    static LayoutAudit audit{path}; // lives as long as the program
}
