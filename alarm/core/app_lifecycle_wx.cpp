#include "core/app_lifecycle_wx.h"

#include "core/app_context.h"
#include "core/ui_resources_wx.h"
#include "model/alarm_store.h"

#include <wx/app.h>
#include <wx/display.h>

namespace {

ScreenSize full_screen_size() {
    // The area a maximised window gets: the primary display less panels and docks.
    const wxRect area = wxDisplay(0u).GetClientArea();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

ScreenSize primary_screen_size() {
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSize{area.GetWidth(), area.GetHeight()};
}

} // namespace

AppContext* create_app_context() {
    AppContext* context = allocate_app_context(system_platform(full_screen_size, primary_screen_size));
    locate_data_directory(context);
    context->ui = create_ui_resources();
    open_app_storage(context);
    return context;
}

void destroy_app_context(AppContext*& context) {
    if (context == nullptr)
        return;
    destroy_alarm_list(context);
    destroy_ui_resources(context->ui);
    release_app_storage(context);
    free_app_context(context);
}

void exit_program(AppContext* context) {
    save_all(context);
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
}
