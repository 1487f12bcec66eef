// The editor's " Visual Settings " page: the image and mask previews, "&Select Image...", the
// blend-mask choice and the three time arrows. visual_page.cpp decides; this file applies.
//
// The previews are plain windows that paint a bitmap converted once per change of the page's
// preview bitmaps (their serial number), so an open page costs nothing while nothing changes.
#include "ui/editor_pages_wx.h"

#include "ui/control_sizing_wx.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "model/builtin_media.h"
#include "presentation/display_bitmap.h"
#include "presentation/display_bitmap_wx.h"
#include "ui/alarm_editor.h"
#include "ui/alarm_editor_fields.h"
#include "ui/alarm_editor_fields_wx.h"
#include "ui/message_boxes_wx.h"
#include "ui/visual_page.h"

#include "accessible_wx.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <array>

namespace {

constexpr std::array<VisualTime, 3> kTimes = {VisualTime::FadeIn, VisualTime::Display, VisualTime::FadeOut};
// Translated where they are shown.
const std::array<const char*, 3> kTimeLabels = {wxTRANSLATE("Fade In Time:"), wxTRANSLATE("Display Time:"),
                                                wxTRANSLATE("Fade Out Time:")};
// The same without the colon, for the page's messages.
const std::array<const char*, 3> kTimeNames = {wxTRANSLATE("Fade In Time"), wxTRANSLATE("Display Time"),
                                               wxTRANSLATE("Fade Out Time")};

// The previews' client sizes: 182 x 101 and 112 x 100 dialog units of the classic 8-point
// dialog font (1.5 x 1.625 pixels per unit), scaled for the screen's resolution.
const wxSize kImagePreviewSize(273, 164);
const wxSize kMaskPreviewSize(168, 162);

const char* const kExplanation = wxTRANSLATE(
    "Visual alarms allow you to display an image when an alarm activates.  Personalizing your alarm may help "
    "remind you why it's important, and will hopefully inspire you accordingly.  Most popular image formats "
    "are supported.");

// Shows one preview bitmap in its top-left corner, inside a sunken frame.
class PreviewView : public wxWindow {
  public:
    PreviewView(wxWindow* parent, int id, wxSize client_size)
        : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN), client_size_(client_size) {
        // The toolkit knows the frame's width only once the window is realised: size it by hand.
        const wxSize frame = GetWindowBorderSize();
        SetMinSize(client_size + frame);
        SetSize(client_size + frame);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (bitmap_.IsOk())
                dc.DrawBitmap(bitmap_, 0, 0, false);
        });
    }
    // A picture, not a control: the keyboard passes it by.
    bool AcceptsFocus() const override { return false; }
    // The size the preview bitmap is made for.
    wxSize client_size() const { return client_size_; }
    void show(const DisplayBitmap* bitmap) {
        bitmap_ = opaque_wx_bitmap(bitmap);
        Refresh(false);
    }

  private:
    wxSize client_size_;
    wxBitmap bitmap_;
};

class VisualPageWindow : public wxPanel {
  public:
    VisualPageWindow(wxWindow* parent, AlarmEditor* editor);
    ~VisualPageWindow() override { destroy_visual_page_record(page_); }
    bool ok() const { return page_ != nullptr; }
    void refresh();

  private:
    void build_controls();
    void apply(const VisualPageState& state);
    void set_options_enabled(bool enabled);
    void show_times();
    void show_previews();
    void warn(const UserMessage& message) { show_warning(this, message.text, message.caption); }
    void on_select_image(wxCommandEvent&);
    void on_builtin_image(wxCommandEvent&);
    void take_image_choice(const ImageChoice& choice);
    void on_mask_chosen(wxCommandEvent&);
    void on_time_arrow(size_t index, wxSpinEvent& event);
    void on_time_typed(size_t index);
    bool commit_time(size_t index, const wxString& typed);
    bool commit_image_path(const wxString& typed);
    void show_image_field();
    wxString image_path_to_load(const wxString& typed) const;

    AlarmEditor* editor_;
    VisualPage* page_ = nullptr;
    uint32_t shown_serial_ = 0;
    PreviewView* image_view_ = nullptr;
    PreviewView* mask_view_ = nullptr;
    CheckedTextField* image_field_ = nullptr; // "Built-in picture" or the file; a path can be typed
    wxStaticText* message_ = nullptr;
    wxChoice* mask_choice_ = nullptr;
    wxStaticBox* options_box_ = nullptr;
    std::array<CheckedTextField*, 3> time_edits_{};
    std::array<int32_t, 3> shown_times_{}; // what the edits showed before the user typed
    std::array<wxSpinButton*, 3> time_arrows_{};
};

VisualPageWindow::VisualPageWindow(wxWindow* parent, AlarmEditor* editor)
    : wxPanel(parent, wxID_ANY), editor_(editor) {
    build_controls();
    const wxSize image = image_view_->client_size();
    const wxSize mask = mask_view_->client_size();
    page_ = create_visual_page_record(editor, image.x, image.y, mask.x, mask.y);
    if (page_ == nullptr)
        return;
    set_options_enabled(false);
    show_previews();
}

void VisualPageWindow::build_controls() {
    auto* explanation = new wxStaticText(this, wxID_ANY, wxGetTranslation(kExplanation));

    // The explanation above would otherwise be read as the picture field's label.
    untie_label(explanation);
    image_view_ = new PreviewView(this, wxID_ANY, FromDIP(kImagePreviewSize));
    set_accessible_name(image_view_, _("Picture preview"));
    set_accessible_role(image_view_, AccessibleRole::Picture);
    image_field_ = new CheckedTextField(
        this, true, [this](const wxString& typed) { return commit_image_path(typed); },
        [this] { show_image_field(); }, wxEmptyString);
    image_field_->SetToolTip(_("The picture's file: type or paste a path and press Enter, or choose one"));
    set_accessible_name(image_field_, _("Picture file"));
    auto* select = new wxButton(this, wxID_ANY, _("&Select Image..."));
    select->Bind(wxEVT_BUTTON, &VisualPageWindow::on_select_image, this);
    // After "Select Image..." in the tab order, though it stands left of it.
    auto* builtin = new wxButton(this, wxID_ANY, _("B&uilt-in"));
    builtin->SetToolTip(_("Use the built-in picture"));
    builtin->Bind(wxEVT_BUTTON, &VisualPageWindow::on_builtin_image, this);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(builtin, 0, wxRIGHT, FromDIP(6));
    buttons->Add(select, 0);
    auto* image_column = new wxBoxSizer(wxVERTICAL);
    image_column->Add(image_view_, 0);
    image_column->Add(image_field_, 0, wxEXPAND | wxTOP, FromDIP(4));
    image_column->Add(buttons, 0, wxALIGN_RIGHT | wxTOP, FromDIP(4));

    mask_view_ = new PreviewView(this, wxID_ANY, FromDIP(kMaskPreviewSize));
    set_accessible_name(mask_view_, _("Picture with its blend mask"));
    set_accessible_role(mask_view_, AccessibleRole::Picture);
    mask_choice_ = new wxChoice(this, wxID_ANY);
    set_accessible_name(mask_choice_, _("Blend mask"));
    mask_choice_->Bind(wxEVT_CHOICE, &VisualPageWindow::on_mask_chosen, this);
    // As wide as its longest entry from the start: the list is filled only once an image loads.
    for (const std::wstring& choice : mask_choices(editor_->context->masks))
        mask_choice_->Append(wxString(choice));
    mask_choice_->SetMinSize(wxSize(mask_choice_->GetBestSize().x, -1));
    mask_choice_->Clear();
    auto* mask_column = new wxBoxSizer(wxVERTICAL);
    mask_column->Add(mask_view_, 0);
    mask_column->Add(mask_choice_, 0, wxEXPAND | wxTOP, FromDIP(6));

    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, " " + _("Image Options:"));
    options_box_ = options->GetStaticBox();
    auto* times = new wxFlexGridSizer(4, wxSize(FromDIP(6), FromDIP(8)));
    times->AddGrowableCol(0);
    for (size_t i = 0; i < kTimes.size(); ++i) {
        const TimeRange range = visual_time_range(kTimes[i]);
        // Typed values are taken when the user leaves the field or presses OK; valid ones at once.
        time_edits_[i] = new CheckedTextField(
            options_box_, false, [this, i](const wxString& typed) { return commit_time(i, typed); },
            [this] { show_times(); }, "000", wxTE_RIGHT);
        time_edits_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent& event) {
            event.Skip();
            on_time_typed(i);
        });
        time_arrows_[i] = new wxSpinButton(options_box_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxSP_HORIZONTAL | wxSP_ARROW_KEYS);
        time_arrows_[i]->SetRange(range.min, range.max);
        time_arrows_[i]->Bind(wxEVT_SPIN, [this, i](wxSpinEvent& event) { on_time_arrow(i, event); });
        const wxString range_text(seconds_range_text(range.min, range.max));
        // TRANSLATORS: a field's tooltip: the least and the most seconds it takes; "s" is the unit.
        time_edits_[i]->SetToolTip(wxString::Format(_("Seconds, %d-%d s"), range.min, range.max));
        auto* label = new wxStaticText(options_box_, wxID_ANY, wxGetTranslation(kTimeLabels[i]));
        times->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        times->Add(time_edits_[i], 0, wxALIGN_CENTER_VERTICAL);
        times->Add(time_arrows_[i], 0, wxALIGN_CENTER_VERTICAL);
        times->Add(new wxStaticText(options_box_, wxID_ANY, range_text), 0, wxALIGN_CENTER_VERTICAL);
        label_accessibly(time_edits_[i], label);
        label_accessibly(time_arrows_[i], label);
    }
    options->Add(times, 0, wxEXPAND | wxALL, FromDIP(8));

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(image_column, 0, wxALIGN_TOP);
    lower->Add(mask_column, 0, wxALIGN_TOP | wxLEFT, FromDIP(12));
    lower->Add(options, 1, wxALIGN_TOP | wxLEFT, FromDIP(12));

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(explanation, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
    page->Add(lower, 1, wxEXPAND | wxALL, FromDIP(10));
    message_ = create_page_message_line(this);
    page->Add(message_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizer(page);
    // The explanation wraps to the width the previews and options take.
    wrap_text_to_width(explanation, lower->CalcMin().x);
    page->Layout();
}

void VisualPageWindow::refresh() {
    apply(refresh_visual_page_state(page_));
}

void VisualPageWindow::show_image_field() {
    image_field_->show(wxString(visual_image_label(page_)));
}

void VisualPageWindow::apply(const VisualPageState& state) {
    show_image_field();
    set_options_enabled(state.options_enabled);
    if (state.options_enabled) {
        mask_choice_->SetSelection(state.mask_choice);
        show_times();
    }
    show_previews();
    if (state.warning) {
        if (IsShownOnScreen())
            Update(); // the plain previews first, then the warning over them
        warn(*state.warning);
    }
}

void VisualPageWindow::set_options_enabled(bool enabled) {
    // Emptied when disabled and refilled when enabled, so a missing image shows no mask name.
    if (!enabled) {
        mask_choice_->Clear();
    } else {
        const std::vector<std::wstring> choices = mask_choices(editor_->context->masks);
        if (mask_choice_->GetCount() != choices.size()) {
            mask_choice_->Clear();
            for (const std::wstring& choice : choices)
                mask_choice_->Append(wxString(choice));
            // A filled list may want more height than the empty one had.
            Layout();
        }
    }
    mask_choice_->Enable(enabled);
    options_box_->Enable(enabled); // its labels, edits and arrows with it
}

void VisualPageWindow::show_times() {
    for (size_t i = 0; i < kTimes.size(); ++i) {
        const int32_t value = visual_time_value(page_, kTimes[i]);
        time_edits_[i]->show(wxString::Format("%d", value));
        shown_times_[i] = value;
        time_arrows_[i]->SetValue(value);
    }
}

void VisualPageWindow::show_previews() {
    if (page_->preview_serial == shown_serial_)
        return;
    shown_serial_ = page_->preview_serial;
    image_view_->show(page_->image_preview);
    mask_view_->show(page_->mask_preview);
}

void VisualPageWindow::on_select_image(wxCommandEvent& event) {
    wxString path;
    const bool chosen =
        choose_file(this, wxEmptyString, _("Select an Image..."), path, image_chooser_wildcard());
    // The keyboard goes on from the button, not from wherever the chooser left the focus.
    if (auto* button = dynamic_cast<wxWindow*>(event.GetEventObject()))
        button->SetFocus();
    if (chosen)
        take_image_choice(choose_visual_image(page_, path.ToStdWstring()));
}

void VisualPageWindow::on_builtin_image(wxCommandEvent&) {
    take_image_choice(choose_builtin_picture(page_));
}

void VisualPageWindow::take_image_choice(const ImageChoice& choice) {
    if (choice.accepted) {
        show_page_message(message_, wxEmptyString);
        apply(choice.state);
    } else if (choice.warning)
        warn(*choice.warning);
}

void VisualPageWindow::on_mask_chosen(wxCommandEvent&) {
    const int selection = mask_choice_->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    choose_visual_mask(page_, selection);
    show_previews();
}

void VisualPageWindow::on_time_arrow(size_t index, wxSpinEvent& event) {
    if (set_visual_time(page_, kTimes[index], event.GetPosition())) {
        time_edits_[index]->show(wxString::Format("%d", event.GetPosition()));
        shown_times_[index] = event.GetPosition();
    } else {
        time_arrows_[index]->SetValue(visual_time_value(page_, kTimes[index]));
    }
}

void VisualPageWindow::on_time_typed(size_t index) {
    // A valid number counts as soon as it is typed, and the arrows follow it.
    const TimeRange range = visual_time_range(kTimes[index]);
    const int32_t current = visual_time_value(page_, kTimes[index]);
    const TypedNumber typed =
        check_typed_seconds(time_edits_[index]->GetValue().ToStdWstring(), range.min, range.max, current);
    if (typed.verdict == TypedNumberVerdict::Accepted && set_visual_time(page_, kTimes[index], typed.value))
        time_arrows_[index]->SetValue(typed.value);
}

bool VisualPageWindow::commit_time(size_t index, const wxString& text) {
    const TimeRange range = visual_time_range(kTimes[index]);
    const TypedNumber typed =
        check_typed_seconds(text.ToStdWstring(), range.min, range.max, shown_times_[index]);
    set_visual_time(page_, kTimes[index], typed.value);
    time_edits_[index]->show(wxString::Format("%d", typed.value));
    shown_times_[index] = typed.value;
    time_arrows_[index]->SetValue(typed.value);
    show_page_message(message_,
                      wxString(typed_number_message(wxGetTranslation(kTimeNames[index]).ToStdWstring(),
                                                    text.ToStdWstring(), typed, range.min, range.max)));
    return typed.verdict == TypedNumberVerdict::Accepted;
}

bool VisualPageWindow::commit_image_path(const wxString& text) {
    const wxString typed = wxString(text).Trim(true).Trim(false);
    // The field's own name for the built-in picture stands for it.
    if (typed == wxString(visual_image_label(page_))) {
        show_image_field();
        show_page_message(message_, wxEmptyString);
        return true;
    }
    const bool builtin = typed == wxString(builtin_picture_name());
    const MediaPathProblem problem =
        builtin ? MediaPathProblem::None : check_media_path(typed.ToStdWstring());
    if (problem != MediaPathProblem::None) {
        show_page_message(message_,
                          wxString(media_path_message(problem, typed.ToStdWstring(), MediaKind::Picture)));
        return false;
    }
    const ImageChoice choice =
        builtin ? choose_builtin_picture(page_) : choose_visual_image(page_, typed.ToStdWstring());
    if (!choice.accepted) {
        show_page_message(
            message_,
            wxString::Format(_("Unable to load image format: %s; the picture is unchanged."), typed));
        return false;
    }
    show_page_message(message_, wxEmptyString);
    apply(choice.state);
    return true;
}

} // namespace

wxWindow* create_visual_page(wxWindow* parent, AlarmEditor* editor) {
    if (editor == nullptr || editor->alarm == nullptr || editor->context == nullptr)
        return nullptr;
    auto* page = new VisualPageWindow(parent, editor);
    if (!page->ok()) {
        page->Destroy();
        return nullptr;
    }
    return page;
}

void refresh_visual_page(wxWindow* page) {
    if (auto* visual_page = dynamic_cast<VisualPageWindow*>(page))
        visual_page->refresh();
}
