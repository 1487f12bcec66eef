// The tray icon on Windows: the notification area's own icon (Shell_NotifyIconW through the
// toolkit). The taskbar always has a notification area, and Explorer's restart re-adds the icon
// through the toolkit's handling of "TaskbarCreated".
#include "ui/tray_icon_wx.h"

#include "ui/window_ids.h"

TrayIcon::~TrayIcon() = default;

void TrayIcon::show_icon() {
    wanted_ = true;
    SetIcon(wxBitmapBundle::FromIconBundle(icon_), tooltip_);
}

void TrayIcon::remove_icon() {
    wanted_ = false;
    if (IsIconInstalled())
        RemoveIcon();
}

bool TrayIcon::has_host() const {
    return IsIconInstalled() && wxTaskBarIcon::IsAvailable();
}

void TrayIcon::set_tooltip(const std::wstring& text) {
    if (text == tooltip_text_)
        return;
    tooltip_text_ = text;
    tooltip_ = wxString(TRAY_TOOLTIP_TITLE) + "\n" + wxString(text);
    if (IsIconInstalled())
        SetIcon(wxBitmapBundle::FromIconBundle(icon_), tooltip_);
}

// The menu is built when it opens, so there is nothing to tell.
void TrayIcon::refresh_menu() {}
