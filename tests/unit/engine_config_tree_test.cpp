// The configuration tree read from XML in memory: mapping of elements and attributes, lookups,
// number reading, and failed loads that must leave an empty tree and an error text behind.
#include "engine/config_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Passes the view's pointer and length, so the parser gets exactly those bytes; a prefix made with
// substr points into the same literal, so the byte after its end is the next document byte and not
// a zero.
bool load(engine::config_file& file, std::string_view xml) {
    return file.load_xml(xml.data(), xml.size());
}

// The error texts added since construction.
class ErrorsSince {
  public:
    // Remembers how long the global error list is now, so that added() returns only texts added
    // later and texts from earlier tests do not count; added() needs the list not to have been
    // shortened since.
    ErrorsSince() : start_(engine::error_list::entries().size()) {}
    std::vector<std::wstring> added() const {
        // auto deduces a value type, so this is a local copy of the list, and the slice is taken
        // from that copy.
        auto all = engine::error_list::entries();
        return {all.begin() + static_cast<std::ptrdiff_t>(start_), all.end()};
    }

  private:
    std::size_t start_;
};

// The state of a newly made file and the state that every failed load must leave behind: no name,
// no children and no properties.
void expect_empty(const engine::config_element& root) {
    EXPECT_EQ(root.name, L"");
    EXPECT_TRUE(root.children.empty());
    EXPECT_TRUE(root.properties.empty());
}

// Turns a missing node or a missing property into a marker text, so one EXPECT_EQ shows which
// lookup failed and never dereferences null.
std::wstring property_text(const engine::config_element* node, const std::wstring& name) {
    if (node == nullptr)
        return L"<no node>";
    const engine::config_property* property = node->get_property(name);
    return property == nullptr ? L"<no property>" : property->as_string();
}

// Shared by several tests: a declaration and a comment come before the root, and the root has
// three children, two named release with notes between them. The first release has an
// entity-encoded url and a build value with leading blanks; the second holds two download
// elements.
const std::string_view release_description = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- release description -->
<info product="tolvane">
    <release version="2.1" build="  214" url="http://host/a?x=1&amp;y=&quot;2&quot;"/>
    <notes/>
    <release version="2.0" build="200">
        <download size="1024" mirror="first"/>
        <download size="2048" mirror="second"/>
    </release>
</info>
)";

} // namespace

TEST(ConfigFile, StartsWithAnEmptyTopNode) {
    engine::config_file file;
    expect_empty(file.root());
}

TEST(ConfigFile, MapsElementsToNodesAndAttributesToValuesAfterDeclarationAndComment) {
    engine::config_file file;
    ASSERT_TRUE(load(file, release_description));

    const engine::config_element& root = file.root();
    EXPECT_EQ(root.name, L"info");
    EXPECT_EQ(property_text(&root, L"product"), L"tolvane");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0]->name, L"release");
    EXPECT_EQ(root.children[1]->name, L"notes");
    EXPECT_EQ(root.children[2]->name, L"release");

    const engine::config_element* first = root.get_child_by_name(L"release", 0);
    EXPECT_EQ(property_text(first, L"version"), L"2.1");
    EXPECT_EQ(property_text(first, L"url"), L"http://host/a?x=1&y=\"2\"") << "entities decoded";
    // The blanks stay in the stored text, yet as_int below still reads 214, because it skips
    // leading blanks as atoi does.
    EXPECT_EQ(property_text(first, L"build"), L"  214") << "attribute blanks kept";
    ASSERT_NE(first->get_property(L"build"), nullptr);
    EXPECT_EQ(first->get_property(L"build")->as_int(), 214);

    // Index 1 among the children named release is root.children[2], because the notes element
    // between them is not counted.
    const engine::config_element* second = root.get_child_by_name(L"release", 1);
    ASSERT_NE(second, nullptr);
    // Index 1 among the downloads is the second one, with mirror "second" and size 2048.
    const engine::config_element* mirror = second->get_child_by_name(L"download", 1);
    EXPECT_EQ(property_text(mirror, L"mirror"), L"second");
    EXPECT_EQ(mirror->get_property(L"size")->as_int(), 2048);
}

TEST(ConfigElement, FindsChildrenByExactNameAndIndexAmongThatName) {
    engine::config_file file;
    ASSERT_TRUE(load(file, release_description));
    const engine::config_element& root = file.root();

    // The index counts only children with that exact name: release 0 is children[0], release 1 is
    // children[2].
    EXPECT_EQ(root.get_child_by_name(L"release", 0), root.children[0].get());
    EXPECT_EQ(root.get_child_by_name(L"release", 1), root.children[2].get()) << "other names are not counted";
    EXPECT_EQ(root.get_child_by_name(L"release", 2), nullptr);
    // A negative index gives null, the same as one past the last match.
    EXPECT_EQ(root.get_child_by_name(L"release", -1), nullptr);
    EXPECT_EQ(root.get_child_by_name(L"notes", 0), root.children[1].get());
    // Names are compared exactly, so a change of case or one extra letter finds nothing.
    EXPECT_EQ(root.get_child_by_name(L"Release", 0), nullptr);
    EXPECT_EQ(root.get_child_by_name(L"releases", 0), nullptr);
    EXPECT_EQ(root.get_child_by_name(L"download", 0), nullptr) << "grandchildren are not children";
}

TEST(ConfigElement, LooksUpPropertiesByExactName) {
    engine::config_file file;
    ASSERT_TRUE(load(file, release_description));
    const engine::config_element* release = file.root().get_child_by_name(L"release", 0);
    ASSERT_NE(release, nullptr);

    EXPECT_TRUE(release->has_property(L"version"));
    EXPECT_FALSE(release->has_property(L"Version"));
    EXPECT_FALSE(release->has_property(L"value"));
    EXPECT_EQ(release->get_property(L"Version"), nullptr);
    // Exactly the three attributes written on the first release (version, build and url), with
    // nothing added.
    EXPECT_EQ(release->properties.size(), 3u);

    const engine::config_element* notes = file.root().get_child_by_name(L"notes", 0);
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->properties.empty());
    EXPECT_FALSE(notes->has_property(L"value"));
    EXPECT_EQ(notes->get_property(L"value"), nullptr);
}

TEST(ConfigFile, SkipsTextCommentsCdataAndInstructionsInsideElements) {
    engine::config_file file;
    ASSERT_TRUE(load(file, "<root a='1'>text<!-- <hidden/> --><![CDATA[<cdata/>]]><first/>more"
                           "<?tool run?><second b='2'>inner</second></root>"));
    const engine::config_element& root = file.root();
    // The "<hidden/>" inside the comment and the "<cdata/>" inside CDATA do not become elements,
    // and text and the processing instruction add nothing, so only first and second are left.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0]->name, L"first");
    EXPECT_EQ(root.children[1]->name, L"second");
    EXPECT_TRUE(root.children[1]->children.empty());
    EXPECT_EQ(property_text(root.children[1].get(), L"b"), L"2");
    EXPECT_EQ(root.properties.size(), 1u);
}

TEST(ConfigFile, WidensEachByteToTheCharacterOfTheSameCode) {
    engine::config_file file;
    // No declaration: single-byte text, so 0xE9 is one character; UTF-8 "é" stays two bytes.
    ASSERT_TRUE(load(file, "<r latin='caf\xE9' utf8='caf\xC3\xA9'/>"));
    EXPECT_EQ(property_text(&file.root(), L"latin"), L"caf\u00E9");
    EXPECT_EQ(property_text(&file.root(), L"utf8"), L"caf\u00C3\u00A9");
}

TEST(ConfigProperty, AsIntReadsLikeAtoiAndSaturatesOutOfRange) {
    struct Case {
        std::wstring value;
        int expected;
    };
    // The table follows atoi: C-locale blanks are skipped, then at most one sign, then decimal
    // digits up to the first non-digit. Hex prefixes and exponents stop reading early, and a value
    // out of range clamps. For example, "2147483648" is one past INT_MAX and gives INT_MAX, and
    // "+-3" gives 0 because a second sign is not read.
    const Case cases[] = {
        {L"  42abc", 42},
        {L"abc", 0},
        {L"", 0},
        {L"-7", -7},
        {L"+3", 3},
        {L"007", 7},
        {L"\t\n\v\f\r 15", 15},
        {L"12 34", 12},
        {L"1e3", 1},
        {L"0x10", 0},
        {L"- 5", 0},
        {L"+-3", 0},
        {L"-", 0},
        {L"\u00A042", 0}, // a no-break space is not a blank
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"2147483648", INT_MAX},
        {L"-2147483649", INT_MIN},
        {L"99999999999999999999999", INT_MAX},
        {L"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        // A new property for each case; as_string must return the stored text unchanged whatever
        // as_int made of it.
        engine::config_property property;
        property.value = c.value;
        EXPECT_EQ(property.as_int(), c.expected) << "value \"" << testing::PrintToString(c.value) << "\"";
        EXPECT_EQ(property.as_string(), c.value);
    }
}

TEST(ConfigFile, ZeroByteDocumentFailsToLoad) {
    engine::config_file file;
    ErrorsSince errors;
    // A valid pointer with zero length: the '<' must not be read, and because the pointer is not
    // null, only the load error is added.
    const char byte = '<';
    EXPECT_FALSE(file.load_xml(&byte, 0));
    EXPECT_EQ(errors.added(), std::vector<std::wstring>{L"Unable to load configuration."});
    expect_empty(file.root());
}

TEST(ConfigFile, NullBytesReportTheMemoryFileAndTheLoadInThatOrder) {
    engine::config_file file;
    ErrorsSince errors;
    // A null pointer with a nonzero size: the memory-file error comes first, then the load error,
    // and the vector comparison checks that order.
    EXPECT_FALSE(file.load_xml(nullptr, 16));
    EXPECT_EQ(errors.added(),
              (std::vector<std::wstring>{L"Unable to initialize memory file due to null pointer.",
                                         L"Unable to load configuration."}));
    expect_empty(file.root());
}

TEST(ConfigFile, RejectsMalformedAndElementlessDocuments) {
    // Each document fails for its own reason: blanks only, no markup, an unclosed root, an
    // unfinished tag, an end tag with different case, mismatched names, an unterminated attribute
    // value, a repeated attribute, an unclosed child, a comment only, or a declaration with no
    // element. Each must add exactly one error text.
    const std::string_view documents[] = {
        "   ",
        "not xml at all",
        "<root>",
        "<root><release",
        "<root></Root>",
        "<a></b>",
        "<root a=\"x></root>",
        "<root a='1' a='2'/>",
        "<root><child></root>",
        "<!-- only a comment -->",
        "<?xml version=\"1.0\"?>",
    };
    for (std::string_view document : documents) {
        SCOPED_TRACE(std::string(document));
        engine::config_file file;
        ErrorsSince errors;
        EXPECT_FALSE(load(file, document));
        EXPECT_EQ(errors.added(), std::vector<std::wstring>{L"Unable to load configuration."});
        expect_empty(file.root());
    }
}

TEST(ConfigFile, RefusesHostileNestingWithoutCrashingButReadsOrdinaryDepth) {
    // A server could send a document nested deeply enough to overflow the parser's stack.
    const int hostile = 200000;
    // 200000 open tags followed by as many closes make a well-formed document that is far past the
    // nesting limit; the load must fail with one error text and not crash.
    std::string deep;
    for (int i = 0; i < hostile; ++i)
        deep += "<a>";
    for (int i = 0; i < hostile; ++i)
        deep += "</a>";
    engine::config_file file;
    ErrorsSince errors;
    EXPECT_FALSE(load(file, deep));
    EXPECT_EQ(errors.added(), std::vector<std::wstring>{L"Unable to load configuration."});

    // The '>' inside the root's attribute and the "/>" inside each b value must not end a tag.
    // Each round adds one empty <a/> and one open <a>, so the document is 101 levels deep with the
    // root, which is under the limit of 256 tested below. The same file is reused after the failed
    // load.
    std::string ordinary = "<r x='>'>";
    for (int i = 0; i < 100; ++i)
        ordinary += "<a b=\"/>\"/><a>";
    for (int i = 0; i < 100; ++i)
        ordinary += "</a>";
    ordinary += "</r>";
    EXPECT_TRUE(load(file, ordinary));
}

// A download cut short after a UTF-8 lead byte: the parser must not read past the bytes (the
// address sanitizer build shows an over-read), and the cut document fails to load.
TEST(ConfigFile, DocumentEndingInALoneLeadByteFailsWithoutReadingPastIt) {
    // Each start stops inside an attribute value or after '&' in text, and each lead is an
    // unfinished byte sequence; the loops try all 4 × 5 combinations.
    const std::string_view starts[] = {"<?xml version=\"1.0\"?><r a=\"&", "<?xml version=\"1.0\"?><r a=\"",
                                       "\xEF\xBB\xBF<r a='&", "<?xml version='1.0' encoding='UTF-8'?><r>&"};
    const std::string_view leads[] = {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F\x98"};
    for (std::string_view start : starts) {
        for (std::string_view lead : leads) {
            const std::string document = std::string(start) + std::string(lead);
            SCOPED_TRACE(document);
            // A vector holding exactly the document's bytes, with nothing after them, so any read
            // past the end leaves the buffer.
            std::vector<char> exact(document.begin(), document.end());
            engine::config_file file;
            EXPECT_FALSE(file.load_xml(exact.data(), exact.size()));
            expect_empty(file.root());
        }
    }
}

TEST(ConfigFile, Utf8DocumentsReadStrayBytesAsReplacementCharacters) {
    // Declared (or marked) UTF-8: a stray byte becomes U+FFFD, whose three bytes widen one by one.
    const std::string_view documents[] = {"<?xml version=\"1.0\"?><r v='caf\xE9' w='x'/>",
                                          "\xEF\xBB\xBF<r v='caf\xE9' w='x'/>"};
    for (std::string_view document : documents) {
        SCOPED_TRACE(std::string(document));
        engine::config_file file;
        ASSERT_TRUE(load(file, document));
        // The stray byte does not hide the next attribute: after the replacement, w is read
        // normally.
        EXPECT_EQ(property_text(&file.root(), L"v"), L"caf\u00EF\u00BF\u00BD");
        EXPECT_EQ(property_text(&file.root(), L"w"), L"x");
    }
}

// Nesting is counted by the document's real end tags: "</" inside comments, attribute values,
// CDATA or instructions does not make room for more.
TEST(ConfigFile, EndTagLookalikesDoNotLiftTheNestingLimit) {
    const std::string lookalikes[] = {"<!--" + std::string(2000, '<') + "</</</-->", "<x a='</</</'/>",
                                      "<![CDATA[</</</]]>", "<?pi </</</?>"};
    for (const std::string& lookalike : lookalikes) {
        SCOPED_TRACE(lookalike);
        std::string noise;
        for (int i = 0; i < 400; ++i)
            noise += lookalike;
        // Each of the 300 opens is followed by 400 copies of the lookalike, so there are 1200 "</"
        // per level that must not be counted as closes; 300 levels is over the limit, so the load
        // must fail.
        std::string deep;
        for (int i = 0; i < 300; ++i)
            deep += "<a>" + noise;
        for (int i = 0; i < 300; ++i)
            deep += "</a>";
        engine::config_file file;
        EXPECT_FALSE(load(file, deep));
    }
    // 256 levels, empty innermost element included, still load; 257 do not.
    for (const int levels : {256, 257}) {
        // levels - 1 open tags, each followed by a comment holding "</a></a>", then an empty
        // innermost <a/>. With 256 levels this is 255 opens plus 1 and loads; with 257 it fails.
        std::string nested;
        for (int i = 1; i < levels; ++i)
            nested += "<a><!--</a></a>-->";
        nested += "<a/>";
        for (int i = 1; i < levels; ++i)
            nested += "</a>";
        engine::config_file file;
        EXPECT_EQ(load(file, nested), levels == 256) << levels << " levels";
    }
}

TEST(ConfigFile, RejectsEveryTruncationOfAValidDocument) {
    std::string_view document = release_description;
    document.remove_suffix(1); // the final line break: every shorter prefix lacks the closing '>'
    // Every proper prefix, from zero bytes up to one short of the full text, must fail; only the
    // number of added texts is checked, and it must be exactly one.
    for (std::size_t length = 0; length < document.size(); ++length) {
        engine::config_file file;
        ErrorsSince errors;
        EXPECT_FALSE(load(file, document.substr(0, length))) << "prefix of " << length << " bytes";
        EXPECT_EQ(errors.added().size(), 1u);
        expect_empty(file.root());
    }
}

TEST(ConfigFile, ReadsExactlyTheGivenBytes) {
    // No terminating zero after the bytes: an over-read shows up under the address sanitizer.
    const std::string_view text = "<root v='1'/><broken";
    std::vector<char> exact(text.begin(), text.end());
    engine::config_file file;
    EXPECT_FALSE(file.load_xml(exact.data(), exact.size()));

    // 13 bytes. Loading only this prefix of the same buffer succeeds, which shows that the
    // "<broken" after the given length is never looked at.
    const std::size_t root_only = std::strlen("<root v='1'/>");
    ASSERT_TRUE(file.load_xml(exact.data(), root_only));
    EXPECT_EQ(file.root().name, L"root");
    EXPECT_EQ(property_text(&file.root(), L"v"), L"1");

    // A zero byte ends the text, as for any zero-terminated document.
    const char with_zero[] = {'<', 'a', '/', '>', '\0', '<', 'b'};
    // sizeof is 7, but the text ends at the zero, so the "<b" after it is ignored and the root is
    // a.
    ASSERT_TRUE(file.load_xml(with_zero, sizeof with_zero));
    EXPECT_EQ(file.root().name, L"a");
}

TEST(ConfigFile, ReloadReplacesTheEarlierTreeCompletely) {
    engine::config_file file;
    ASSERT_TRUE(load(file, release_description));

    // The second load goes into the same file object, which still holds the first tree.
    ASSERT_TRUE(load(file, "<other x='9'><release build='5'/></other>"));
    const engine::config_element& root = file.root();
    EXPECT_EQ(root.name, L"other");
    ASSERT_EQ(root.children.size(), 1u);
    // Only one release exists now, so index 1 must not find the second release of the earlier
    // tree.
    EXPECT_EQ(root.get_child_by_name(L"release", 1), nullptr);
    EXPECT_EQ(root.get_child_by_name(L"notes", 0), nullptr);
    EXPECT_FALSE(root.has_property(L"product"));
    EXPECT_EQ(property_text(&root, L"x"), L"9");
    EXPECT_EQ(root.get_child_by_name(L"release", 0)->get_property(L"build")->as_int(), 5);
    EXPECT_FALSE(root.children[0]->has_property(L"version"));

    // A failed reload leaves nothing of the earlier tree behind, and the file stays usable.
    EXPECT_FALSE(load(file, "<broken"));
    expect_empty(file.root());
    ASSERT_TRUE(load(file, "<again/>"));
    EXPECT_EQ(file.root().name, L"again");
    EXPECT_TRUE(file.root().children.empty());
}

TEST(MemoryFile, KeepsAZeroTerminatedCopyOfTheBytes) {
    char source[] = {'<', 'a', '/', '>'};
    engine::memory_file memory;
    // init copies the bytes: the change to source afterwards does not show, and text() ends with a
    // zero, so EXPECT_STREQ can read it. size() counts only the 4 given bytes.
    ASSERT_TRUE(memory.init(source, sizeof source));
    source[1] = 'z';
    EXPECT_EQ(memory.size(), 4u);
    EXPECT_STREQ(memory.text(), "<a/>");

    ErrorsSince errors;
    // A failed init on a memory file that already holds bytes adds one error text and drops the
    // earlier contents, so size() goes back to 0.
    EXPECT_FALSE(memory.init(nullptr, 4));
    EXPECT_EQ(errors.added(),
              std::vector<std::wstring>{L"Unable to initialize memory file due to null pointer."});
    EXPECT_EQ(memory.size(), 0u);
}

TEST(ErrorList, KeepsTextsInTheOrderAdded) {
    // The list is global and shared by all tests, so only the texts added here are compared.
    ErrorsSince errors;
    engine::error_list::add(L"first");
    engine::error_list::add(L"second");
    EXPECT_EQ(errors.added(), (std::vector<std::wstring>{L"first", L"second"}));
}
