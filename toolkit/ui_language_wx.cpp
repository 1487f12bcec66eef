// Choosing the user's language. The toolkit's own pieces do the work: wxUILocale for the C
// library's locale and the user's preferred languages, wxTranslations with the file loader for
// the catalogs. What this file adds is the order (one language for both catalogs, chosen by ours),
// LC_NUMERIC kept at "C", the bridge for tr() and the direction of the windows.
#include "ui_language_wx.h"

#include "engine/ui_text.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <clocale>
#include <iterator>
#include <utility>

namespace {

// The catalog of both programs; its template is po/tolvane.pot.
const char* const CATALOG = "tolvane";

// Catalogs from the given folders only, each <folder>/<language>/LC_MESSAGES/<domain>.mo. The
// toolkit's own loader would also ask wxStandardPaths for its folders, which needs the
// application object, and the language is chosen before there is one.
class CatalogFolders : public wxTranslationsLoader {
  public:
    explicit CatalogFolders(std::vector<wxString> folders) : folders_(std::move(folders)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        // "de_DE" is served by "de" when there is no catalog for Germany alone.
        wxArrayString candidates;
        candidates.Add(language);
        const wxString base = language.BeforeFirst('@').BeforeFirst('_');
        if (base != language)
            candidates.Add(base);
        for (const wxString& folder : folders_)
            for (const wxString& candidate : candidates) {
                const wxString path = file_of(folder, candidate, domain);
                if (wxFileName::FileExists(path))
                    return wxMsgCatalog::CreateFromFile(path, domain);
            }
        return nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString languages;
        for (const wxString& folder : folders_) {
            wxDir dir;
            if (!wxDir::Exists(folder) || !dir.Open(folder))
                continue;
            wxString language;
            for (bool more = dir.GetFirst(&language, wxEmptyString, wxDIR_DIRS); more;
                 more = dir.GetNext(&language))
                if (wxFileName::FileExists(file_of(folder, language, domain)) &&
                    languages.Index(language) == wxNOT_FOUND)
                    languages.Add(language);
        }
        return languages;
    }

  private:
    static wxString file_of(const wxString& folder, const wxString& language, const wxString& domain) {
        return wxFileName(folder + wxFILE_SEP_PATH + language + wxFILE_SEP_PATH + "LC_MESSAGES",
                          domain + ".mo")
            .GetFullPath();
    }

    std::vector<wxString> folders_;
};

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
    // Asked before the toolkit starts, so not of wxStandardPaths, which needs the application.
#ifdef __WXMSW__
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return wxString();
    return wxFileName(wxString(path, length)).GetPath() + "\\data\\locale";
#else
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return wxString();
    return wxFileName(wxString::FromUTF8(path, static_cast<size_t>(length))).GetPath() + "/locale";
#endif
}

void choose_ui_language(const std::vector<wxString>& catalog_folders) {
    // Dates, collation and the character set follow the user's locale; a locale the system does
    // not have leaves "C", and the texts are chosen below all the same.
    wxUILocale::UseDefault();
    // Numbers are written into the alarms and settings files with printf's family: always ".".
    std::setlocale(LC_NUMERIC, "C");

    std::vector<wxString> folders;
    for (const wxString& folder : catalog_folders)
        if (!folder.empty())
            folders.push_back(folder);
#ifdef wxINSTALL_PREFIX
    // The toolkit's own catalogs where the system keeps them (Debian: /usr/share/locale).
    folders.push_back(wxINSTALL_PREFIX "/share/locale");
#endif
    auto* translations = new wxTranslations;
    translations->SetLoader(new CatalogFolders(std::move(folders)));
    wxTranslations::Set(translations); // the toolkit owns it from here on
    // One language for our texts and the toolkit's: the first the user prefers that we have.
    const wxString language = translations->GetBestTranslation(CATALOG, wxLANGUAGE_ENGLISH_US);
    if (!language.empty() && !language.StartsWith("en")) {
        translations->SetLanguage(language);
        // The catalog added last is asked first: ours, so that a text both have ("Remove") is
        // ours. The toolkit's may be missing (Debian has none for pt_BR): its buttons stay English.
        translations->AddStdCatalog();
        if (translations->AddCatalog(CATALOG, wxLANGUAGE_ENGLISH_US))
            chosen_language = language;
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
