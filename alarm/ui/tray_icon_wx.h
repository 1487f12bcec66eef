// The main window's icon in the notification area: a left click shows the main window, a
// right click opens the tray menu ("End Running Alarm" while alarms are busy, "E&xit").
#pragma once

#include "ui/main_window.h"

#include <wx/taskbar.h>

#include <functional>

struct AppContext;

struct TrayIconActions {
    std::function<void()> show_main_window;
    std::function<void(MainCommand)> run_command;
};

class TrayIcon : public wxTaskBarIcon {
  public:
    TrayIcon(AppContext* context, TrayIconActions actions);
    // From now on clicks do nothing: the window is being torn down.
    void detach();

  private:
    void on_left(wxTaskBarIconEvent&);
    void on_right(wxTaskBarIconEvent&);
    void on_menu(wxCommandEvent& event);

    AppContext* context_;
    TrayIconActions actions_;
    bool in_menu_ = false;
    MainCommand chosen_ = MainCommand::None;
};
