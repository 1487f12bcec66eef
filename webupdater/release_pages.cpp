// Addresses of the release notes on the maker's server and the page shown in their place
// when they cannot be fetched.
#include "release_pages.h"

#include "paths.h"

#include "engine/ui_text.h"

#include <cstdlib>

#ifndef QUARROW_META_BASE_URL
#error "QUARROW_META_BASE_URL must be set by the build"
#endif

namespace engine {

std::wstring meta_base_url() {
    const char* overridden = std::getenv("QUARROW_META_URL");
    return widen_path(overridden != nullptr && overridden[0] != '\0' ? overridden : QUARROW_META_BASE_URL);
}

std::wstring product_page_url(const std::wstring& base, const std::wstring& product) {
    return base + L"release_" + product + L".html";
}

std::wstring all_software_page_url(const std::wstring& base) {
    return base + L"release_all.html";
}

namespace {

// A translated sentence as page text: a "<" or "&" of a language is no markup.
std::wstring html_text(const std::wstring& text) {
    std::wstring escaped;
    for (wchar_t c : text) {
        if (c == L'<')
            escaped += L"&lt;";
        else if (c == L'>')
            escaped += L"&gt;";
        else if (c == L'&')
            escaped += L"&amp;";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::wstring fallback_page(const std::wstring& site_url, const std::wstring& site_name) {
    const std::wstring link = L"<a href=\"" + site_url + L"\">" + site_name + L"</a>";
    const std::wstring visit =
        // TRANSLATORS: %s is the maker's name, shown as a link to its web site.
        fill_placeholders(html_text(tr(L"Alternatively, you can try visiting %s manually.")), {link});
    return L"<html><body><br><br><b>" +
           html_text(tr(L"Unable to load the software release log from the web.")) + L"<br>" +
           html_text(tr(L"Please check your internet connection and try again later.")) + L"<br><br>" +
           visit + L"</b></body></html>";
}

} // namespace engine
