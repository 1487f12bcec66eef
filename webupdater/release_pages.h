// Addresses and fallback text of the release-notes pages.
#pragma once

#include <string>

namespace engine {

// The base address of release descriptions and notes, ending in "meta/": the environment's
// QUARROW_META_URL when set (test and staging servers), else the built-in one.
std::wstring meta_base_url();

std::wstring product_page_url(const std::wstring& base, const std::wstring& product);
std::wstring all_software_page_url(const std::wstring& base);

// The page shown where the release notes could not be fetched, pointing at the maker's site.
std::wstring fallback_page(const std::wstring& site_url, const std::wstring& site_name);

} // namespace engine
