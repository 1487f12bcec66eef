// The modal "Alarm Effect Editor": a tab control over the time, visual and audio pages, the
// "Alarm Enabled" box, the preview button and OK / Cancel. alarm_editor.cpp decides; this file
// applies its decisions to the toolkit and feeds it the dialog's events.
//
// Each tab holds a plain container with the page inside it. A page can then be hidden (the visual
// page while a preview runs on its tab, the time page for a countdown alarm) without the toolkit
// hiding the tab itself.
#include "ui/alarm_editor_wx.h"

#include "context/app_context.h"
#include "model/alarm.h"
#include "ui/alarm_editor.h"
#include "ui/alarm_editor_fields_wx.h"
#include "ui/editor_pages_wx.h"
#include "ui/message_boxes_wx.h"
#include "ui/window_ids.h"

#include "accessible_wx.h"
#include "notebook_keys_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/translation.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <array>

namespace {

// Control ids as the dialog has always numbered them.

// The tab titles; a blank either side gives them room, as they always had.
wxString tab_title(size_t index) {
    const wxString titles[3] = {_("Alarm Settings"), _("Visual Settings"), _("Audio Settings")};
    return " " + titles[index] + " ";
}

class AlarmEditorDialog : public wxDialog, public EditorView {
  public:
    AlarmEditorDialog(AlarmEditor* editor, wxWindow* owner);
    ~AlarmEditorDialog() override;

    void show_info(const UserMessage& message) override { ::show_info(this, message.text, message.caption); }
    bool ask_yes_no(const UserMessage& message) override {
        return ::ask_yes_no(this, message.text, message.caption);
    }
    void preview_changed() override;

  private:
    void show_page(int32_t index);
    void apply_page_visibility();
    void set_tabs_usable(bool usable);
    void request_close(bool save);

    AlarmEditor* editor_;
    wxNotebook* tabs_ = nullptr;
    std::array<wxPanel*, 3> holders_{};
    wxWindow* time_page_ = nullptr;
    wxWindow* visual_page_ = nullptr;
    wxWindow* audio_page_ = nullptr;
    wxButton* preview_ = nullptr;
    wxTimer preview_timer_;
    bool opened_ = false;
};

// A page inside its tab's container, kept at the container's size. The container does not ask
// the page for its size: every page fits the editor's fixed page area.
wxWindow* hold(wxPanel* holder, wxWindow* page) {
    if (page != nullptr) {
        holder->Bind(wxEVT_SIZE, [holder, page](wxSizeEvent& e) {
            page->SetSize(holder->GetClientSize());
            e.Skip();
        });
    }
    return page;
}

AlarmEditorDialog::AlarmEditorDialog(AlarmEditor* editor, wxWindow* owner)
    : wxDialog(owner, wxID_ANY, _("Alarm Effect Editor"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      editor_(editor), preview_timer_(this, EDITOR_PREVIEW_TIMER_ID) {
    tabs_ = new wxNotebook(this, wxID_ANY);
    set_accessible_name(tabs_, _("Editor pages"));
    for (wxPanel*& holder : holders_)
        holder = new wxPanel(tabs_);
    time_page_ = hold(holders_[0], create_time_page(holders_[0], editor));
    visual_page_ = hold(holders_[1], create_visual_page(holders_[1], editor));
    audio_page_ = hold(holders_[2], create_audio_page(holders_[2], editor));

    auto* enabled = new wxCheckBox(this, wxID_ANY, _("Alarm Enabled"));
    enabled->SetValue(editor->alarm->active);
    preview_ = new wxButton(this, wxID_ANY, _("Stop Alarm Effect"));
    // Wide enough for both of its texts, so the row does not jump when it changes.
    const wxSize stop_size = preview_->GetBestSize();
    preview_->SetLabel(preview_button_text(editor));
    preview_->SetMinSize(wxSize(std::max(stop_size.x, preview_->GetBestSize().x), -1));
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    ok->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);

    for (size_t i = 0; i < holders_.size(); ++i)
        tabs_->AddPage(holders_[i], tab_title(i), i == 0);
    // The page area has the editor's fixed size (421 x 186 dialog units), grown only if the time
    // page would not fit in it with the fonts of this desktop.
    wxSize page_area = ConvertDialogToPixels(wxSize(421, 186));
    if (time_page_ != nullptr)
        page_area.IncTo(time_page_->GetBestSize());
    tabs_->SetMinSize(tabs_->CalcSizeFromPage(page_area));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(enabled, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddSpacer(16);
    buttons->Add(preview_, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer(1);
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddSpacer(8);
    buttons->Add(cancel, 0, wxALIGN_CENTER_VERTICAL);
    auto* dialog = new wxBoxSizer(wxVERTICAL);
    dialog->Add(tabs_, 1, wxEXPAND | wxALL, 10);
    dialog->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(dialog);

    enabled->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { set_alarm_enabled(editor_, e.IsChecked()); });
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggle_preview(editor_); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { request_close(true); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { request_close(false); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { request_close(false); });
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { tick_preview(editor_); }, EDITOR_PREVIEW_TIMER_ID);
    tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
        if (!tabs_enabled(editor_))
            e.Veto();
    });
    tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        if (opened_ && e.GetSelection() != wxNOT_FOUND)
            show_page(e.GetSelection());
    });

    // The tabs turn from any control, and never change the focused value instead.
    switch_notebook_tabs_with_ctrl_page_keys(this);
    center_over_parent(this);
    opened_ = true;
    show_page(0);
}

AlarmEditorDialog::~AlarmEditorDialog() {
    // However the dialog goes, it leaves no preview running on the alarm window.
    if (editor_->view == this)
        editor_->view = nullptr;
    stop_preview(editor_);
    preview_timer_.Stop();
}

void AlarmEditorDialog::apply_page_visibility() {
    const EditorPageVisibility pages = visible_pages(editor_);
    if (time_page_ != nullptr)
        time_page_->Show(pages.time);
    if (visual_page_ != nullptr)
        visual_page_->Show(pages.visual);
    if (audio_page_ != nullptr)
        audio_page_->Show(pages.audio);
}

void AlarmEditorDialog::show_page(int32_t index) {
    select_page(editor_, index);
    apply_page_visibility();
    const EditorPageVisibility pages = visible_pages(editor_);
    wxWindow* focus = nullptr;
    if (pages.time && time_page_ != nullptr) {
        refresh_time_page(time_page_);
        focus = time_page_;
    } else if (pages.visual && visual_page_ != nullptr) {
        refresh_visual_page(visual_page_);
        focus = visual_page_;
    } else if (pages.audio && audio_page_ != nullptr) {
        open_audio_page(audio_page_);
        focus = audio_page_;
    }
    (focus != nullptr ? focus : this)->SetFocus();
}

void AlarmEditorDialog::set_tabs_usable(bool usable) {
#ifdef __WXGTK__
    // Only the tab strip goes grey: the page under it stays usable, as it is not part of the
    // tab control. Switching is vetoed meanwhile (wxEVT_NOTEBOOK_PAGE_CHANGING).
    GtkNotebook* notebook = GTK_NOTEBOOK(tabs_->GetHandle());
    for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
        GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, i));
        if (label != nullptr)
            gtk_widget_set_sensitive(label, usable);
    }
#else
    tabs_->Enable(usable);
#endif
}

void AlarmEditorDialog::preview_changed() {
    preview_->SetLabel(preview_button_text(editor_));
    if (editor_->previewing)
        preview_timer_.Start(EDITOR_PREVIEW_PERIOD_MS);
    else
        preview_timer_.Stop();
    set_tabs_usable(tabs_enabled(editor_));
    apply_page_visibility();
    if (editor_->current_page == static_cast<int32_t>(EditorPage::Visual) && visual_page_ != nullptr) {
        visual_page_->Refresh();
        visual_page_->Update();
    }
}

void AlarmEditorDialog::request_close(bool save) {
    // OK takes what is still being typed; a value that had to be corrected or refused keeps the
    // dialog open on its page, where a line says why.
    if (save) {
        const std::array<wxWindow*, 3> pages = {time_page_, visual_page_, audio_page_};
        for (size_t i = 0; i < pages.size(); ++i) {
            CheckedTextField* field = pages[i] != nullptr ? commit_checked_fields(pages[i]) : nullptr;
            if (field == nullptr)
                continue;
            if (tabs_->GetSelection() != static_cast<int>(i))
                tabs_->SetSelection(i);
            field->SetFocus();
            return;
        }
    }
    if (close_editor(editor_, save))
        EndModal(save ? wxID_OK : wxID_CANCEL);
}

// The editor is modal to its owner only, as a dialog owned by a window is: the alarm window must
// still take the click that ends a preview, and the scheduler's windows stay as they are. The
// toolkit's modality holds within one window group, so the dialog and its owner get a group of
// their own while the dialog runs (message boxes over the dialog join it as its transients).
class ModalScope {
  public:
    ModalScope(wxWindow* dialog, wxWindow* owner) {
#ifdef __WXGTK__
        group_ = gtk_window_group_new();
        gtk_window_group_add_window(group_, GTK_WINDOW(dialog->GetHandle()));
        if (wxWindow* top = owner != nullptr ? wxGetTopLevelParent(owner) : nullptr) {
            owner_ = GTK_WINDOW(top->GetHandle());
            gtk_window_group_add_window(group_, owner_);
        }
#else
        (void)dialog;
        (void)owner;
#endif
    }
    ~ModalScope() {
#ifdef __WXGTK__
        if (owner_ != nullptr)
            gtk_window_group_remove_window(group_, owner_);
        g_object_unref(group_);
#endif
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

  private:
#ifdef __WXGTK__
    GtkWindowGroup* group_ = nullptr;
    GtkWindow* owner_ = nullptr;
#endif
};

} // namespace

bool edit_alarm_copy(AlarmEditor* editor, const Alarm* source, Alarm*& working_copy, wxWindow* owner) {
    working_copy = nullptr;
    // One editor at a time: a second opening would throw away the copy the open one works on.
    if (editor == nullptr || editor->view != nullptr || !begin_editing(editor, source))
        return false;
    bool saved = false;
    {
        AlarmEditorDialog dialog(editor, owner);
        editor->view = &dialog;
        ModalScope scope(&dialog, owner);
        saved = dialog.ShowModal() == wxID_OK;
    }
    working_copy = take_working_copy(editor);
    return saved;
}
