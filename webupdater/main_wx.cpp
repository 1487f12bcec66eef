// Process entry of Quarrow_WebUpdater: the command line, then the window with the release
// notes already loaded. The program can be started by hand or by Tolvane, which runs a copy of
// it from its own data folder; so nothing here depends on the folder the program lies in.
// What needs no window (--help, --version, a refused command line) is answered on the standard
// outputs before the toolkit starts, as command-line programs do, so it works without a display.
#include "application_wx.h"
#include "layout_audit_wx.h"
#include "message_boxes_wx.h"
#include "release_version.h"
#include "ui_language_wx.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgout.h>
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

const char* const program_name = "Quarrow_WebUpdater";

wxString version_text() {
    return wxString::Format(_("Quarrow Web Updater, Version %s."), TOLVANE_VERSION);
}

// The one command-line table, for the answers before the toolkit starts and for the program's
// own parse. "-v" shows the version in a box; "--version" prints it, as "--help" prints the usage.
// The options' names are the same in every language; what they do is told in the user's.
void describe_command_line(wxCmdLineParser& parser) {
    parser.AddSwitch("h", "help", _("Print this usage on standard output and exit."), wxCMD_LINE_OPTION_HELP);
    parser.AddOption("p", "product", _("Specifies the active product id."), wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch("v", "", _("Display the version."));
    parser.AddSwitch("", "version", _("Print the version on standard output and exit."));
    parser.AddOption(
        "b", "installed-build",
        _("The build of the product installed now; with an update key only a release above it is run."),
        wxCMD_LINE_VAL_NUMBER, wxCMD_LINE_PARAM_OPTIONAL);
    parser.SetSwitchChars("-");
    // TRANSLATORS: %s is the program's file name, Quarrow_WebUpdater.
    parser.SetLogo(wxString::Format(_("%s shows the release notes of the maker's software and installs the "
                                      "updates they link to."),
                                    program_name));
}

#ifndef __WXMSW__
// Collects what the parser would print, so that it goes to the stream it belongs on.
class collected_output : public wxMessageOutput {
  public:
    void Output(const wxString& text) override { collected += text; }
    wxString collected;
};

void print(std::FILE* stream, const wxString& text) {
    std::fputs(text.utf8_str(), stream);
    if (!text.empty() && !text.EndsWith("\n"))
        std::fputc('\n', stream);
}
#endif

// A build the release description could not even state is a caller's mistake; guessing a bound
// for it could let an older release through, so the program does not start.
bool is_installed_build(long build) {
    return build >= 0 && build <= INT_MAX;
}

wxString installed_build_refusal() {
    // TRANSLATORS: --installed-build is the option's name, the same in every language.
    return wxString::Format(_("--installed-build must be a whole number from 0 to %d"), INT_MAX);
}

// The exit status when the command line is answered without the window; none when the program
// is to start. A Windows program of the window kind has no standard outputs to print on: there
// the toolkit's own parse answers, in boxes.
std::optional<int> answer_without_window([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef __WXMSW__
    return std::nullopt;
#else
    collected_output errors;
    wxMessageOutput* const previous = wxMessageOutput::Set(&errors);
    wxCmdLineParser parser(argc, argv);
    describe_command_line(parser);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    if (parsed == -1) {
        print(stdout, parser.GetUsageString());
        return 0;
    }
    if (parsed == 0 && parser.Found("version")) {
        print(stdout, version_text());
        return 0;
    }
    long build = 0;
    if (parsed == 0 && parser.Found("b", &build) && !is_installed_build(build))
        errors.collected = installed_build_refusal();
    else if (parsed == 0)
        return std::nullopt;
    errors.collected.Trim();
    print(stderr, wxString(program_name) + ": " + errors.collected);
    print(stderr, parser.GetUsageString());
    return 2;
#endif
}

} // namespace

class app : public wxApp {
  public:
    bool OnInit() override {
        apply_ui_layout_direction();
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

    void OnInitCmdLine(wxCmdLineParser& parser) override { describe_command_line(parser); }

    // wxMSW mirrors the windows of a right-to-left language by this.
    wxLayoutDirection GetLayoutDirection() const override { return ui_layout_direction(); }

    // Where answer_without_window has answered, the command line is one the program starts with.
    bool OnCmdLineParsed(wxCmdLineParser& parser) override {
        if (parser.Found("version")) {
            engine::show_notice_box(version_text(), nullptr, _("Version Check"));
            return false;
        }
        if (parser.Found("v"))
            engine::show_notice_box(version_text(), nullptr, _("Version Check"));
        wxString value;
        product = parser.Found("p", &value) ? value : wxString();
        long build = 0;
        if (parser.Found("b", &build)) {
            if (!is_installed_build(build)) {
                wxMessageOutput::Get()->Printf("%s: %s\n", program_name, installed_build_refusal());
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
    // Catalogs beside the program, else those of the Tolvane that started this copy of it.
    wxString started_by;
    wxGetEnv("QUARROW_UPDATER_CATALOGS", &started_by);
    choose_ui_language({catalog_folder_beside_program(), started_by});
    if (const std::optional<int> status = answer_without_window(argc, argv))
        return *status;
    wxLog::SetLogLevel(wxLOG_Info);
    // Nothing here draws with OpenGL; without this GTK would probe and map it at start.
    if (!wxGetEnv("GDK_GL", nullptr))
        wxSetEnv("GDK_GL", "disable");
    return wxEntry(argc, argv);
}
