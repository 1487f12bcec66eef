// The editor's " Alarm Settings " page: name, description, a clock face of four digit images and
// an AM/PM image cut from the digit strip, arrow controls for hour and minute, "Switch", and the
// seven weekday boxes. Every change goes straight into the working copy (time_page.cpp decides).
// Where the locale keeps a 24-hour clock the face has four images, 00:00 to 23:59, and neither
// the AM/PM image nor "Switch"; the days start on the locale's first day, in its names.
//
// The face is redrawn only when the time it shows has changed, and the repeat timer runs only
// while a button is held on it, so an open page costs nothing while the user does not touch it.
#include "ui/editor_pages_wx.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "presentation/digit_strip.h"
#include "presentation/display_bitmap.h"
#include "presentation/display_bitmap_wx.h"
#include "ui/alarm_editor.h"
#include "ui/alarm_editor_fields.h"
#include "ui/alarm_editor_fields_wx.h"
#include "ui/time_page.h"
#include "ui/window_ids.h"

#include "accessible_wx.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include <algorithm>
#include <array>

namespace {

// The face's colours are the digit strip's own: its cell background and its ink.
const wxColour kFaceColour(0xF0, 0xF0, 0xF0);
const wxColour kFaceBorder(0xC8, 0xC8, 0xC8);
const wxColour kInkColour(0x26, 0x26, 0x26);

// Face geometry in pixels: the five cells side by side, the colon between hours and minutes.
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 100;
constexpr int kFacePadding = 10;
constexpr int kColonWidth = 24;
constexpr int kMarkerGap = 6;
constexpr int kFaceHeight = kCellHeight + 2 * kFacePadding;
constexpr std::array<int, TIME_ZONE_COUNT> kCellX = {
    kFacePadding,
    kFacePadding + kCellWidth,
    kFacePadding + 2 * kCellWidth + kColonWidth,
    kFacePadding + 3 * kCellWidth + kColonWidth,
    kFacePadding + 4 * kCellWidth + kColonWidth + kMarkerGap,
};
// As wide as its cells: the 24-hour face ends after the minutes.
int face_width(bool hour_24) {
    return kCellX[clock_face_zone_count(hour_24) - 1] + kCellWidth + kFacePadding;
}

class TimePageWindow;

// The clock face: paints the five images and the colon, and turns button presses on an image
// into steps of that part of the time. From the keyboard it is a spin button: Tab reaches it, the
// arrow and page keys step the time, and a screen reader names it with the time it shows.
class ClockFace : public wxWindow {
  public:
    ClockFace(wxWindow* parent, TimePageWindow* page, bool hour_24);
    ~ClockFace() override {
        if (HasCapture())
            ReleaseMouse();
    }
    void set_images(const std::array<wxBitmap, TIME_ZONE_COUNT>& images) {
        images_ = images;
        Refresh(false);
    }
    // Horizontal centre of the hour pair, the minute pair and the marker, for the controls below.
    static int hours_centre() { return kCellX[TIME_ZONE_HOUR_ONES]; }
    static int minutes_centre() { return kCellX[TIME_ZONE_MINUTE_ONES]; }
    static int marker_centre() { return kCellX[TIME_ZONE_MARKER] + kCellWidth / 2; }
    // Tab reaches the face; clicks on it leave the keyboard where it was (in the edits).
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
    // The time as a screen reader says it, set only when it changed.
    void set_spoken_time(const wxString& name) {
        if (name != spoken_time_) {
            spoken_time_ = name;
            set_accessible_name(this, name);
        }
    }

  private:
    void on_paint(wxPaintEvent&);
    void on_press(wxMouseEvent& event, int32_t step);
    void on_release(wxMouseEvent&);
    void on_motion(wxMouseEvent& event);
    void on_key(wxKeyEvent& event);
    int32_t zone_at(wxPoint point) const;

    TimePageWindow* page_;
    int32_t zone_count_; // the marker only on the 12-hour face
    wxString spoken_time_;
    std::array<wxBitmap, TIME_ZONE_COUNT> images_;
    int32_t tip_zone_ = TIME_ZONE_COUNT; // none shown yet
};

class TimePageWindow : public wxPanel {
  public:
    TimePageWindow(wxWindow* parent, AlarmEditor* editor);
    ~TimePageWindow() override;

    // draw_time_digits and blit_time_digits, skipped when the face already shows this time. The
    // time field follows, unless the time came from it while the user types.
    void redraw_face(bool typed = false);
    void press(int32_t zone, int32_t step);
    void release();
    bool holding() const { return page_.zone != TIME_ZONE_NONE; }
    void step_by_key(ClockFaceKey key);

  private:
    void build_controls();
    void on_repeat(wxTimerEvent&);
    const LocaleClock& locale() const {
        static const LocaleClock designed;
        return editor_->context != nullptr ? editor_->context->locale_clock : designed;
    }
    bool commit_typed_time(const wxString& typed);

    AlarmEditor* editor_;
    TimePage page_;
    std::array<DisplayBitmap*, TIME_ZONE_COUNT> digits_{};
    std::array<int32_t, TIME_ZONE_COUNT> shown_values_;
    ClockFace* face_ = nullptr;
    wxSpinButton* hour_arrow_ = nullptr;
    wxSpinButton* minute_arrow_ = nullptr;
    CheckedTextField* time_field_ = nullptr;
    // The last time the face showed for the field: a refused text goes back to it.
    int32_t shown_hour_ = 0, shown_minute_ = 0;
    wxStaticText* message_ = nullptr;
    wxTimer repeat_timer_;
};

ClockFace::ClockFace(wxWindow* parent, TimePageWindow* page, bool hour_24)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(face_width(hour_24), kFaceHeight),
               wxBORDER_NONE | wxWANTS_CHARS),
      page_(page), zone_count_(clock_face_zone_count(hour_24)) {
    // Clocks read left to right in every script: a right-to-left layout does not mirror the face.
    SetLayoutDirection(wxLayout_LeftToRight);
    SetMinSize(wxSize(face_width(hour_24), kFaceHeight));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ClockFace::on_paint, this);
    // The second press of a double click steps too. Some toolkits report it as a press and then
    // a double click, others as the double click alone: it counts once either way.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { on_press(e, 1); });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        if (!page_->holding())
            on_press(e, 1);
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { on_press(e, -1); });
    Bind(wxEVT_RIGHT_DCLICK, [this](wxMouseEvent& e) {
        if (!page_->holding())
            on_press(e, -1);
    });
    Bind(wxEVT_LEFT_UP, &ClockFace::on_release, this);
    Bind(wxEVT_RIGHT_UP, &ClockFace::on_release, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { page_->release(); });
    Bind(wxEVT_MOTION, &ClockFace::on_motion, this);
    Bind(wxEVT_KEY_DOWN, &ClockFace::on_key, this);
    // The focus frame comes and goes with the focus.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh(false);
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh(false);
        e.Skip();
    });
    SetToolTip(wxString(clock_face_tip(TIME_ZONE_NONE)));
    set_accessible_role(this, AccessibleRole::SpinButton);
    set_accessible_description(this, wxString(clock_face_key_help()));
}

void ClockFace::on_key(wxKeyEvent& event) {
    if (event.GetModifiers() != wxMOD_NONE) {
        event.Skip(); // Ctrl+Page Up/Down turn the tabs, Tab moves on
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        page_->step_by_key(ClockFaceKey::MinuteUp);
        return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        page_->step_by_key(ClockFaceKey::MinuteDown);
        return;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        page_->step_by_key(ClockFaceKey::HourUp);
        return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        page_->step_by_key(ClockFaceKey::HourDown);
        return;
    default:
        event.Skip();
    }
}

void ClockFace::on_motion(wxMouseEvent& event) {
    event.Skip();
    // Each part of the face says what a click on it does.
    const int32_t zone = zone_at(event.GetPosition());
    if (zone == tip_zone_)
        return;
    tip_zone_ = zone;
    SetToolTip(wxString(clock_face_tip(zone)));
}

int32_t ClockFace::zone_at(wxPoint point) const {
    if (point.y < kFacePadding || point.y >= kFacePadding + kCellHeight)
        return TIME_ZONE_NONE;
    for (int32_t zone = 0; zone < zone_count_; ++zone) {
        if (point.x >= kCellX[zone] && point.x < kCellX[zone] + kCellWidth)
            return zone;
    }
    return TIME_ZONE_NONE;
}

void ClockFace::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(kFaceBorder));
    dc.SetBrush(wxBrush(kFaceColour));
    dc.DrawRoundedRectangle(0, 0, GetClientSize().x, kFaceHeight, 8);
    for (int32_t zone = 0; zone < zone_count_; ++zone) {
        if (images_[zone].IsOk())
            dc.DrawBitmap(images_[zone], kCellX[zone], kFacePadding, false);
    }
    // The colon, in the digits' ink, centred between the hours and the minutes.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kInkColour));
    const int x = kCellX[TIME_ZONE_MINUTE_TENS] - kColonWidth / 2;
    const int dot = 10;
    dc.DrawRectangle(x - dot / 2, kFacePadding + 30, dot, dot);
    dc.DrawRectangle(x - dot / 2, kFacePadding + 62, dot, dot);
    // The keyboard's place: a ring in the theme's selection colour just inside the face's edge,
    // which stays as it is.
    if (HasFocus()) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(3, 3, GetClientSize().x - 6, kFaceHeight - 6, 6);
    }
}

void ClockFace::on_press(wxMouseEvent& event, int32_t step) {
    const int32_t zone = zone_at(event.GetPosition());
    if (zone == TIME_ZONE_NONE)
        return;
    // The release may come anywhere: the face keeps the pointer until then.
    if (!HasCapture())
        CaptureMouse();
    page_->press(zone, step);
}

void ClockFace::on_release(wxMouseEvent&) {
    if (HasCapture())
        ReleaseMouse();
    page_->release();
}

TimePageWindow::TimePageWindow(wxWindow* parent, AlarmEditor* editor)
    : wxPanel(parent, wxID_ANY), editor_(editor), repeat_timer_(this, TIME_REPEAT_TIMER_ID) {
    page_.alarm = editor->alarm;
    page_.hour_24 = locale().hour_24;
    shown_values_.fill(-1);
    const DigitStrip* strip = editor->context != nullptr ? editor->context->digit_strip : nullptr;
    for (DisplayBitmap*& bitmap : digits_) {
        bitmap = create_display_bitmap(strip != nullptr ? strip->glyph_width : kCellWidth,
                                       strip != nullptr ? strip->glyph_height : kCellHeight);
        // Plain face colour where the strip has no picture.
        if (bitmap != nullptr)
            std::fill_n(bitmap->pixels.get(), static_cast<size_t>(bitmap->width) * bitmap->height,
                        0x00F0F0F0u);
    }
    build_controls();
    Bind(wxEVT_TIMER, &TimePageWindow::on_repeat, this, TIME_REPEAT_TIMER_ID);
    // A release over the page itself (outside the face) ends a held step as well.
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        release();
        e.Skip();
    });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
        release();
        e.Skip();
    });
    redraw_face();
}

TimePageWindow::~TimePageWindow() {
    repeat_timer_.Stop();
    for (DisplayBitmap*& bitmap : digits_)
        free_display_bitmap(bitmap);
}

void TimePageWindow::build_controls() {
    Alarm* alarm = page_.alarm;

    // The name edit comes first, so focus given to the page lands in it.
    auto* name = new wxTextCtrl(this, wxID_ANY);
    name->SetMaxLength(ALARM_NAME_LIMIT);
    name->ChangeValue(alarm->name);
    name->SetHint(alarm_name_hint());
    name->Bind(wxEVT_TEXT, [this, name](wxCommandEvent&) {
        set_alarm_name(page_.alarm, name->GetValue().ToStdWstring());
    });
    auto* description = new wxTextCtrl(this, wxID_ANY);
    description->SetMaxLength(ALARM_DESCRIPTION_LIMIT);
    description->ChangeValue(alarm->desc);
    description->SetHint(alarm_description_hint());
    description->Bind(wxEVT_TEXT, [this, description](wxCommandEvent&) {
        set_alarm_description(page_.alarm, description->GetValue().ToStdWstring());
    });

    // Then the time as text, for the keyboard: it follows the face, and typing sets the face. It
    // shows the locale's form and is as wide as its widest time.
    wxString widest_time;
    for (const std::wstring& sample : time_of_day_samples(locale()))
        if (GetTextExtent(sample).x > GetTextExtent(widest_time).x)
            widest_time = sample;
    time_field_ = new CheckedTextField(
        this, false, [this](const wxString& typed) { return commit_typed_time(typed); },
        [this] { redraw_face(); }, widest_time);
    time_field_->SetToolTip(wxString(time_field_tip()));
    time_field_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        // The face follows once the text is a whole time: "1" on the way to "19:45" is not 01:00.
        const wxString text = wxString(time_field_->GetValue()).Trim(true).Trim(false);
        const auto time = text.length() >= 3 ? parse_typed_time(text.ToStdWstring(), locale()) : std::nullopt;
        if (time) {
            page_.alarm->h_start = time->hour;
            page_.alarm->m_start = time->minute;
            shown_hour_ = time->hour;
            shown_minute_ = time->minute;
            redraw_face(true);
        }
    });

    auto* texts = new wxFlexGridSizer(2, wxSize(8, 6));
    texts->AddGrowableCol(1);
    auto* name_label = new wxStaticText(this, wxID_ANY, _("Alarm Name:"));
    texts->Add(name_label, 0, wxALIGN_CENTER_VERTICAL);
    texts->Add(name, 1, wxEXPAND);
    auto* description_label = new wxStaticText(this, wxID_ANY, _("Description:"));
    texts->Add(description_label, 0, wxALIGN_CENTER_VERTICAL);
    texts->Add(description, 1, wxEXPAND);
    label_accessibly(name, name_label);
    label_accessibly(description, description_label);

    // The face and the controls under it keep their places in a right-to-left layout too: the
    // arrows stay under the digits they step.
    auto* clock_panel = new wxPanel(this, wxID_ANY);
    clock_panel->SetLayoutDirection(wxLayout_LeftToRight);
    face_ = new ClockFace(clock_panel, this, page_.hour_24);
    // The 24-hour hour goes round as its digits do; the 12-hour one stops at 1 and 12.
    const HourArrowRange hours = hour_arrow_range(page_.hour_24);
    hour_arrow_ = new wxSpinButton(clock_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_HORIZONTAL | wxSP_ARROW_KEYS | (page_.hour_24 ? wxSP_WRAP : 0));
    hour_arrow_->SetRange(hours.min, hours.max);
    minute_arrow_ = new wxSpinButton(clock_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_HORIZONTAL | wxSP_ARROW_KEYS);
    minute_arrow_->SetRange(MINUTE_ARROW_MIN, MINUTE_ARROW_MAX);
    hour_arrow_->SetToolTip(_("Hour"));
    minute_arrow_->SetToolTip(_("Minute"));
    set_accessible_name(hour_arrow_, _("Hour"));
    set_accessible_name(minute_arrow_, _("Minute"));
    hour_arrow_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
        hour_arrow_moved(page_.alarm, e.GetPosition(), page_.hour_24);
        redraw_face();
    });
    minute_arrow_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
        minute_arrow_moved(page_.alarm, e.GetPosition());
        redraw_face();
    });
    // "Switch" flips AM and PM: the 24-hour face has neither.
    wxButton* flip = nullptr;
    if (!page_.hour_24) {
        // TRANSLATORS: the button that switches the time between AM and PM.
        flip = new wxButton(clock_panel, wxID_ANY, _("Switch"));
        flip->SetToolTip(_("Switch between AM and PM"));
        flip->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            flip_am_pm(page_.alarm);
            redraw_face();
        });
    }

    // The controls under the face sit centred under the hour pair, the minute pair and the marker.
    const wxSize arrow = hour_arrow_->GetBestSize();
    auto* under = new wxBoxSizer(wxHORIZONTAL);
    const int hours_left = ClockFace::hours_centre() - arrow.x / 2;
    const int minutes_left = ClockFace::minutes_centre() - arrow.x / 2;
    under->AddSpacer(std::max(0, hours_left));
    under->Add(hour_arrow_, 0, wxALIGN_CENTER_VERTICAL);
    under->AddSpacer(std::max(4, minutes_left - hours_left - arrow.x));
    under->Add(minute_arrow_, 0, wxALIGN_CENTER_VERTICAL);
    if (flip != nullptr) {
        const int flip_left = ClockFace::marker_centre() - flip->GetBestSize().x / 2;
        under->AddSpacer(std::max(4, flip_left - minutes_left - arrow.x));
        under->Add(flip, 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* face_and_arrows = new wxBoxSizer(wxVERTICAL);
    face_and_arrows->Add(face_, 0);
    face_and_arrows->Add(under, 0, wxTOP, 8);
    clock_panel->SetSizer(face_and_arrows);

    auto* typed = new wxBoxSizer(wxHORIZONTAL);
    auto* time_label = new wxStaticText(this, wxID_ANY, _("Time:"));
    typed->Add(time_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    typed->Add(time_field_, 0, wxALIGN_CENTER_VERTICAL);
    label_accessibly(time_field_, time_label);

    auto* clock = new wxBoxSizer(wxVERTICAL);
    clock->Add(clock_panel, 0);
    clock->Add(typed, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 8);

    auto* days = new wxStaticBoxSizer(wxVERTICAL, this, _("Days"));
    // The box's title would otherwise be read as the label of the check box after it.
    untie_label(days->GetStaticBox());
    std::array<wxCheckBox*, 7> weekdays{};
    // From the locale's first day of the week, in its names; each box keeps its own day's bit.
    for (int32_t position = 0; position < 7; ++position) {
        const int32_t day_of_week = weekday_at_week_position(locale(), position);
        const int32_t i = (day_of_week + 6) % 7; // the page's index: 0 Monday .. 6 Sunday
        auto* box =
            new wxCheckBox(days->GetStaticBox(), wxID_ANY, wxString(weekday_name(locale(), day_of_week)));
        box->SetValue(weekday_checked(alarm, i));
        box->Enable(weekdays_apply(alarm));
        box->Bind(wxEVT_CHECKBOX,
                  [this, i](wxCommandEvent& e) { set_weekday(page_.alarm, i, e.IsChecked()); });
        days->Add(box, 0, wxALL, 2);
        weekdays[static_cast<size_t>(position)] = box;
    }
    auto* once = new wxCheckBox(days->GetStaticBox(), wxID_ANY, _("Once"));
    once->SetToolTip(_("Ring the next time this hour and minute come round, then switch the alarm off"));
    once->SetValue(alarm->once);
    once->Bind(wxEVT_CHECKBOX, [this, weekdays](wxCommandEvent& e) {
        set_once(page_.alarm, e.IsChecked());
        for (wxCheckBox* box : weekdays)
            box->Enable(weekdays_apply(page_.alarm));
    });
    days->Add(once, 0, wxALL, 2);

    // The clock sits centred in the room the weekdays leave; both centred in height.
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->AddStretchSpacer(1);
    lower->Add(clock, 0, wxALIGN_CENTER_VERTICAL);
    lower->AddStretchSpacer(1);
    lower->Add(days, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 16);

    auto* ring = new wxCheckBox(this, wxID_ANY, wxString(ring_until_answered_caption()));
    ring->SetValue(ring_until_answered_checked(alarm));
    ring->Bind(wxEVT_CHECKBOX,
               [this](wxCommandEvent& e) { set_ring_until_answered(page_.alarm, e.IsChecked()); });

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(texts, 0, wxEXPAND | wxALL, 10);
    page->Add(lower, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->Add(ring, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    message_ = create_page_message_line(this);
    page->Add(message_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(page);
}

bool TimePageWindow::commit_typed_time(const wxString& typed) {
    const auto time = parse_typed_time(typed.ToStdWstring(), locale());
    if (!time) {
        show_page_message(message_, wxString(refused_time_message(typed.ToStdWstring())));
        page_.alarm->h_start = shown_hour_;
        page_.alarm->m_start = shown_minute_;
        redraw_face(); // the field shows that time again
        return false;
    }
    page_.alarm->h_start = time->hour;
    page_.alarm->m_start = time->minute;
    show_page_message(message_, wxEmptyString);
    redraw_face();
    return true;
}

void TimePageWindow::redraw_face(bool typed) {
    const Alarm* alarm = page_.alarm;
    hour_arrow_->SetValue(hour_arrow_position(alarm, page_.hour_24));
    minute_arrow_->SetValue(minute_arrow_position(alarm));
    if (!typed) {
        time_field_->show(wxString(time_of_day_text(locale(), alarm->h_start, alarm->m_start)));
        shown_hour_ = alarm->h_start;
        shown_minute_ = alarm->m_start;
    }
    face_->set_spoken_time(wxString(clock_face_spoken_name(alarm, locale())));
    const std::array<int32_t, TIME_ZONE_COUNT> values =
        clock_face_values(alarm->h_start, alarm->m_start, page_.hour_24);
    if (values == shown_values_)
        return;
    const DigitStrip* strip = editor_->context != nullptr ? editor_->context->digit_strip : nullptr;
    std::array<wxBitmap, TIME_ZONE_COUNT> images;
    for (int32_t zone = 0; zone < TIME_ZONE_COUNT; ++zone) {
        if (digits_[zone] == nullptr)
            continue;
        draw_glyph(strip, digits_[zone], values[zone]);
        images[zone] = opaque_wx_bitmap(digits_[zone]);
    }
    shown_values_ = values;
    face_->set_images(images);
}

void TimePageWindow::press(int32_t zone, int32_t step) {
    const uint32_t now = editor_->context->platform.milliseconds();
    if (press_time_zone(&page_, zone, step, now))
        redraw_face();
    if (!repeat_timer_.IsRunning())
        repeat_timer_.Start(static_cast<int>(TIME_REPEAT_MS));
}

void TimePageWindow::step_by_key(ClockFaceKey key) {
    if (step_time_by_key(page_.alarm, key, page_.hour_24))
        redraw_face();
}

void TimePageWindow::release() {
    release_time_zone(&page_);
    repeat_timer_.Stop();
}

void TimePageWindow::on_repeat(wxTimerEvent&) {
    if (repeat_time_step(&page_, editor_->context->platform.milliseconds()))
        redraw_face();
}

} // namespace

wxWindow* create_time_page(wxWindow* parent, AlarmEditor* editor) {
    if (editor == nullptr || editor->alarm == nullptr)
        return nullptr;
    return new TimePageWindow(parent, editor);
}

void refresh_time_page(wxWindow* page) {
    if (auto* time_page = dynamic_cast<TimePageWindow*>(page))
        time_page->redraw_face();
}
