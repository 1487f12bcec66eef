// Choosing the user's language. The toolkit's own pieces do the work: wxUILocale for the C
// library's locale and the user's preferred languages, wxTranslations with the file loader for
// the catalogs. What this file adds is the order (one language for both catalogs, chosen by ours),
// LC_NUMERIC kept at "C", the bridge for tr() and the direction of the windows.
#include "ui_language_wx.h"

#include "engine/ui_text.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <clocale>

namespace {

// The catalog of both programs; its template is po/tolvane.pot.
const char* const CATALOG = "tolvane";

// What choose_ui_language decided, for the rest of the program's life.
wxString chosen_language;
wxLayoutDirection chosen_direction = wxLayout_LeftToRight;

std::wstring translate(const wchar_t* context, const wchar_t* english, const wchar_t* plural,
                       unsigned long count) {
    const wxString in_context = context != nullptr ? wxString(context) : wxString();
    if (plural != nullptr)
        return wxGetTranslation(wxString(english), wxString(plural), static_cast<unsigned>(count), wxString(),
                                in_context)
            .ToStdWstring();
    return wxGetTranslation(wxString(english), wxString(), in_context).ToStdWstring();
}

// The direction of the language the user prefers first, whether or not we have its catalog:
// a Hebrew desktop mirrors its windows even where a program speaks English.
wxLayoutDirection direction_of_preferred_language() {
    const wxVector<wxString> preferred = wxUILocale::GetPreferredUILanguages();
    if (preferred.empty())
        return wxLayout_LeftToRight;
    const wxLanguageInfo* info = wxUILocale::FindLanguageInfo(preferred[0]);
    if (info == nullptr) {
        // "he_IL.UTF-8" or "ar-EG": the language alone.
        const wxString language = preferred[0].BeforeFirst('.').BeforeFirst('_').BeforeFirst('-');
        info = wxUILocale::FindLanguageInfo(language);
    }
    return info != nullptr && info->LayoutDirection == wxLayout_RightToLeft ? wxLayout_RightToLeft
                                                                            : wxLayout_LeftToRight;
}

} // namespace

wxString catalog_folder_beside_program() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
#ifdef __WXMSW__
    return program.GetPath() + "\\data\\locale";
#else
    return program.GetPath() + "/locale";
#endif
}

void choose_ui_language(const std::vector<wxString>& catalog_folders) {
    // Dates, collation and the character set follow the user's locale; a locale the system does
    // not have leaves "C", and the texts are chosen below all the same.
    wxUILocale::UseDefault();
    // Numbers are written into the alarms and settings files with printf's family: always ".".
    std::setlocale(LC_NUMERIC, "C");

    for (const wxString& folder : catalog_folders)
        if (!folder.empty())
            wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations); // the toolkit owns it from here on
    // One language for our texts and the toolkit's: the first the user prefers that we have.
    const wxString language = translations->GetBestTranslation(CATALOG, wxLANGUAGE_ENGLISH_US);
    if (!language.empty() && !language.StartsWith("en")) {
        translations->SetLanguage(language);
        if (translations->AddCatalog(CATALOG, wxLANGUAGE_ENGLISH_US)) {
            chosen_language = language;
            translations->AddStdCatalog();
        }
    }
    engine::install_ui_text_lookup(translate);
    chosen_direction = direction_of_preferred_language();
}

wxString ui_language() {
    return chosen_language;
}

wxLayoutDirection ui_layout_direction() {
    return chosen_direction;
}

void apply_ui_layout_direction() {
#ifdef __WXGTK__
    // GTK takes the direction from its own catalog's translation, which a system without GTK's
    // Hebrew or Arabic catalog lacks; every widget made from here on follows this default.
    gtk_widget_set_default_direction(chosen_direction == wxLayout_RightToLeft ? GTK_TEXT_DIR_RTL
                                                                              : GTK_TEXT_DIR_LTR);
#endif
    // wxMSW mirrors a top-level window when the application says right-to-left: the programs'
    // wxApp classes answer GetLayoutDirection with ui_layout_direction().
}
