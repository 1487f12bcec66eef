// Runs one effect set on the real alarm window with the clock held at a chosen elapsed time,
// so a screenshot sees one known frame. Run from the program folder (data/ must resolve):
//
//   alarm_window_probe IMAGE MASK FADE_IN DISPLAY FADE_OUT ELAPSED_MS
//
// Prints "started" (or "failed: <text>"), then one "frame ..." line with what was presented,
// "clicked" and "stopped" once a mouse press on the window has ended the effects. Ends with 0
// on SIGTERM, tearing the window down as the program does.
//
// Prints "pointer in" whenever the pointer enters the window, after reporting a press the
// window took before: the window's events come in order, so a test that moves the pointer in
// after a click knows by then whether the click reached the window.
#include "app/toolkit_assertions_wx.h"
#include "context/app_context.h"
#include "presentation/alarm_window.h"
#include "presentation/alarm_window_wx.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

ScreenSize primary_screen() {
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class ProbeApp : public wxApp {
  public:
    bool OnInit() override {
        route_toolkit_assertions_to_log();
        if (argc != 7) {
            say("usage: alarm_window_probe IMAGE MASK FADE_IN DISPLAY FADE_OUT ELAPSED_MS");
            return false;
        }
        visual_.image = argv[1].ToStdWstring();
        visual_.mask = argv[2].ToStdWstring();
        visual_.fade_in = std::atoi(argv[3].c_str());
        visual_.display = std::atoi(argv[4].c_str());
        visual_.fade_out = std::atoi(argv[5].c_str());
        const auto elapsed = static_cast<uint32_t>(std::strtoul(argv[6].c_str(), nullptr, 10));
        effects_.visual = &visual_;
        effects_.audio = &audio_;

        AppPlatform platform = system_platform(primary_screen, primary_screen);
        platform.milliseconds = [this] { return clock_ms_; };
        context_ = allocate_app_context(platform);
        context_->file_system = engine::FileSystem::create();
        context_->masks = load_masks(L"data/masks.xml", context_->file_system);
        context_->alarm_window = create_alarm_window(context_, "Alarm Window");
        context_->bitmap_cache = create_bitmap_cache(platform.screen_size);
        if (context_->masks == nullptr || context_->alarm_window == nullptr) {
            say("failed: no masks or no window");
            return false;
        }

        std::wstring error;
        if (!start_effects(context_->alarm_window, &effects_, error)) {
            say("failed: " + wxString(error).ToStdString());
            return false;
        }
        say("started");
        clock_ms_ += elapsed; // held there: every tick draws the same frame
        for (wxWindow* window : wxTopLevelWindows) {
            if (window->GetLabel() == "Alarm Window")
                window->Bind(wxEVT_ENTER_WINDOW, &ProbeApp::on_enter, this);
        }

        g_unix_signal_add(SIGTERM, on_terminate, this);
        SetExitOnFrameDelete(false);
        timer_.Bind(wxEVT_TIMER, &ProbeApp::on_tick, this);
        timer_.Start(10);
        return true;
    }

    int OnExit() override {
        if (context_ != nullptr) {
            destroy_bitmap_cache(context_->bitmap_cache);
            release_masks(context_->masks);
            destroy_alarm_window(context_->alarm_window);
            engine::FileSystem::release(context_->file_system);
            free_app_context(context_);
        }
        return wxApp::OnExit();
    }

  private:
    static gboolean on_terminate(gpointer self) {
        static_cast<ProbeApp*>(self)->ExitMainLoop();
        return G_SOURCE_REMOVE;
    }

    void on_tick(wxTimerEvent&) {
        AlarmWindow* window = context_->alarm_window;
        if (!effects_.running)
            return;
        const bool active = update_effects(window, &effects_);
        if (!reported_) {
            reported_ = true;
            const DisplayBitmap* bitmap = window->current_bitmap;
            const int32_t width = bitmap != nullptr ? bitmap->width : 0;
            const int32_t height = bitmap != nullptr ? bitmap->height : 0;
            const FramePosition position =
                centred_frame_position(context_->platform.screen_size(), width, height);
            say("frame active=" + std::to_string(active) + " x=" + std::to_string(position.x) +
                " y=" + std::to_string(position.y) + " width=" + std::to_string(width) + " height=" +
                std::to_string(height) + " alpha=" + std::to_string(frame_alpha(window->visual)));
        }
        report_click();
    }

    void report_click() {
        AlarmWindow* window = context_->alarm_window;
        if (window->clicked) {
            say("clicked");
            stop_effects(window, &effects_, false);
            say("stopped");
        }
    }

    void on_enter(wxMouseEvent& event) {
        if (effects_.running)
            report_click();
        say("pointer in");
        event.Skip();
    }

    VisualEffect visual_;
    AudioEffect audio_;
    EffectSet effects_;
    AppContext* context_ = nullptr;
    uint32_t clock_ms_ = 5000;
    wxTimer timer_;
    bool reported_ = false;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
