// What the tray icon does on every platform: clicks and the menu. Where the icon lives is
// tray_icon_posix_wx.cpp (StatusNotifierItem or XEmbed) or tray_icon_win_wx.cpp.
#include "ui/tray_icon_wx.h"

#include "ui/window_ids.h"

#include <wx/menu.h>

TrayIcon::TrayIcon(AppContext* context, TrayIconActions actions, const wxIconBundle& icon)
    : context_(context), actions_(std::move(actions)), icon_(icon), tooltip_(TRAY_TOOLTIP_TITLE) {
    Bind(wxEVT_TASKBAR_LEFT_DOWN, &TrayIcon::on_left, this);
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TrayIcon::on_left, this);
    Bind(wxEVT_TASKBAR_RIGHT_DOWN, &TrayIcon::on_right, this);
    Bind(wxEVT_MENU, &TrayIcon::on_menu, this);
}

void TrayIcon::detach() {
    context_ = nullptr;
    actions_ = {};
}

void TrayIcon::on_left(wxTaskBarIconEvent&) {
    if (actions_.show_main_window)
        actions_.show_main_window();
}

void TrayIcon::on_right(wxTaskBarIconEvent&) {
    show_menu();
}

// The chosen item is acted on after the menu has closed, whichever way round wx delivers the
// choice, so that Exit never ends a nested menu loop instead of the main one.
void TrayIcon::show_menu() {
    if (context_ == nullptr || in_menu_)
        return;
    wxMenu menu;
    for (const MenuEntry& entry : tray_menu_entries(context_)) {
        if (entry.kind == MenuItemKind::Separator)
            menu.AppendSeparator();
        else
            menu.Append(menu_id_of_command(static_cast<int32_t>(entry.command)), wxString(entry.text))
                ->Enable(entry.enabled);
    }
    chosen_ = MainCommand::None;
    in_menu_ = true;
    PopupMenu(&menu);
    in_menu_ = false;
    const MainCommand chosen = chosen_;
    chosen_ = MainCommand::None;
    if (chosen != MainCommand::None && actions_.run_command)
        actions_.run_command(chosen);
}

void TrayIcon::on_menu(wxCommandEvent& event) {
    const auto command = static_cast<MainCommand>(command_of_menu_id(event.GetId()));
    if (in_menu_)
        chosen_ = command;
    else if (actions_.run_command)
        actions_.run_command(command);
}
