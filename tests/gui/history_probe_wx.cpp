// A small program that shows the history window, the message boxes or the About box on the
// test desktop, with a context made from the real settings and resources, so the GUI test
// can look at them without the rest of Tolvane.
//
//   history_probe history             the history window with a few entries, shown; a double
//                                     click prints "reveal <alarm name>"
//   history_probe box <kind> X Y W H  an owner frame at X,Y of W x H, then show_warning,
//                                     show_info or ask_yes_no ("warning" / "info" / "ask")
//                                     over it; prints "answer yes|no|ok" when it ends
//   history_probe about X Y W H       the About box over an owner frame
//
// Run it in the program folder (for data/icons) with XDG_CONFIG_HOME set.
#include "app/toolkit_assertions_wx.h"
#include "context/app_context.h"
#include "scheduler/recent_log.h"
#include "ui/history_window_wx.h"
#include "ui/message_boxes_wx.h"
#include "ui/ui_resources_wx.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

ScreenSize primary_screen() {
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

Alarm* add_alarm(AppContext* context, const wchar_t* name, const wchar_t* desc) {
    Alarm* alarm = new_alarm(AlarmType::Clock);
    alarm->name = name;
    alarm->desc = desc;
    context->alarms.push_back(alarm);
    return alarm;
}

void log_run(AppContext* context, Alarm* alarm, int hour, int minute, const wchar_t* error = L"") {
    alarm->error_text = error;
    LocalTime at;
    at.year = 2013, at.month = 3, at.day = 7, at.hour = hour, at.minute = minute;
    add_entry(context->recent_log, alarm, at);
    alarm->error_text.clear();
}

void after(int milliseconds, std::function<void()> action) {
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, action](wxTimerEvent&) {
        action();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(milliseconds);
}

void open_box(wxFrame* owner, const wxString& kind) {
    const wxRect rect = owner->GetRect();
    std::printf("owner %d %d %d %d\n", rect.x, rect.y, rect.width, rect.height);
    std::fflush(stdout);
    if (kind == "warning") {
        show_warning(owner, "Unable to load image format.", "Load Failed");
        std::printf("answer ok\n");
    } else if (kind == "info") {
        show_info(owner, "The program will check for updates next time it's launched.", "Enable Updates");
        std::printf("answer ok\n");
    } else if (kind == "ask") {
        const bool yes = ask_yes_no(
            owner, "Are you sure you'd like to permanently delete the selected alarm?", "Confirm Delete?");
        std::printf("answer %s\n", yes ? "yes" : "no");
    } else {
        show_about_box(owner);
        std::printf("about closed\n");
    }
    std::fflush(stdout);
    owner->Destroy();
}

} // namespace

class ProbeApp : public wxApp {
  public:
    bool OnInit() override {
        route_toolkit_assertions_to_log();
        if (argc < 2)
            return false;
        const wxString mode = argv[1];
        if (mode == "history")
            return start_history();
        if ((mode == "box" && argc == 7) || (mode == "about" && argc == 6)) {
            const int first = mode == "box" ? 3 : 2;
            const wxRect wanted(std::atoi(argv[first].c_str()), std::atoi(argv[first + 1].c_str()),
                                std::atoi(argv[first + 2].c_str()), std::atoi(argv[first + 3].c_str()));
            auto* owner = new wxFrame(nullptr, wxID_ANY, "Probe Owner");
            owner->SetSize(wanted);
            owner->Show();
            const wxString kind = mode == "box" ? argv[2] : wxString("about");
            // The window manager places a new frame itself; moved once mapped, it stays put.
            after(500, [owner, wanted] { owner->SetSize(wanted); });
            after(1500, [owner, kind] { open_box(owner, kind); });
            return true;
        }
        return false;
    }

    int OnExit() override {
        if (context_ != nullptr) {
            destroy_history_window(context_->history_window);
            destroy_recent_log(context_->recent_log);
            destroy_alarm_list(context_);
            destroy_ui_resources(context_->ui);
            release_app_storage(context_);
            free_app_context(context_);
        }
        return wxApp::OnExit();
    }

  private:
    bool start_history() {
        context_ = allocate_app_context(system_platform(primary_screen, primary_screen));
        locate_data_directory(context_);
        context_->ui = create_ui_resources();
        open_app_storage(context_);
        context_->recent_log = create_recent_log();
        Alarm* wake = add_alarm(context_, L"Wake up", L"Time to get going");
        Alarm* tea = add_alarm(context_, L"Tea", L"Green tea, three minutes");
        Alarm* gone = new_alarm(AlarmType::Countdown);
        gone->name = L"Deleted alarm";
        gone->desc = L"This alarm was removed from the list";
        log_run(context_, wake, 7, 0);
        log_run(context_, tea, 9, 5, L"Failed: Unable to load source image.");
        log_run(context_, gone, 12, 30);
        destroy_alarm(gone);
        log_run(context_, wake, 21, 5);
        // The main window is not part of this probe: what the history window asks of it is
        // printed.
        context_->hooks.reveal_alarm = [](const Alarm* alarm) {
            std::printf("reveal %ls\n", alarm->name.c_str());
            std::fflush(stdout);
        };
        context_->history_window = create_history_window(context_);
        if (context_->history_window == nullptr)
            return false;
        SetExitOnFrameDelete(false);
        set_history_visible(context_->history_window, true, true);
        std::printf("history shown\n");
        std::fflush(stdout);
        return true;
    }

    AppContext* context_ = nullptr;
};

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
