// The link rule of the release-notes pages, as a table of link targets.
#include "link_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::link_action;

// One row pairing a link target with the action classify_link must choose for it.
struct link_case {
    const wchar_t* target;
    link_action expected;
};

// Read from the rows: an http or https scheme, in any letter case, is checked on the untrimmed
// text. It leads to update when the trimmed, upper-cased extension is exactly XML, and to browse
// otherwise. Any other text is ignored, including "http:/". A query after .xml makes the extension
// "XML?BUILD=7", so that link is browsed.
const link_case link_cases[] = {
    {L"http://example.test/meta/release_tolvane.xml", link_action::update},
    {L"HTTP://EXAMPLE.TEST/META/RELEASE_TOLVANE.XML", link_action::update},
    {L"http://example.test/release.Xml", link_action::update},
    {L"http://example.test/release.xml ", link_action::update},
    {L"  http://example.test/release.xml", link_action::ignore}, // the scheme is checked untrimmed
    {L"https://example.test/release.xml", link_action::update},
    {L"HTTPS://example.test/release.XML  ", link_action::update},
    {L"http://example.test/release.xml?build=7", link_action::browse},
    {L"http://example.test/notes.html", link_action::browse},
    {L"https://example.test/", link_action::browse},
    {L"http://example.test/download", link_action::browse},
    {L"http://", link_action::browse},
    {L"http:/", link_action::ignore},
    {L"ftp://example.test/release.xml", link_action::ignore},
    {L"mailto:news@example.test", link_action::ignore},
    {L"release.xml", link_action::ignore},
    {L"#top", link_action::ignore},
    {L"", link_action::ignore},
    {L"httpx://example.test/release.xml", link_action::ignore},
};

TEST(LinkRule, DecidesEachTargetByItsSchemeAndExtension) {
    for (const auto& c : link_cases) {
        // The pointer difference gives the failing row's index, since rows carry no names.
        EXPECT_EQ(engine::classify_link(c.target), c.expected) << "target index " << (&c - link_cases);
    }
}

// Everything after the last dot counts as the extension, including path and query text, so
// "dir.d/file" yields "D/FILE". No dot at all, or a dot at the very end, gives an empty extension.
TEST(LinkRule, ExtensionIsTheTrimmedUpperCasedTextAfterTheLastDot) {
    const struct {
        const wchar_t* target;
        const wchar_t* extension;
    } cases[] = {
        {L"http://a.test/r.xml", L"XML"},
        {L" http://a.test/r.tar.gz  ", L"GZ"},
        {L"http://a.test/r.xml?x=1", L"XML?X=1"},
        {L"http://a/b", L""},
        {L"http://a.test/dir.d/file", L"D/FILE"},
        {L"name.", L""},
        {L"   ", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::link_extension(c.target), c.extension) << "target index " << (&c - cases);
}

// Only blanks at either end are removed; an inner space stays, so the address is not otherwise
// rewritten.
TEST(LinkRule, AddressIsTheTargetTrimmedOfBlanks) {
    EXPECT_EQ(engine::link_address(L"http://a.test/r.xml "), L"http://a.test/r.xml");
    EXPECT_EQ(engine::link_address(L"  https://a.test/notes.html  "), L"https://a.test/notes.html");
    EXPECT_EQ(engine::link_address(L"http://a.test/a b.xml"), L"http://a.test/a b.xml");
}

} // namespace
