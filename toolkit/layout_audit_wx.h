// A check of every window's layout, for tests and for anyone chasing a cut-off text: when the
// environment variable TOLVANE_LAYOUT_AUDIT names a file, each top-level window, once shown and
// after every change of size, appends to it one line per control that sticks out of its
// parent's client area, or that is smaller than it needs to show its text, and then
// "audited <title> <width>x<height> (<n> clipped)". Without the variable nothing is installed.
#pragma once

// Call once the toolkit runs (OnInit). Both programs call it.
void install_layout_audit_from_environment();
