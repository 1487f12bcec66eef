// tolvane-fetch's command line: what the update check writes, the program reads back unchanged,
// and a line it cannot read is refused rather than guessed at.
#include "fetch/fetch_options.h"

#include "engine/url_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// argv holds pointers into the strings of args, which stay valid for the call; argv[0] is the
// program name, and argc counts it.
bool parse(const std::vector<std::string>& args, std::string& url, UpdateFetchBounds& bounds,
           std::string& error) {
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parse_fetch_program_arguments(static_cast<int>(argv.size()), argv.data(), url, bounds, error);
}

} // namespace

TEST(FetchOptions, DefaultsAreTheLoadersOwnBounds) {
    const engine::url_loader loader;
    const UpdateFetchBounds bounds;
    // Each default bound must equal the same field of a default-made url_loader, one field at a
    // time.
    EXPECT_EQ(bounds.max_body_bytes, loader.max_body_bytes);
    EXPECT_EQ(bounds.connect_timeout_seconds, loader.connect_timeout_seconds);
    EXPECT_EQ(bounds.low_speed_bytes_per_second, loader.low_speed_bytes_per_second);
    EXPECT_EQ(bounds.low_speed_seconds, loader.low_speed_seconds);
    EXPECT_EQ(bounds.timeout_seconds, loader.timeout_seconds);
    EXPECT_EQ(bounds.max_redirects, loader.max_redirects);
}

TEST(FetchOptions, WrittenArgumentsReadBackUnchanged) {
    // The first field is 2^40, which needs more than 32 bits, and the last field is 0, so that
    // wide and zero values both go through the round trip.
    const UpdateFetchBounds changed{int64_t{1} << 40, 1, 2, 3, 4, 0};
    const std::string urls[] = {"http://127.0.0.1:8000/meta/release_tolvane.xml",
                                "--timeout", // a URL that looks like an option stays a URL
                                "https://x.example/a b;$(rm -rf ~)`id`"};
    // Two sets of bounds times three URLs make six round trips.
    for (const UpdateFetchBounds& bounds : {UpdateFetchBounds{}, changed}) {
        for (const std::string& url : urls) {
            SCOPED_TRACE(url);
            const std::vector<std::string> args = fetch_program_arguments("/p/tolvane-fetch", url, bounds);
            EXPECT_EQ(args.front(), "/p/tolvane-fetch");
            EXPECT_EQ(args.back(), url);
            // The writer always puts "--" just before the URL, so a URL that begins with "--"
            // cannot be read as an option.
            EXPECT_EQ(args[args.size() - 2], "--");
            std::string read_url, error;
            // Starts with 9 in every field, so comparing with bounds shows that parsing set every
            // field and did not leave these values.
            UpdateFetchBounds read_bounds{9, 9, 9, 9, 9, 9};
            ASSERT_TRUE(parse(args, read_url, read_bounds, error)) << error;
            EXPECT_EQ(read_url, url);
            EXPECT_EQ(read_bounds, bounds);
        }
    }
}

TEST(FetchOptions, RefusesWhatItCannotRead) {
    struct Case {
        std::vector<std::string> args;
        const char* error_part;
    };
    // Refused are: anything other than exactly one URL after "--", an unknown word before "--",
    // and an option value that is not a plain decimal with no sign or suffix. A value also fails
    // when it does not fit: 2147483648 is one past the largest 32-bit int, and 9223372036854775808
    // is one past the largest 64-bit int.
    const Case cases[] = {
        {{"f"}, "one URL"},
        {{"f", "--"}, "one URL"},
        {{"f", "--", "a", "b"}, "one URL"},
        {{"f", "http://x/"}, "unknown option http://x/"},
        {{"f", "--proxy", "1", "--", "u"}, "unknown option --proxy"},
        {{"f", "--timeout"}, "--timeout needs"},
        {{"f", "--timeout", "--", "u"}, "--timeout needs"},
        {{"f", "--timeout", "-1", "--", "u"}, "--timeout needs"},
        {{"f", "--timeout", "+1", "--", "u"}, "--timeout needs"},
        {{"f", "--timeout", "1s", "--", "u"}, "--timeout needs"},
        {{"f", "--timeout", "", "--", "u"}, "--timeout needs"},
        {{"f", "--timeout", "2147483648", "--", "u"}, "--timeout needs"},
        {{"f", "--max-body-bytes", "9223372036854775808", "--", "u"}, "--max-body-bytes needs"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args)
            joined += arg + " ";
        SCOPED_TRACE(joined);
        std::string url, error;
        UpdateFetchBounds bounds;
        EXPECT_FALSE(parse(c.args, url, bounds, error));
        // Only part of the message is matched, so wording may grow around it.
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
    // Options left out keep their defaults.
    std::string url, error;
    UpdateFetchBounds bounds;
    // Only the timeout is given; every other field must equal a default-made UpdateFetchBounds.
    ASSERT_TRUE(parse({"f", "--timeout", "7", "--", "u"}, url, bounds, error)) << error;
    UpdateFetchBounds expected;
    expected.timeout_seconds = 7;
    EXPECT_EQ(bounds, expected);
    EXPECT_EQ(url, "u");
}
