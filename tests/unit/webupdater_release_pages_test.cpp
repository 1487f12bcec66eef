// Addresses of the release-notes pages and the fallback page shown when one cannot be fetched.
#include "release_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ReleasePages, AddressesLieUnderTheMetadataBase) {
    EXPECT_EQ(engine::product_page_url(L"http://u.test/meta/", L"tolvane"),
              L"http://u.test/meta/release_tolvane.html");
    EXPECT_EQ(engine::all_software_page_url(L"http://u.test/meta/"), L"http://u.test/meta/release_all.html");
}

TEST(ReleasePages, BaseComesFromTheEnvironmentWhenSet) {
    setenv("QUARROW_META_URL", "http://127.0.0.1:8080/meta/", 1);
    EXPECT_EQ(engine::meta_base_url(), L"http://127.0.0.1:8080/meta/");
    setenv("QUARROW_META_URL", "", 1);
    const std::wstring built_in = engine::meta_base_url();
    unsetenv("QUARROW_META_URL");
    EXPECT_EQ(engine::meta_base_url(), built_in);
    EXPECT_TRUE(built_in.ends_with(L"meta/"));
}

TEST(ReleasePages, FallbackPagePointsAtTheMakersSite) {
    EXPECT_EQ(
        engine::fallback_page(L"https://www.quarrow.test/", L"Quarrow"),
        L"<html><body><br><br><b>Unable to load the software release log from the web.<br>Please check your "
        L"internet connection and try again later.<br><br>Alternatively, you can try visiting <a "
        L"href=\"https://www.quarrow.test/\">Quarrow</a> manually.</b></body></html>");
}

} // namespace
