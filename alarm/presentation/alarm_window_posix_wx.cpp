// The window behind the alarm window's surface. It is a borderless frame with an RGBA visual
// (the compositor blends it with the desktop), painted with cairo.
//
// A frame touches no pixel of ours. The bitmap's words are cairo's ARGB32 as they are, so a
// new bitmap is wrapped and copied once into a surface of the window system's own, which every
// repaint then draws from; that copy also keeps the window drawable when the bitmap cache later
// frees the bitmap (a kept window may outlive it). Each frame's constant alpha becomes the
// window's opacity, which the compositor applies, and is only set when it changes; where the
// toolkit cannot set opacity, repaints apply it with cairo_paint_with_alpha instead.
//
// Pixels the image leaves fully transparent do not take the mouse: the input shape follows the
// shown image, and an empty window takes no input at all, so the desktop under it stays usable.
#include "presentation/alarm_window_wx.h"

#include "context/app_context.h"
#include "presentation/alarm_window.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/graphics.h>

#include <cairo.h>
#include <gtk/gtk.h>

namespace {

class AlarmFrame : public wxFrame {
  public:
    AlarmFrame() {
        // Must precede Create: it is what gives the window an RGBA visual.
        SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    }
    ~AlarmFrame() override { drop_image(); }

    bool create(const wxString& name, ScreenSize screen) {
        if (!Create(nullptr, wxID_ANY, name, wxPoint(0, 0), wxSize(screen.width, screen.height),
                    wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP))
            return false;
        // The window manager is left out: a window it manages is only mapped once it has
        // reparented and placed it, tens of milliseconds after the alarm's minute, whereas this
        // one is mapped, above all others, the moment the program asks. It takes no keyboard
        // input, so it needs no focus; and with nothing to decorate, it carries no icon.
        // Where the window system has no such thing (a native Wayland session) it is at least
        // never given the keyboard focus.
        gtk_window_set_accept_focus(GTK_WINDOW(GetHandle()), FALSE);
        gtk_widget_realize(GetHandle());
        gdk_window_set_override_redirect(gtk_widget_get_window(GetHandle()), TRUE);
        Bind(wxEVT_PAINT, &AlarmFrame::on_paint, this);
        Bind(wxEVT_LEFT_DOWN, &AlarmFrame::on_mouse_down, this);
        Bind(wxEVT_RIGHT_DOWN, &AlarmFrame::on_mouse_down, this);
        // The window lives as long as the program; a close request from the window manager
        // must not destroy it under the record.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto())
                event.Veto();
        });
        set_input_shape(nullptr);
        // A modal dialog grabs the input of every window in its window group. The alarm must
        // still take the click that ends it while a message box or the editor is open, so the
        // window has a group of its own.
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, GTK_WINDOW(GetHandle()));
        g_object_unref(group);
        return true;
    }

    void set_record(AlarmWindow* record) { record_ = record; }

    // Mapping the window can bring back a whole-window input region, so a picture presented
    // before the window showed gets its shape again once it is on screen.
    void reapply_input_shape() { set_input_shape(image_); }

    void show_nothing() {
        drop_image();
        set_input_shape(nullptr);
        Refresh();
    }

    void show(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) {
        const bool new_bitmap = bitmap != shown_ || bitmap->pixels.get() != shown_pixels_ ||
                                bitmap->width != shown_size_.x || bitmap->height != shown_size_.y;
        if (alpha != alpha_) {
            alpha_ = alpha;
            opacity_works_ = SetTransparent(alpha);
            if (!opacity_works_)
                Refresh();
        }
        if (new_bitmap) {
            take_image(bitmap);
            SetSize(x, y, bitmap->width, bitmap->height);
            Refresh();
        } else if (GetPosition() != wxPoint(x, y)) {
            Move(x, y);
        }
    }

  private:
    void on_paint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxGraphicsContext* graphics = dc.GetGraphicsContext();
        auto* cr = graphics != nullptr ? static_cast<cairo_t*>(graphics->GetNativeContext()) : nullptr;
        if (cr == nullptr)
            return;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        if (image_ != nullptr) {
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_surface(cr, image_, 0, 0);
            cairo_paint_with_alpha(cr, opacity_works_ ? 1.0 : alpha_ / 255.0);
        }
        cairo_restore(cr);
    }

    void on_mouse_down(wxMouseEvent& event) {
        if (record_ != nullptr)
            record_->clicked = true;
        event.Skip();
    }

    // Copies the bitmap's words, unconverted, into a surface of the window system's.
    void take_image(const DisplayBitmap* bitmap) {
        drop_image();
        shown_ = bitmap;
        shown_pixels_ = bitmap->pixels.get();
        shown_size_ = wxSize(bitmap->width, bitmap->height);
        cairo_surface_t* wrapped = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(bitmap->pixels.get()), CAIRO_FORMAT_ARGB32, bitmap->width,
            bitmap->height, bitmap->width * 4);
        GdkWindow* gdk_window = gtk_widget_get_window(GetHandle());
        image_ = gdk_window != nullptr
                     ? gdk_window_create_similar_surface(gdk_window, CAIRO_CONTENT_COLOR_ALPHA, bitmap->width,
                                                         bitmap->height)
                     : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width, bitmap->height);
        cairo_t* cr = cairo_create(image_);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, wrapped, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(wrapped);
        set_input_shape(image_);
    }

    void drop_image() {
        if (image_ != nullptr)
            cairo_surface_destroy(image_);
        image_ = nullptr;
        shown_ = nullptr;
        shown_pixels_ = nullptr;
        shown_size_ = wxSize();
    }

    // Mouse presses reach the window only where the image is more than half opaque; nowhere
    // when it shows nothing.
    void set_input_shape(cairo_surface_t* image) {
        cairo_region_t* region =
            image != nullptr ? gdk_cairo_region_create_from_surface(image) : cairo_region_create();
        gtk_widget_input_shape_combine_region(GetHandle(), region);
        cairo_region_destroy(region);
    }

    AlarmWindow* record_ = nullptr;
    cairo_surface_t* image_ = nullptr;
    const DisplayBitmap* shown_ = nullptr;
    const uint32_t* shown_pixels_ = nullptr;
    wxSize shown_size_;
    int alpha_ = -1;
    bool opacity_works_ = true;
};

class FrameSurface : public AlarmWindowSurface {
  public:
    explicit FrameSurface(AlarmFrame* frame) : frame_(frame) {}
    ~FrameSurface() override {
        frame_->set_record(nullptr);
        frame_->Destroy();
    }

    void show_on_top() override {
        frame_->Show();
        frame_->Raise(); // above the windows the window manager raised meanwhile
        frame_->reapply_input_shape();
    }
    void hide() override { frame_->Hide(); }
    void clear() override { frame_->show_nothing(); }
    void flush() override {
        frame_->Update();
        gdk_display_flush(gdk_display_get_default());
    }
    void present(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) override {
        frame_->show(bitmap, x, y, alpha);
    }
    void set_title(const std::wstring& title) override {
        if (frame_->GetTitle() != title)
            frame_->SetTitle(title);
    }

  private:
    AlarmFrame* frame_;
};

} // namespace

AlarmWindow* create_alarm_window(AppContext* context, const wxString& name) {
    if (context == nullptr)
        return nullptr;
    const ScreenSize screen = context->platform.screen_size ? context->platform.screen_size() : ScreenSize{};
    auto* frame = new AlarmFrame;
    if (!frame->create(name, ScreenSize{std::max(screen.width, 1), std::max(screen.height, 1)})) {
        delete frame;
        return nullptr;
    }
    AlarmWindow* window = create_alarm_window_record(context, new FrameSurface(frame));
    frame->set_record(window);
    return window;
}

void destroy_alarm_window(AlarmWindow*& window) {
    destroy_alarm_window_record(window);
}
