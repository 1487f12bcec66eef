// Addresses of the release notes on the maker's server and the page shown in their place
// when they cannot be fetched.
#include "release_pages.h"

#include "paths.h"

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

std::wstring fallback_page(const std::wstring& site_url, const std::wstring& site_name) {
    return L"<html><body><br><br><b>Unable to load the software release log from the web.<br>Please check "
           L"your "
           L"internet connection and try again later.<br><br>Alternatively, you can try visiting <a href=" +
           (L"\"" + site_url + L"\">") + site_name + L"</a> manually.</b></body></html>";
}

} // namespace engine
