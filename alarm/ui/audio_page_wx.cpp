// The editor's " Audio Settings " page: the media path, "&Select Media", the start and duration
// sliders with their "( m:ss s )" texts and the two fade arrows; and the small modal
// " Loading Media..." window that covers the time the player takes to open a file.
// audio_page.cpp decides; this file applies, and touches a control only when what it shows
// changes.
#include "ui/editor_pages_wx.h"

#include "ui/control_sizing_wx.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "model/builtin_media.h"
#include "ui/alarm_editor.h"
#include "ui/alarm_editor_fields.h"
#include "ui/alarm_editor_fields_wx.h"
#include "ui/audio_page.h"
#include "ui/message_boxes_wx.h"
#include "ui/window_ids.h"

#include "accessible_wx.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include <algorithm>
#include <array>

namespace {

constexpr int kLoadingDelayMs = 10;
constexpr int kLoadingMaxWaits = 50;
// What the " Loading Media..." window ends with.
constexpr int kMediaOpened = 1;
// The explanation's width: about that of the visual page's previews and options.
constexpr int kTextWidth = 700;
constexpr int kMediaNotOpened = 2;

const char* const kExplanation = wxTRANSLATE(
    "Audio alarms allow you to use custom music or sound effects from your own collection to personalize the "
    "reminder notification.  The audio formats supported are those enabled by your system's Media Player "
    "services.");

// The " Loading Media..." window: shown modally over the page; a one-shot timer lets it paint
// before the player blocks on the file.
class LoadingMediaWindow : public wxDialog {
  public:
    LoadingMediaWindow(wxWindow* owner, AudioPage* page)
        : wxDialog(owner, wxID_ANY, " " + _("Loading Media..."), wxDefaultPosition, wxDefaultSize, wxCAPTION),
          page_(page), timer_(this, MEDIA_LOADING_TIMER_ID) {
        // 479 x 95 dialog units of the classic 8-point dialog font.
        SetClientSize(FromDIP(wxSize(718, 154)));
        auto* text = new wxStaticText(this, wxID_ANY, _("Loading media, please wait..."), wxDefaultPosition,
                                      wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->AddStretchSpacer();
        sizer->Add(text, 0, wxALIGN_CENTER_HORIZONTAL);
        sizer->AddStretchSpacer();
        SetSizer(sizer);
        Layout();
        // Neither Esc nor the window manager's close may end it before the file is open.
        SetEscapeId(wxID_NONE);
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto())
                event.Veto();
        });
        Bind(wxEVT_TIMER, &LoadingMediaWindow::on_timer, this, MEDIA_LOADING_TIMER_ID);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            painted_ = true;
        });
    }

    bool run() {
        center_over_parent(this);
        timer_.StartOnce(kLoadingDelayMs);
        return ShowModal() == kMediaOpened;
    }

  private:
    void on_timer(wxTimerEvent&) {
        timer_.Stop();
        // The player blocks this thread: wait until the window has really been drawn (on X11 the
        // window manager maps it some time after the request), but not for ever.
        if (!painted_ && ++waits_ < kLoadingMaxWaits) {
            timer_.StartOnce(kLoadingDelayMs);
            return;
        }
        EndModal(probe_pending_media(page_) ? kMediaOpened : kMediaNotOpened);
    }

    AudioPage* page_;
    wxTimer timer_;
    bool painted_ = false;
    int waits_ = 0;
};

class AudioPageWindow : public wxPanel {
  public:
    AudioPageWindow(wxWindow* parent, AlarmEditor* editor);
    ~AudioPageWindow() override { destroy_audio_page_record(page_); }
    bool ok() const { return page_ != nullptr; }
    void open();

  private:
    void build_controls();
    void refresh();
    bool load_media(AudioPage* page) { return LoadingMediaWindow(this, page).run(); }
    void on_select_media(wxCommandEvent&);
    void on_builtin_media(wxCommandEvent&);
    void on_slider(wxCommandEvent& event);
    void on_fade_arrow(AudioFade which, wxSpinEvent& event);
    void on_fade_typed(AudioFade which);
    bool commit_fade(AudioFade which, const wxString& typed);
    bool commit_media_path(const wxString& typed);
    static void show_slider(wxSlider* slider, const SliderState& state, bool enabled);
    static void show_text(wxWindow* control, const std::wstring& text);

    AudioPage* page_ = nullptr;
    CheckedTextField* media_edit_ = nullptr; // "Built-in alarm sound" or the file; a path can be typed
    wxStaticText* message_ = nullptr;
    wxSlider* start_slider_ = nullptr;
    wxSlider* duration_slider_ = nullptr;
    wxStaticText* start_text_ = nullptr;
    wxStaticText* duration_text_ = nullptr;
    wxStaticText* start_label_ = nullptr;
    wxStaticText* duration_label_ = nullptr;
    wxStaticBox* options_box_ = nullptr;
    CheckedTextField* fade_in_edit_ = nullptr;
    CheckedTextField* fade_out_edit_ = nullptr;
    int32_t shown_fade_in_ = 0, shown_fade_out_ = 0; // what the edits showed before the user typed
    wxStaticText* fade_in_range_ = nullptr;
    wxStaticText* fade_out_range_ = nullptr;
    wxSpinButton* fade_in_arrow_ = nullptr;
    wxSpinButton* fade_out_arrow_ = nullptr;
};

AudioPageWindow::AudioPageWindow(wxWindow* parent, AlarmEditor* editor)
    : wxPanel(parent, wxID_ANY), page_(create_audio_page_record(editor)) {
    if (page_ == nullptr)
        return;
    build_controls();
    refresh();
}

void AudioPageWindow::build_controls() {
    auto* explanation = new wxStaticText(this, wxID_ANY, wxGetTranslation(kExplanation));

    auto* playback = new wxStaticBoxSizer(wxVERTICAL, this, _("Audio Playback Settings:"));
    wxStaticBox* playback_box = playback->GetStaticBox();
    media_edit_ = new CheckedTextField(
        playback_box, true, [this](const wxString& typed) { return commit_media_path(typed); },
        [this] { refresh(); });
    media_edit_->SetToolTip(_("The sound's file: type or paste a path and press Enter, or choose one"));
    set_accessible_name(media_edit_, _("Sound file"));
    auto* builtin = new wxButton(playback_box, wxID_ANY, _("B&uilt-in"));
    builtin->SetToolTip(_("Use the built-in alarm sound"));
    builtin->Bind(wxEVT_BUTTON, &AudioPageWindow::on_builtin_media, this);
    auto* select = new wxButton(playback_box, wxID_ANY, _("&Select Media"));
    select->Bind(wxEVT_BUTTON, &AudioPageWindow::on_select_media, this);
    auto* media_row = new wxBoxSizer(wxHORIZONTAL);
    media_row->Add(media_edit_, 1, wxALIGN_CENTER_VERTICAL);
    media_row->Add(builtin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(6));
    media_row->Add(select, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(6));

    const long slider_style = wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_BOTH;
    start_label_ = new wxStaticText(playback_box, wxID_ANY, _("Starting position:"));
    start_slider_ =
        new wxSlider(playback_box, wxID_ANY, 0, 0, 1, wxDefaultPosition, wxDefaultSize, slider_style);
    duration_label_ = new wxStaticText(playback_box, wxID_ANY, _("Playback duration:"));
    duration_slider_ =
        new wxSlider(playback_box, wxID_ANY, 0, 0, 1, wxDefaultPosition, wxDefaultSize, slider_style);
    // Wide enough for "( 59:59 s )", so the sliders keep their length whatever the texts say.
    const wxSize text_size(GetTextExtent(wxString(position_text(59 * 60))).x + FromDIP(12), -1);
    start_text_ = new wxStaticText(playback_box, wxID_ANY, wxString(position_text(0)), wxDefaultPosition,
                                   text_size, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    duration_text_ = new wxStaticText(playback_box, wxID_ANY, wxString(position_text(0)), wxDefaultPosition,
                                      text_size, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    for (wxSlider* slider : {start_slider_, duration_slider_})
        slider->Bind(wxEVT_SLIDER, &AudioPageWindow::on_slider, this);
    label_accessibly(start_slider_, start_label_);
    label_accessibly(duration_slider_, duration_label_);

    auto* positions = new wxFlexGridSizer(3, wxSize(FromDIP(8), FromDIP(2)));
    positions->AddGrowableCol(1);
    positions->Add(start_label_, 0, wxALIGN_CENTER_VERTICAL);
    positions->Add(start_slider_, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    positions->Add(start_text_, 0, wxALIGN_CENTER_VERTICAL);
    positions->Add(duration_label_, 0, wxALIGN_CENTER_VERTICAL);
    positions->Add(duration_slider_, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    positions->Add(duration_text_, 0, wxALIGN_CENTER_VERTICAL);

    playback->Add(media_row, 0, wxEXPAND | wxALL, FromDIP(8));
    playback->Add(positions, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));

    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, this, " " + _("Audio Options:"));
    options_box_ = options->GetStaticBox();
    // Typed values are taken when the user leaves the field or presses OK; valid ones at once.
    fade_in_edit_ = new CheckedTextField(
        options_box_, false, [this](const wxString& typed) { return commit_fade(AudioFade::FadeIn, typed); },
        [this] { refresh(); }, wxString(fade_text(8888)), wxTE_RIGHT);
    fade_out_edit_ = new CheckedTextField(
        options_box_, false, [this](const wxString& typed) { return commit_fade(AudioFade::FadeOut, typed); },
        [this] { refresh(); }, wxString(fade_text(8888)), wxTE_RIGHT);
    fade_in_edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        on_fade_typed(AudioFade::FadeIn);
    });
    fade_out_edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        on_fade_typed(AudioFade::FadeOut);
    });
    // Wide enough for the longest range a sound of under a day gives.
    const wxSize range_size(GetTextExtent(wxString(seconds_range_text(0, 86399))).x + FromDIP(4), -1);
    fade_in_range_ = new wxStaticText(options_box_, wxID_ANY, wxEmptyString, wxDefaultPosition, range_size,
                                      wxST_NO_AUTORESIZE);
    fade_out_range_ = new wxStaticText(options_box_, wxID_ANY, wxEmptyString, wxDefaultPosition, range_size,
                                       wxST_NO_AUTORESIZE);
    fade_in_arrow_ = new wxSpinButton(options_box_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_HORIZONTAL | wxSP_ARROW_KEYS);
    fade_out_arrow_ = new wxSpinButton(options_box_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_HORIZONTAL | wxSP_ARROW_KEYS);
    fade_in_arrow_->Bind(wxEVT_SPIN, [this](wxSpinEvent& event) { on_fade_arrow(AudioFade::FadeIn, event); });
    fade_out_arrow_->Bind(wxEVT_SPIN,
                          [this](wxSpinEvent& event) { on_fade_arrow(AudioFade::FadeOut, event); });
    auto* fade_in_label = new wxStaticText(options_box_, wxID_ANY, _("Fade In Time:"));
    options->Add(fade_in_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(8));
    options->Add(fade_in_edit_, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, FromDIP(8));
    options->Add(fade_in_arrow_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(6));
    options->Add(fade_in_range_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(6));
    options->AddSpacer(FromDIP(16));
    auto* fade_out_label = new wxStaticText(options_box_, wxID_ANY, _("Fade Out Time:"));
    options->Add(fade_out_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(8));
    options->Add(fade_out_edit_, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, FromDIP(8));
    options->Add(fade_out_arrow_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(6));
    options->Add(fade_out_range_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(6));
    label_accessibly(fade_in_edit_, fade_in_label);
    label_accessibly(fade_in_arrow_, fade_in_label);
    label_accessibly(fade_out_edit_, fade_out_label);
    label_accessibly(fade_out_arrow_, fade_out_label);

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(explanation, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
    page->Add(playback, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
    page->Add(options, 0, wxEXPAND | wxALL, FromDIP(10));
    message_ = create_page_message_line(this);
    page->Add(message_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizer(page);
    // The explanation wraps to the width of the frames below it, at least that of the visual page.
    wrap_text_to_width(explanation, std::max(playback->CalcMin().x, FromDIP(kTextWidth)));
    page->Layout();
}

void AudioPageWindow::show_slider(wxSlider* slider, const SliderState& state, bool enabled) {
    // The toolkit wants a range of at least one step; the page refuses the extra position.
    const int max = std::max(state.max, state.min + 1);
    if (slider->GetMin() != state.min || slider->GetMax() != max)
        slider->SetRange(state.min, max);
    // About eight ticks along the whole range.
    const int page_size = std::max(state.page_size, 1);
    if (slider->GetPageSize() != page_size)
        slider->SetPageSize(page_size);
    if (slider->GetTickFreq() != page_size)
        slider->SetTickFreq(page_size);
    // A stored value beyond a range that has since shrunk shows at its end and is kept.
    const int position = std::clamp(state.position, state.min, max);
    if (slider->GetValue() != position)
        slider->SetValue(position);
    slider->Enable(enabled);
}

void AudioPageWindow::show_text(wxWindow* control, const std::wstring& text) {
    if (control->GetLabel() != wxString(text))
        control->SetLabel(text);
}

void AudioPageWindow::refresh() {
    // Without an audio effect object the view is that of no media: everything disabled.
    const AudioPageView view = audio_page_view(page_);
    media_edit_->show(view.media);
    show_slider(start_slider_, view.start, view.adjustable);
    show_slider(duration_slider_, view.duration, view.adjustable);
    show_text(start_text_, view.start_text);
    show_text(duration_text_, view.duration_text);
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{start_label_, duration_label_, start_text_, duration_text_})
        control->Enable(view.options_enabled);
    options_box_->Enable(view.options_enabled);
    fade_in_edit_->show(view.fade_in_text);
    fade_out_edit_->show(view.fade_out_text);
    shown_fade_in_ = view.fade_in;
    shown_fade_out_ = view.fade_out;
    const wxString range = view.adjustable ? wxString(seconds_range_text(0, view.fade_max)) : wxString();
    show_text(fade_in_range_, range.ToStdWstring());
    show_text(fade_out_range_, range.ToStdWstring());
    const int fade_max = std::max(view.fade_max, 1);
    for (auto [arrow, value] :
         {std::pair{fade_in_arrow_, view.fade_in}, std::pair{fade_out_arrow_, view.fade_out}}) {
        if (arrow->GetMin() != 0 || arrow->GetMax() != fade_max)
            arrow->SetRange(0, fade_max);
        const int position = std::clamp(value, 0, fade_max);
        if (arrow->GetValue() != position)
            arrow->SetValue(position);
        arrow->Enable(view.adjustable);
    }
}

void AudioPageWindow::open() {
    if (!audio_page_has_effect(page_))
        return;
    // The page is not hidden while the file opens: the modal window already keeps the user off
    // it, and hiding a notebook's current page would make the notebook switch tabs.
    const auto warning = reopen_audio_media(page_, [this](AudioPage* page) { return load_media(page); });
    if (warning)
        show_warning(this, warning->text, warning->caption);
    refresh();
}

void AudioPageWindow::on_select_media(wxCommandEvent&) {
    if (!audio_page_has_effect(page_))
        return;
    wxString path;
    if (!choose_file(this, wxEmptyString, _("Select an Audio File..."), path, sound_chooser_wildcard()))
        return;
    const auto warning =
        choose_audio_media(page_, path.ToStdWstring(), [this](AudioPage* page) { return load_media(page); });
    if (warning)
        show_warning(this, warning->text, warning->caption);
    else
        show_page_message(message_, wxEmptyString);
    refresh();
}

void AudioPageWindow::on_builtin_media(wxCommandEvent&) {
    if (!audio_page_has_effect(page_))
        return;
    const auto warning = choose_builtin_sound(page_, [this](AudioPage* page) { return load_media(page); });
    if (warning)
        show_warning(this, warning->text, warning->caption);
    refresh();
}

void AudioPageWindow::on_slider(wxCommandEvent& event) {
    const bool start = event.GetEventObject() == start_slider_;
    wxSlider* slider = start ? start_slider_ : duration_slider_;
    const int position = slider->GetValue();
    if (start)
        set_audio_start(page_, position);
    else
        set_audio_duration(page_, position);
    // Also puts a slider back that the toolkit let past the page's range.
    refresh();
}

void AudioPageWindow::on_fade_arrow(AudioFade which, wxSpinEvent& event) {
    // Refused steps are put back by the refresh.
    set_audio_fade(page_, which, event.GetPosition());
    refresh();
}

void AudioPageWindow::on_fade_typed(AudioFade which) {
    // A valid number counts as soon as it is typed, and the arrow follows it.
    const AudioPageView view = audio_page_view(page_);
    if (!view.adjustable)
        return;
    CheckedTextField* edit = which == AudioFade::FadeIn ? fade_in_edit_ : fade_out_edit_;
    const int32_t current = which == AudioFade::FadeIn ? view.fade_in : view.fade_out;
    const TypedNumber typed = check_typed_seconds(edit->GetValue().ToStdWstring(), 0, view.fade_max, current);
    if (typed.verdict == TypedNumberVerdict::Accepted && set_audio_fade(page_, which, typed.value))
        (which == AudioFade::FadeIn ? fade_in_arrow_ : fade_out_arrow_)->SetValue(typed.value);
}

bool AudioPageWindow::commit_fade(AudioFade which, const wxString& text) {
    const AudioPageView view = audio_page_view(page_);
    if (!view.adjustable) {
        refresh();
        return true; // nothing to set without a sound of known length
    }
    const int32_t shown = which == AudioFade::FadeIn ? shown_fade_in_ : shown_fade_out_;
    const TypedNumber typed = check_typed_seconds(text.ToStdWstring(), 0, view.fade_max, shown);
    set_audio_fade(page_, which, typed.value);
    const wxString name = which == AudioFade::FadeIn ? _("Fade In Time") : _("Fade Out Time");
    show_page_message(message_, wxString(typed_number_message(name.ToStdWstring(), text.ToStdWstring(), typed,
                                                              0, view.fade_max)));
    // The field shows the value it now holds, "3 s" as always.
    refresh();
    return typed.verdict == TypedNumberVerdict::Accepted;
}

bool AudioPageWindow::commit_media_path(const wxString& text) {
    if (!audio_page_has_effect(page_))
        return true;
    const wxString typed = wxString(text).Trim(true).Trim(false);
    const AudioPageView before = audio_page_view(page_);
    if (typed == wxString(before.media)) {
        refresh();
        show_page_message(message_, wxEmptyString);
        return true;
    }
    if (typed.empty()) {
        remove_audio_media(page_);
        refresh();
        show_page_message(message_, _("No sound file: the alarm plays no sound."));
        return true;
    }
    const bool builtin = typed == wxString(builtin_sound_name());
    const MediaPathProblem problem =
        builtin ? MediaPathProblem::None : check_media_path(typed.ToStdWstring());
    if (problem != MediaPathProblem::None) {
        show_page_message(message_,
                          wxString(media_path_message(problem, typed.ToStdWstring(), MediaKind::Sound)));
        return false;
    }
    const auto loader = [this](AudioPage* page) { return load_media(page); };
    const auto warning =
        builtin ? choose_builtin_sound(page_, loader) : type_audio_media(page_, typed.ToStdWstring(), loader);
    if (warning) {
        show_page_message(
            message_, wxString::Format(_("The media player cannot play %s; the sound is unchanged."), typed));
        return false;
    }
    show_page_message(message_, wxEmptyString);
    refresh();
    return true;
}

} // namespace

wxWindow* create_audio_page(wxWindow* parent, AlarmEditor* editor) {
    if (editor == nullptr || editor->alarm == nullptr || editor->context == nullptr)
        return nullptr;
    auto* page = new AudioPageWindow(parent, editor);
    if (!page->ok()) {
        page->Destroy();
        return nullptr;
    }
    return page;
}

void open_audio_page(wxWindow* page) {
    if (auto* audio_page = dynamic_cast<AudioPageWindow*>(page))
        audio_page->open();
}
