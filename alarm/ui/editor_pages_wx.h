// The three pages of the alarm editor, each a panel that edits the working copy at once.
#pragma once

struct AlarmEditor;
class wxWindow;

// Time of day on the clock face, name, description, weekdays.
wxWindow* create_time_page(wxWindow* parent, AlarmEditor* editor);
// Redraws the clock face from the working copy (the page is shown or the time changed).
void refresh_time_page(wxWindow* page);

// Image, blend mask and fade times, with two previews.
wxWindow* create_visual_page(wxWindow* parent, AlarmEditor* editor);
// Re-reads the working copy: options enabled or not, previews redrawn, the one-time warning.
void refresh_visual_page(wxWindow* page);

// Media file, start, duration and fades.
wxWindow* create_audio_page(wxWindow* parent, AlarmEditor* editor);
// Reopens the working copy's media to learn its length.
void open_audio_page(wxWindow* page);
