// The main window's icon in the notification area: a left click shows the main window, a
// right click opens the tray menu (the next alarm, "Show Tolvane", "End Running Alarm" while
// alarms are busy, "E&xit").
//
// It lives wherever the desktop has a tray: with a StatusNotifierItem host on the session bus
// (Wayland panels, KDE) it is an item there, otherwise an XEmbed icon; it moves between the two
// as hosts come and go. Its tooltip names the alarm that rings next.
#pragma once

#include "ui/main_window.h"

#include <wx/iconbndl.h>
#include <wx/taskbar.h>

#include <functional>

struct AppContext;
struct StatusNotifierItem;

struct TrayIconActions {
    std::function<void()> show_main_window;
    std::function<void(MainCommand)> run_command;
};

class TrayIcon : public wxTaskBarIcon {
  public:
    TrayIcon(AppContext* context, TrayIconActions actions, const wxIconBundle& icon);
    ~TrayIcon() override;
    // Shows the icon (again); removal takes it off every tray until then.
    void show_icon();
    void remove_icon();
    // From now on clicks do nothing: the window is being torn down.
    void detach();
    // True while some tray shows the icon, so the user can get the window back from it.
    bool has_host() const;
    void set_tooltip(const std::wstring& text);
    // The menu may have changed (an alarm started or ended): hosts that draw it are told.
    void refresh_menu();

  private:
    void on_left(wxTaskBarIconEvent&);
    void on_right(wxTaskBarIconEvent&);
    void on_menu(wxCommandEvent& event);
    void show_menu();
    void status_notifier_shown(bool shown);
    void show_xembed_icon();

    AppContext* context_;
    TrayIconActions actions_;
    wxIconBundle icon_;
    std::wstring tooltip_text_; // the line under the title
    wxString tooltip_;
    StatusNotifierItem* status_notifier_ = nullptr;
    bool wanted_ = false; // shown until removed
    bool in_menu_ = false;
    MainCommand chosen_ = MainCommand::None;
};
