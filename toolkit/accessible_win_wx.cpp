// Accessible names on Windows: a window answers MSAA (IAccessible) through the toolkit's
// wxAccessible, and UI Automation reads MSAA for windows that have no provider of their own.
// What is given here overrides the system's answer; everything else (a native control's role,
// state, value, place) is still the system's own.
//
// A list that paints its rows answers for them as MSAA's simple child elements (child id = row
// + 1), and tells the reader which one has the focus as a list box does.
#include "accessible_wx.h"

#include <wx/window.h>

#if wxUSE_ACCESSIBILITY

#include <wx/access.h>

#include <optional>

namespace {

wxAccRole msaa_role_of(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::List:
        return wxROLE_SYSTEM_LIST;
    case AccessibleRole::SpinButton:
        return wxROLE_SYSTEM_SPINBUTTON;
    case AccessibleRole::Picture:
        return wxROLE_SYSTEM_GRAPHIC;
    }
    return wxROLE_NONE;
}

class GivenAccessible : public wxAccessible {
  public:
    explicit GivenAccessible(wxWindow* window) : wxAccessible(window) {}

    wxString name;
    wxString description;
    std::optional<wxAccRole> role;
    std::optional<AccessibleRows> rows;

    int current_row() const { return rows && rows->current ? rows->current() : -1; }

    wxAccStatus GetName(int child, wxString* text) override {
        if (child == wxACC_SELF && !name.empty()) {
            *text = name;
            return wxACC_OK;
        }
        if (child > 0 && is_row(child)) {
            *text = rows->text(child - 1);
            return wxACC_OK;
        }
        return wxACC_NOT_IMPLEMENTED;
    }

    wxAccStatus GetDescription(int child, wxString* text) override {
        if (child == wxACC_SELF && !description.empty()) {
            *text = description;
            return wxACC_OK;
        }
        return wxACC_NOT_IMPLEMENTED;
    }

    wxAccStatus GetRole(int child, wxAccRole* answer) override {
        if (child == wxACC_SELF && role) {
            *answer = *role;
            return wxACC_OK;
        }
        if (child > 0 && is_row(child)) {
            *answer = wxROLE_SYSTEM_LISTITEM;
            return wxACC_OK;
        }
        return wxACC_NOT_IMPLEMENTED;
    }

    wxAccStatus GetChildCount(int* count) override {
        if (!rows)
            return wxACC_NOT_IMPLEMENTED;
        *count = rows->count ? rows->count() : 0;
        return wxACC_OK;
    }

    wxAccStatus GetChild(int child, wxAccessible** object) override {
        if (!rows || child == wxACC_SELF)
            return wxACC_NOT_IMPLEMENTED;
        if (!is_row(child))
            return wxACC_INVALID_ARG;
        *object = nullptr; // a simple element, answered by this object
        return wxACC_OK;
    }

    wxAccStatus GetState(int child, long* state) override {
        if (child == wxACC_SELF || !is_row(child))
            return wxACC_NOT_IMPLEMENTED;
        *state = wxACC_STATE_SYSTEM_SELECTABLE | wxACC_STATE_SYSTEM_FOCUSABLE;
        if (child - 1 == current_row()) {
            *state |= wxACC_STATE_SYSTEM_SELECTED;
            if (GetWindow()->HasFocus())
                *state |= wxACC_STATE_SYSTEM_FOCUSED;
        }
        return wxACC_OK;
    }

    wxAccStatus GetFocus(int* child, wxAccessible** object) override {
        if (!rows || !GetWindow()->HasFocus())
            return wxACC_NOT_IMPLEMENTED;
        const int current = current_row();
        *child = current >= 0 ? current + 1 : wxACC_SELF;
        *object = current >= 0 ? nullptr : this;
        return wxACC_OK;
    }

  private:
    bool is_row(int child) const {
        return rows && rows->count && rows->text && child >= 1 && child <= rows->count();
    }
};

GivenAccessible* given_accessible_of(wxWindow* window) {
    if (auto* given = dynamic_cast<GivenAccessible*>(window->GetAccessible()))
        return given;
    auto* given = new GivenAccessible(window);
    window->SetAccessible(given);
    return given;
}

void notify(int event, wxWindow* window, int child = wxACC_SELF) {
    wxAccessible::NotifyEvent(event, window, wxOBJID_CLIENT, child);
}

} // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (window == nullptr)
        return;
    GivenAccessible* given = given_accessible_of(window);
    if (given->name == name)
        return;
    given->name = name;
    notify(wxACC_EVENT_OBJECT_NAMECHANGE, window);
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (window == nullptr)
        return;
    GivenAccessible* given = given_accessible_of(window);
    if (given->description == description)
        return;
    given->description = description;
    notify(wxACC_EVENT_OBJECT_DESCRIPTIONCHANGE, window);
}

void set_accessible_role(wxWindow* window, AccessibleRole role) {
    if (window != nullptr)
        given_accessible_of(window)->role = msaa_role_of(role);
}

// MSAA names an edit after the label before it; the label is named here, whatever the order
// the controls were made in.
void label_accessibly(wxWindow* field, wxWindow* label) {
    if (field != nullptr && label != nullptr)
        set_accessible_name(field, accessible_label_text(label->GetLabel()));
}

// MSAA takes a label only for the control that follows it, and only for controls without a text
// of their own (edits, lists): a check box keeps its caption.
void untie_label(wxWindow*) {}

void make_accessible_list(wxWindow* list, const wxString& name, AccessibleRows rows) {
    if (list == nullptr)
        return;
    GivenAccessible* given = given_accessible_of(list);
    given->role = wxROLE_SYSTEM_LIST;
    given->rows = std::move(rows);
    set_accessible_name(list, name);
}

namespace {

// The list's accessible object with its selected row as its description, or null for a window
// make_accessible_list was not given.
GivenAccessible* refresh_current_row(wxWindow* list, int& current) {
    auto* given = list != nullptr ? dynamic_cast<GivenAccessible*>(list->GetAccessible()) : nullptr;
    if (given == nullptr || !given->rows)
        return nullptr;
    current = given->current_row();
    set_accessible_description(list,
                               current >= 0 && given->rows->text ? given->rows->text(current) : wxString());
    return given;
}

} // namespace

void update_current_row(wxWindow* list) {
    int current = -1;
    refresh_current_row(list, current);
}

void announce_current_row(wxWindow* list) {
    int current = -1;
    if (refresh_current_row(list, current) == nullptr || current < 0 || !list->HasFocus())
        return;
    notify(wxACC_EVENT_OBJECT_SELECTION, list, current + 1);
    notify(wxACC_EVENT_OBJECT_FOCUS, list, current + 1);
}

#else // a toolkit built without accessibility: the system's own answers stand

void set_accessible_name(wxWindow*, const wxString&) {}
void set_accessible_description(wxWindow*, const wxString&) {}
void set_accessible_role(wxWindow*, AccessibleRole) {}
void label_accessibly(wxWindow*, wxWindow*) {}
void untie_label(wxWindow*) {}
void make_accessible_list(wxWindow*, const wxString&, AccessibleRows) {}
void announce_current_row(wxWindow*) {}
void update_current_row(wxWindow*) {}

#endif
