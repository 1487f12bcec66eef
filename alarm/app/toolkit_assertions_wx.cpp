#include "app/toolkit_assertions_wx.h"

#include "vemo_system/misc.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Release builds compile the toolkit's assertions out, and with them the one use of this.
[[maybe_unused]] void log_and_abort(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
    const wxString text = wxString::Format("Toolkit assertion failed: %s (%s) in %s at %s:%d", condition,
                                           message, function, file, line);
    engine::SystemLog::write(text.ToStdWstring(), true);
    std::fprintf(stderr, "%s\n", text.utf8_str().data());
    std::abort();
}

} // namespace

void route_toolkit_assertions_to_log() {
#if wxDEBUG_LEVEL
    wxSetAssertHandler(log_and_abort);
#endif
}
