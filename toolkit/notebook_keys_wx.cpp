// The keys are caught by the window's char hook, which the toolkit sends before the focused
// control's own key handling: when the hook does not pass the key on, GTK never sees it.
#include "notebook_keys_wx.h"

#include <wx/bookctrl.h>
#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

bool is_page_up(int key) {
    return key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
}

bool is_page_down(int key) {
    return key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
}

// The notebook around the focused control, if the focus is inside one of the window's notebooks.
wxBookCtrlBase* notebook_holding(wxWindow* focus, wxWindow* top_level) {
    for (wxWindow* window = focus; window != nullptr && window != top_level; window = window->GetParent()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(window))
            return book;
    }
    return nullptr;
}

wxBookCtrlBase* first_shown_notebook(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
        if (wxBookCtrlBase* book = first_shown_notebook(child))
            return book;
    }
    return nullptr;
}

bool is_inside(wxWindow* window, wxWindow* ancestor) {
    for (; window != nullptr; window = window->GetParent()) {
        if (window == ancestor)
            return true;
    }
    return false;
}

void turn_tab(wxWindow* top_level, bool forward) {
    wxWindow* focus = wxWindow::FindFocus();
    wxBookCtrlBase* book = notebook_holding(focus, top_level);
    if (book == nullptr)
        book = first_shown_notebook(top_level);
    if (book == nullptr || book->GetPageCount() < 2)
        return;
    wxWindow* old_page = book->GetCurrentPage();
    const bool focus_on_old_page = old_page != nullptr && is_inside(focus, old_page);
    book->AdvanceSelection(forward);
    // A focus left on the page that is now hidden would swallow the keyboard: it moves into the
    // new page, unless the notebook's own handlers have already put it somewhere visible.
    wxWindow* new_page = book->GetCurrentPage();
    if (!focus_on_old_page || new_page == old_page || new_page == nullptr)
        return;
    wxWindow* now = wxWindow::FindFocus();
    if (now == nullptr || !now->IsShownOnScreen())
        new_page->SetFocus();
}

} // namespace

void switch_notebook_tabs_with_ctrl_page_keys(wxWindow* top_level) {
    if (top_level == nullptr)
        return;
    top_level->Bind(wxEVT_CHAR_HOOK, [top_level](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (event.GetModifiers() != wxMOD_CONTROL || !(is_page_up(key) || is_page_down(key))) {
            event.Skip();
            return;
        }
        // Not skipped: the focused control never sees the key.
        turn_tab(top_level, is_page_down(key));
    });
}
