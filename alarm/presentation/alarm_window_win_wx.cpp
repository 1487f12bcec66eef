// The window behind the alarm window's surface on Windows: a borderless, topmost layered
// window that never takes the focus and stays out of the taskbar, updated with
// UpdateLayeredWindow.
//
// A bitmap's words (byte 0 blue .. byte 3 alpha, premultiplied) are exactly the 32-bit DIB that
// per-pixel alpha blending takes, so a new bitmap is copied once, unconverted, into a DIB
// section the window keeps; that copy also keeps the window drawable when the bitmap cache later
// frees the bitmap. Each frame's constant alpha is the blend's source constant alpha, and a
// frame that only moves or fades hands the same DIB again. The system hit-tests a layered
// window by its pixels: where the picture is fully transparent, clicks reach the window beneath.
#include "presentation/alarm_window_wx.h"

#include "context/app_context.h"
#include "presentation/alarm_window.h"

#include <wx/frame.h>

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace {

// A top-down 32-bit DIB section selected into a memory device context of its own.
class LayerBitmap {
  public:
    LayerBitmap() = default;
    ~LayerBitmap() { release(); }
    LayerBitmap(const LayerBitmap&) = delete;
    LayerBitmap& operator=(const LayerBitmap&) = delete;

    bool assign(const uint32_t* words, int32_t width, int32_t height) {
        release();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // rows from the top, as the bitmap has them
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc_ = CreateCompatibleDC(nullptr);
        section_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc_ == nullptr || section_ == nullptr || bits == nullptr) {
            release();
            return false;
        }
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        if (words != nullptr)
            std::memcpy(bits, words, bytes);
        else
            std::memset(bits, 0, bytes);
        previous_ = SelectObject(dc_, section_);
        size_ = SIZE{width, height};
        return true;
    }

    HDC dc() const { return dc_; }
    SIZE size() const { return size_; }

  private:
    void release() {
        if (dc_ != nullptr && previous_ != nullptr)
            SelectObject(dc_, previous_);
        if (section_ != nullptr)
            DeleteObject(section_);
        if (dc_ != nullptr)
            DeleteDC(dc_);
        dc_ = nullptr;
        section_ = nullptr;
        previous_ = nullptr;
        size_ = SIZE{0, 0};
    }

    HDC dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    SIZE size_{0, 0};
};

class AlarmFrame : public wxFrame {
  public:
    bool create(const wxString& name) {
        if (!Create(nullptr, wxID_ANY, name, wxPoint(0, 0), wxSize(1, 1),
                    wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW))
            return false;
        const HWND window = GetHWND();
        SetWindowLongPtrW(window, GWL_EXSTYLE,
                          GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_NOACTIVATE |
                              WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        Bind(wxEVT_LEFT_DOWN, &AlarmFrame::on_mouse_down, this);
        Bind(wxEVT_RIGHT_DOWN, &AlarmFrame::on_mouse_down, this);
        // The window lives as long as the program; a close request must not destroy it under
        // the record.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto())
                event.Veto();
        });
        return show_nothing();
    }

    void set_record(AlarmWindow* record) { record_ = record; }

    // One fully transparent pixel: nothing shows and every click passes through.
    bool show_nothing() {
        shown_ = nullptr;
        shown_pixels_ = nullptr;
        if (!layer_.assign(nullptr, 1, 1))
            return false;
        return update_layer(position_, 0);
    }

    void show(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) {
        const bool new_bitmap = bitmap != shown_ || bitmap->pixels.get() != shown_pixels_ ||
                                bitmap->width != layer_.size().cx || bitmap->height != layer_.size().cy;
        if (new_bitmap) {
            if (!layer_.assign(bitmap->pixels.get(), bitmap->width, bitmap->height)) {
                show_nothing();
                return;
            }
            shown_ = bitmap;
            shown_pixels_ = bitmap->pixels.get();
        }
        update_layer(POINT{x, y}, alpha);
    }

    void show_without_focus() {
        ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
        // Above the windows that came to the top meanwhile, without taking the focus.
        SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

  private:
    bool update_layer(POINT position, uint8_t alpha) {
        position_ = position;
        SIZE size = layer_.size();
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        return UpdateLayeredWindow(GetHWND(), nullptr, &position_, &size, layer_.dc(), &origin, 0, &blend,
                                   ULW_ALPHA) != FALSE;
    }

    void on_mouse_down(wxMouseEvent& event) {
        if (record_ != nullptr)
            record_->clicked = true;
        event.Skip();
    }

    // The system never activates a window that asks not to be; clicks still arrive.
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wparam, WXLPARAM lparam) override {
        if (message == WM_MOUSEACTIVATE)
            return MA_NOACTIVATE;
        return wxFrame::MSWWindowProc(message, wparam, lparam);
    }

    AlarmWindow* record_ = nullptr;
    LayerBitmap layer_;
    const DisplayBitmap* shown_ = nullptr;
    const uint32_t* shown_pixels_ = nullptr;
    POINT position_{0, 0};
};

class FrameSurface : public AlarmWindowSurface {
  public:
    explicit FrameSurface(AlarmFrame* frame) : frame_(frame) {}
    ~FrameSurface() override {
        frame_->set_record(nullptr);
        frame_->Destroy();
    }

    void show_on_top() override { frame_->show_without_focus(); }
    void hide() override { frame_->Hide(); }
    void clear() override { frame_->show_nothing(); }
    void flush() override { GdiFlush(); }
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
    auto* frame = new AlarmFrame;
    if (!frame->create(name)) {
        frame->Destroy();
        return nullptr;
    }
    AlarmWindow* window = create_alarm_window_record(context, new FrameSurface(frame));
    frame->set_record(window);
    return window;
}

void destroy_alarm_window(AlarmWindow*& window) {
    destroy_alarm_window_record(window);
}
