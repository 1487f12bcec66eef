// The tray icon on Linux desktops: a StatusNotifierItem where a host on the session bus shows
// one, otherwise an XEmbed icon.
#include "ui/tray_icon_wx.h"

#include "context/app_context.h"
#include "ui/status_notifier_item.h"
#include "ui/window_ids.h"

#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include "ui_language_wx.h"

#include <wx/image.h>
#include <wx/menu.h>

#include <gdk/gdk.h>

namespace {

// The tooltip's title, also the item's own title on the bus.
const std::string& tray_title() {
    static const std::string title = engine::Files::to_utf8(TRAY_TOOLTIP_TITLE);
    return title;
}

// Hosts scale the size nearest their panel; the 256-pixel one would only cost memory.
constexpr int LARGEST_TRAY_PIXMAP = 64;

std::vector<StatusNotifierPixmap> tray_pixmaps(const wxIconBundle& bundle) {
    std::vector<StatusNotifierPixmap> pixmaps;
    for (size_t i = 0; i < bundle.GetIconCount(); ++i) {
        const wxIcon icon = bundle.GetIconByIndex(i);
        if (!icon.IsOk() || icon.GetWidth() > LARGEST_TRAY_PIXMAP)
            continue;
        const wxImage image = wxBitmap(icon).ConvertToImage();
        StatusNotifierPixmap pixmap;
        pixmap.width = image.GetWidth();
        pixmap.height = image.GetHeight();
        pixmap.argb.reserve(static_cast<size_t>(pixmap.width) * static_cast<size_t>(pixmap.height) * 4);
        for (int y = 0; y < pixmap.height; ++y)
            for (int x = 0; x < pixmap.width; ++x) {
                pixmap.argb.push_back(image.HasAlpha() ? image.GetAlpha(x, y) : 255);
                pixmap.argb.push_back(image.GetRed(x, y));
                pixmap.argb.push_back(image.GetGreen(x, y));
                pixmap.argb.push_back(image.GetBlue(x, y));
            }
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

// XEmbed trays exist only on X11; elsewhere the toolkit's icon could only complain.
// Asked by type name: the X11 header's macros would clash with the program's own names.
bool display_is_x11() {
    GdkDisplay* display = gdk_display_get_default();
    const GType x11_display = g_type_from_name("GdkX11Display");
    return display != nullptr && x11_display != 0 && G_TYPE_CHECK_INSTANCE_TYPE(display, x11_display);
}

} // namespace

TrayIcon::~TrayIcon() {
    destroy_status_notifier_item(status_notifier_);
}

void TrayIcon::show_icon() {
    wanted_ = true;
    if (status_notifier_ == nullptr) {
        StatusNotifierCallbacks callbacks;
        callbacks.activate = [this](int32_t, int32_t) {
            if (actions_.show_main_window)
                actions_.show_main_window();
        };
        callbacks.context_menu = [this](int32_t, int32_t) { show_menu(); };
        callbacks.menu_entries = [this] {
            std::vector<StatusNotifierMenuEntry> entries;
            if (context_ == nullptr)
                return entries;
            // A separator has no command: it takes a small id of its own, below every command's.
            int32_t separator_id = 0;
            for (const MenuEntry& entry : tray_menu_entries(context_)) {
                if (entry.kind == MenuItemKind::Separator)
                    entries.push_back({++separator_id, "", false, true});
                else
                    entries.push_back({static_cast<int32_t>(entry.command),
                                       dbusmenu_label(engine::Files::to_utf8(entry.text)), entry.enabled});
            }
            return entries;
        };
        callbacks.menu_entry_chosen = [this](int32_t id) {
            if (actions_.run_command)
                actions_.run_command(static_cast<MainCommand>(id));
        };
        callbacks.shown_changed = [this](bool shown) { status_notifier_shown(shown); };
        callbacks.log = [](const std::string& line) {
            engine::SystemLog::write(engine::Files::from_utf8(line), true);
        };
        status_notifier_ =
            create_status_notifier_item("tolvane", tray_title(), tray_pixmaps(icon_), callbacks);
        set_status_notifier_menu_direction(status_notifier_, ui_layout_direction() == wxLayout_RightToLeft);
        set_status_notifier_tooltip(status_notifier_, tray_title(), engine::Files::to_utf8(tooltip_text_));
    }
    if (!status_notifier_item_shown(status_notifier_))
        show_xembed_icon();
}

void TrayIcon::remove_icon() {
    wanted_ = false;
    if (IsIconInstalled())
        RemoveIcon();
    destroy_status_notifier_item(status_notifier_);
}

bool TrayIcon::has_host() const {
    return status_notifier_item_shown(status_notifier_) ||
           (IsIconInstalled() && wxTaskBarIcon::IsAvailable());
}

void TrayIcon::set_tooltip(const std::wstring& text) {
    if (text == tooltip_text_)
        return;
    tooltip_text_ = text;
    tooltip_ = wxString(TRAY_TOOLTIP_TITLE) + "\n" + wxString(text);
    set_status_notifier_tooltip(status_notifier_, tray_title(), engine::Files::to_utf8(text));
    if (IsIconInstalled())
        SetIcon(wxBitmapBundle::FromIconBundle(icon_), tooltip_);
}

void TrayIcon::refresh_menu() {
    refresh_status_notifier_menu(status_notifier_);
}

void TrayIcon::status_notifier_shown(bool shown) {
    if (!wanted_)
        return;
    // One icon only: a desktop with both kinds of tray (KDE on X11) would show it twice.
    if (shown && IsIconInstalled())
        RemoveIcon();
    else if (!shown)
        show_xembed_icon();
}

void TrayIcon::show_xembed_icon() {
    // A desktop without an XEmbed tray takes the icon without complaint and shows nothing;
    // has_host() asks the desktop instead.
    if (!display_is_x11())
        return;
    SetIcon(wxBitmapBundle::FromIconBundle(icon_), tooltip_);
}
