// Ctrl+PageUp and Ctrl+PageDown turn a window's tabs, wherever the keyboard focus is in it.
//
// GTK gives these keys to the focused control first, and a spin button or a text field takes
// them as "change the value" (a spin button jumps to its end). A desktop user expects them to
// switch tabs, as they do in every tabbed dialog and browser, and never to touch a value.
#pragma once

class wxWindow;

// Installs the keys on a dialog or frame: Ctrl+PageDown shows the next tab, Ctrl+PageUp the
// previous one (both wrap around), of the notebook that holds the focused control, or else of
// the first notebook shown in the window. The key never reaches the focused control. Turning a
// tab asks the notebook as a click on the tab would, so a page-changing handler may refuse it.
void switch_notebook_tabs_with_ctrl_page_keys(wxWindow* top_level);
