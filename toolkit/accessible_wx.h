// What a screen reader says for a window: its accessible name, description and role, as the
// desktop's accessibility interface carries them (AT-SPI through ATK on GTK; MSAA, and through
// it UI Automation, on Windows). Native controls bring their own (a button its caption, a check
// box its text); these calls give them to the windows that paint themselves and to fields whose
// label the toolkit does not tie to them.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

enum class AccessibleRole {
    List,       // a list that paints its own rows
    SpinButton, // a value stepped with the arrow keys
    Picture,    // an image with nothing to operate
};

void set_accessible_name(wxWindow* window, const wxString& name);
void set_accessible_description(wxWindow* window, const wxString& description);
void set_accessible_role(wxWindow* window, AccessibleRole role);

// A visible label as a name: "&Fade In Time:" reads "Fade In Time".
wxString accessible_label_text(const wxString& label);
// Names `field` after its label (a static text or a static box; accessible_label_text) and ties
// the two, so that a screen reader reads the label with the field and the label points at the
// field. A label given to several fields (a value and its arrows) stays tied to the first.
void label_accessibly(wxWindow* field, wxWindow* label);
// The text labels no control. GTK's toolkit port ties every static text and box title to the next
// control in the tab order (for its Alt key), and screen readers then read the text as that
// control's label: an explanation or a range beside a field would replace a check box's caption.
void untie_label(wxWindow* label);

// The rows of a list that paints its own, by their place on screen (0 at the top).
struct AccessibleRows {
    std::function<int()> count;
    std::function<int()> current; // the selected row, -1 for none
    std::function<wxString(int)> text;
};
// Gives the list its name and role and lets a screen reader read its rows: the selected row is
// the list's description and the item the reader is told is current.
void make_accessible_list(wxWindow* list, const wxString& name, AccessibleRows rows);
// The selection moved: a screen reader says the row now, if the list has the focus (AT-SPI: the
// list's active descendant; MSAA: focus on the row's child id).
void announce_current_row(wxWindow* list);
// The rows changed (a status, the order): the description follows, without a word said.
void update_current_row(wxWindow* list);
