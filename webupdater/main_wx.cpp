// Process entry of Quarrow_WebUpdater: the command line, then the window with the release
// notes already loaded. The program can be started by hand or by Tolvane, which runs a copy of
// it from its own data folder; so nothing here depends on the folder the program lies in.
#include "application_wx.h"
#include "layout_audit_wx.h"
#include "message_boxes_wx.h"
#include "release_version.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// A toolkit assertion would open a modal dialog that nobody answers on a test desktop; it is
// written to the error output instead, and ends the process where assertions are meant to stop
// (debug builds, and test runs that ask for it).
void report_assertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                      const wxString& message) {
    std::fprintf(stderr, "Quarrow_WebUpdater: assertion \"%s\" failed in %s (%s:%d): %s\n",
                 static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(function.utf8_str()), static_cast<const char*>(file.utf8_str()),
                 line, static_cast<const char*>(message.utf8_str()));
#ifdef NDEBUG
    const char* strict = std::getenv("TOLVANE_ABORT_ON_ASSERT");
    if (strict == nullptr || strict[0] == '\0' || strict[0] == '0')
        return;
#endif
    std::abort();
}

} // namespace

class app : public wxApp {
  public:
    bool OnInit() override {
        if (!wxApp::OnInit())
            return false;
        // Release notes may show pictures of any kind the toolkit reads.
        wxInitAllImageHandlers();
        install_layout_audit_from_environment();
        auto* window = new engine::application();
        SetTopWindow(window);
        window->installed_build = installed_build;
        window->initialise(product);
        window->Show();
        return true;
    }

    void OnInitCmdLine(wxCmdLineParser& parser) override {
        static const wxCmdLineEntryDesc table[] = {
            {wxCMD_LINE_OPTION, "p", "product", "Specifies the active product id.", wxCMD_LINE_VAL_STRING,
             wxCMD_LINE_PARAM_OPTIONAL},
            {wxCMD_LINE_SWITCH, "v", "version", "Display the version.", wxCMD_LINE_VAL_NONE, 0},
            {wxCMD_LINE_OPTION, "b", "installed-build",
             "The build of the product installed now; with an update key only a release above it is run.",
             wxCMD_LINE_VAL_NUMBER, wxCMD_LINE_PARAM_OPTIONAL},
            wxCMD_LINE_DESC_END,
        };
        parser.SetDesc(table);
        parser.SetSwitchChars("-");
    }

    bool OnCmdLineParsed(wxCmdLineParser& parser) override {
        if (parser.Found("v"))
            engine::show_notice_box("Quarrow Web Updater, Version " TOLVANE_VERSION ".", nullptr,
                                    "Version Check");
        wxString value;
        product = parser.Found("p", &value) ? value : wxString();
        long build = 0;
        if (parser.Found("b", &build)) {
            // A build the release description could not even state is a caller's mistake; guessing
            // a bound for it could let an older release through, so the program does not start.
            if (build < 0 || build > INT_MAX) {
                std::fprintf(stderr,
                             "Quarrow_WebUpdater: --installed-build must be a whole number from 0 to %d\n",
                             INT_MAX);
                parser.Usage();
                return false;
            }
            installed_build = build;
        }
        return true;
    }

    wxString product;
    std::optional<long long> installed_build;
};

wxIMPLEMENT_APP_NO_MAIN(app);

int main(int argc, char** argv) {
    wxSetAssertHandler(report_assertion);
    wxLog::SetLogLevel(wxLOG_Info);
    // Nothing here draws with OpenGL; without this GTK would probe and map it at start.
    if (!wxGetEnv("GDK_GL", nullptr))
        wxSetEnv("GDK_GL", "disable");
    return wxEntry(argc, argv);
}
