// Accessible names on GTK: every GTK widget has an ATK object, which the toolkit's bridge shows
// on the accessibility bus (AT-SPI), where screen readers such as Orca read it. A window of our
// own is two GTK widgets: the outer one (a scrolled window when it scrolls) and the client area
// that takes the keyboard focus; both get the name, the focus taker the role.
//
// A list that paints its rows has no ATK children. The selected row is told the way GTK's own
// tree views tell theirs: the list names an item object for it as its active descendant, and
// the reader, seeing that the focused list changed its descendant, speaks the item.
#include "accessible_wx.h"

#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* ROWS_KEY = "tolvane-accessible-rows";
constexpr const char* CURRENT_ROW_KEY = "tolvane-current-row";

// The widget the keyboard focus goes to: a window of our own's client area, a native control's
// focus widget (a multi-line text's text view inside its scrolled window), else the control.
GtkWidget* focus_widget_of(wxWindow* window) {
    if (window->m_wxwindow != nullptr)
        return window->m_wxwindow;
    if (window->m_focusWidget != nullptr)
        return window->m_focusWidget;
    return window->m_widget;
}

std::vector<AtkObject*> accessibles_of(wxWindow* window) {
    std::vector<AtkObject*> found;
    for (GtkWidget* widget : {window->m_widget, window->m_wxwindow, window->m_focusWidget}) {
        if (widget == nullptr)
            continue;
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        if (accessible != nullptr && std::find(found.begin(), found.end(), accessible) == found.end())
            found.push_back(accessible);
    }
    return found;
}

AtkRole atk_role_of(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::List:
        return ATK_ROLE_LIST;
    case AccessibleRole::SpinButton:
        return ATK_ROLE_SPIN_BUTTON;
    case AccessibleRole::Picture:
        return ATK_ROLE_IMAGE;
    }
    return ATK_ROLE_UNKNOWN;
}

// ---- The item object of a list's selected row ----

struct CurrentRowAccessible {
    AtkObject parent;
    int index;
};

struct CurrentRowAccessibleClass {
    AtkObjectClass parent_class;
};

GType current_row_accessible_get_type();

G_DEFINE_TYPE(CurrentRowAccessible, current_row_accessible, ATK_TYPE_OBJECT)

// The row is the selected one and, while its list has the focus, the focused one.
AtkStateSet* current_row_ref_state_set(AtkObject* object) {
    AtkStateSet* states = atk_state_set_new();
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                               ATK_STATE_SELECTABLE, ATK_STATE_SELECTED, ATK_STATE_FOCUSABLE})
        atk_state_set_add_state(states, state);
    AtkObject* list = atk_object_get_parent(object);
    AtkStateSet* list_states = list != nullptr ? atk_object_ref_state_set(list) : nullptr;
    if (list_states != nullptr) {
        if (atk_state_set_contains_state(list_states, ATK_STATE_FOCUSED))
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
        g_object_unref(list_states);
    }
    return states;
}

gint current_row_index_in_parent(AtkObject* object) {
    return reinterpret_cast<CurrentRowAccessible*>(object)->index;
}

void current_row_accessible_class_init(CurrentRowAccessibleClass* klass) {
    klass->parent_class.ref_state_set = current_row_ref_state_set;
    klass->parent_class.get_index_in_parent = current_row_index_in_parent;
}

void current_row_accessible_init(CurrentRowAccessible* row) {
    row->index = -1;
}

AtkObject* new_current_row(AtkObject* list, int index, const wxString& text) {
    auto* row = static_cast<CurrentRowAccessible*>(g_object_new(current_row_accessible_get_type(), nullptr));
    row->index = index;
    AtkObject* object = &row->parent;
    atk_object_set_parent(object, list);
    atk_object_set_role(object, ATK_ROLE_LIST_ITEM);
    atk_object_set_name(object, text.utf8_str());
    return object;
}

void delete_rows(gpointer rows) {
    delete static_cast<AccessibleRows*>(rows);
}

// ---- Labels ----

constexpr const char* LABEL_PIN_KEY = "tolvane-label-pin";

// The GTK label of a static text, or of a static box's title.
GtkLabel* gtk_label_of(wxWindow* label) {
    GtkWidget* widget = label->m_widget;
    if (widget != nullptr && GTK_IS_FRAME(widget))
        widget = gtk_frame_get_label_widget(GTK_FRAME(widget));
    return widget != nullptr && GTK_IS_LABEL(widget) ? GTK_LABEL(widget) : nullptr;
}

// The control a label stays tied to (none for a label of nothing), whatever the toolkit's port
// ties it to when it next walks the tab order. The field is watched: once it is destroyed, GTK
// unties the label and so do we.
struct LabelPin {
    GtkWidget* field = nullptr;
    bool of_nothing = false;
};

void keep_label_pinned(GObject* label, GParamSpec*, gpointer data) {
    const auto* pin = static_cast<const LabelPin*>(data);
    if (pin->field == nullptr && !pin->of_nothing)
        return; // its field is gone
    if (gtk_label_get_mnemonic_widget(GTK_LABEL(label)) != pin->field)
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), pin->field);
}

void free_label_pin(gpointer data, GClosure*) {
    auto* pin = static_cast<LabelPin*>(data);
    if (pin->field != nullptr)
        g_object_remove_weak_pointer(G_OBJECT(pin->field), reinterpret_cast<gpointer*>(&pin->field));
    delete pin;
}

void pin_label(GtkLabel* label, GtkWidget* field) {
    auto* pin = new LabelPin{field, field == nullptr};
    if (field != nullptr)
        g_object_add_weak_pointer(G_OBJECT(field), reinterpret_cast<gpointer*>(&pin->field));
    g_object_set_data(G_OBJECT(label), LABEL_PIN_KEY, pin);
    g_signal_connect_data(label, "notify::mnemonic-widget", G_CALLBACK(keep_label_pinned), pin,
                          free_label_pin, GConnectFlags(0));
    keep_label_pinned(G_OBJECT(label), nullptr, pin);
}

} // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (window == nullptr)
        return;
    for (AtkObject* accessible : accessibles_of(window))
        atk_object_set_name(accessible, name.utf8_str());
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (window == nullptr)
        return;
    for (AtkObject* accessible : accessibles_of(window))
        atk_object_set_description(accessible, description.utf8_str());
}

void set_accessible_role(wxWindow* window, AccessibleRole role) {
    if (window == nullptr)
        return;
    atk_object_set_role(gtk_widget_get_accessible(focus_widget_of(window)), atk_role_of(role));
}

void label_accessibly(wxWindow* field, wxWindow* label) {
    if (field == nullptr || label == nullptr)
        return;
    set_accessible_name(field, accessible_label_text(label->GetLabel()));
    GtkLabel* text = gtk_label_of(label);
    if (text == nullptr)
        return;
    GtkWidget* target = focus_widget_of(field);
    if (g_object_get_data(G_OBJECT(text), LABEL_PIN_KEY) == nullptr)
        pin_label(text, target);
    AtkObject* label_accessible = gtk_widget_get_accessible(GTK_WIDGET(text));
    AtkObject* field_accessible = gtk_widget_get_accessible(target);
    atk_object_add_relationship(field_accessible, ATK_RELATION_LABELLED_BY, label_accessible);
    atk_object_add_relationship(label_accessible, ATK_RELATION_LABEL_FOR, field_accessible);
}

void untie_label(wxWindow* label) {
    GtkLabel* text = label != nullptr ? gtk_label_of(label) : nullptr;
    if (text != nullptr && g_object_get_data(G_OBJECT(text), LABEL_PIN_KEY) == nullptr)
        pin_label(text, nullptr);
}

void make_accessible_list(wxWindow* list, const wxString& name, AccessibleRows rows) {
    if (list == nullptr)
        return;
    set_accessible_name(list, name);
    set_accessible_role(list, AccessibleRole::List);
    g_object_set_data_full(G_OBJECT(focus_widget_of(list)), ROWS_KEY, new AccessibleRows(std::move(rows)),
                           delete_rows);
}

namespace {

// The list's rows and its selected one, or null for a window make_accessible_list was not given.
const AccessibleRows* rows_of(wxWindow* list, int& current, wxString& text) {
    const auto* rows =
        static_cast<const AccessibleRows*>(g_object_get_data(G_OBJECT(focus_widget_of(list)), ROWS_KEY));
    if (rows == nullptr)
        return nullptr;
    current = rows->current ? rows->current() : -1;
    text = current >= 0 && rows->text ? rows->text(current) : wxString();
    // Read on demand as well: the list's description is the selected row.
    for (AtkObject* accessible : accessibles_of(list)) {
        if (wxString::FromUTF8(atk_object_get_description(accessible)) != text)
            atk_object_set_description(accessible, text.utf8_str());
    }
    return rows;
}

} // namespace

void update_current_row(wxWindow* list) {
    int current = -1;
    wxString text;
    if (list != nullptr)
        rows_of(list, current, text);
}

void announce_current_row(wxWindow* list) {
    int current = -1;
    wxString text;
    if (list == nullptr || rows_of(list, current, text) == nullptr)
        return;
    GtkWidget* widget = focus_widget_of(list);
    if (current < 0 || !gtk_widget_has_focus(widget))
        return;
    // A new object each time, so that a reader that keeps what it learnt about an object by its
    // identity hears the new row. The list keeps the current one alive.
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    AtkObject* row = new_current_row(accessible, current, text);
    g_object_set_data_full(G_OBJECT(accessible), CURRENT_ROW_KEY, row, g_object_unref);
    g_signal_emit_by_name(accessible, "active-descendant-changed", row);
}
