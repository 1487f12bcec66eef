// The server is asked on a worker thread (update_check.cpp), so a server that stalls never
// holds up the scheduler or the windows. The worker's notice reaches the user-interface thread
// through the toolkit's event queue; from there on everything runs as the rest of the program.
#include "update/update_check_wx.h"

#include "context/app_context.h"
#include "model/settings_file.h"
#include "scheduler/scheduler.h"
#include "ui/message_boxes_wx.h"
#include "update/update_check.h"
#include "update/updater_launch.h"
#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <wx/app.h>

namespace {

wxWindow* message_owner(AppContext* context) {
    return context->hooks.dialog_owner ? context->hooks.dialog_owner() : nullptr;
}

void offer_updater(AppContext* context) {
    wxWindow* owner = message_owner(context);
    if (!ask_yes_no(owner, update_question_text(), update_question_caption()))
        return;
    if (!copy_updater(context->current_directory, context->data_directory)) {
        show_warning(owner, copy_error_text(maker_site_url()), copy_error_caption());
        return;
    }
    // A start that fails cannot be told from one that works once the updater runs detached;
    // either way the program makes room for the installer.
    // Saved with the rest at exit: the next start rings what falls due while the program is down.
    set_settings_left_for_update_minute(
        context->settings, static_cast<int32_t>(local_minute_number(context->platform.local_time())));
    start_updater_copy(context->current_directory, context->data_directory);
    if (context->hooks.exit_program)
        context->hooks.exit_program(false);
}

void on_update_answer(AppContext* context) {
    // The fetch may have been abandoned (Exit) while the notice waited in the queue.
    if (context->update_fetch == nullptr || !update_fetch_done(context->update_fetch))
        return;
    const bool offered = update_fetch_offers_update(context->update_fetch, tolvane_build_number());
    // A failed transfer stays silent, as the user has nothing to do about it; a fetch program
    // that is missing or misbehaves is a damaged installation, worth one line in the log.
    const UpdateFetchResult* result = update_fetch_result(context->update_fetch);
    if (result != nullptr && result->program_failed)
        engine::SystemLog::write(L"Update check failed: " + engine::Files::from_utf8(result->failure), true);
    release_update_fetch(context->update_fetch);
    if (offered)
        offer_updater(context);
}

} // namespace

void start_update_check(AppContext* context) {
    if (context->update_fetch != nullptr || !settings_check_updates(context->settings))
        return;
    context->update_fetch = start_update_fetch(release_description_url(), [context] {
        wxTheApp->CallAfter([context] { on_update_answer(context); });
    });
}

void abandon_update_check(AppContext* context) {
    release_update_fetch(context->update_fetch);
}
