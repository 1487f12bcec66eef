// Addresses of the release-notes pages and the fallback page shown when one cannot be fetched.
#include "release_pages.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ReleasePages, AddressesLieUnderTheMetadataBase) {
    EXPECT_EQ(engine::product_page_url(L"http://u.test/meta/", L"tolvane"),
              L"http://u.test/meta/release_tolvane.html");
    EXPECT_EQ(engine::all_software_page_url(L"http://u.test/meta/"), L"http://u.test/meta/release_all.html");
}

TEST(ReleasePages, BaseComesFromTheEnvironmentWhenSet) {
    {
        ScopedEnv base("QUARROW_META_URL", std::string("http://127.0.0.1:8080/meta/"));
        EXPECT_EQ(engine::meta_base_url(), L"http://127.0.0.1:8080/meta/");
    }
    std::wstring built_in;
    {
        // An empty value counts as none (Windows cannot even hold one: setting it empty removes it).
        ScopedEnv empty("QUARROW_META_URL", std::string(""));
        built_in = engine::meta_base_url();
    }
    {
        ScopedEnv unset("QUARROW_META_URL", std::nullopt);
        EXPECT_EQ(engine::meta_base_url(), built_in);
    }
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
