// Both readers of a release description on the same documents: the web updater's over
// engine::config_element and the alarm program's over the engine library's nodes.
#include "engine/release_info.h"
#include "update/release_info.h"

#include "vemo_system/config.h"
#include "vemo_system/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A release element holding the nine fields, with some values replaced.
std::string release(const std::string& build = "7", const std::string& size = "1048576",
                    const std::string& skip = "", const std::string& extra = "") {
    // Builds one release element with the nine required fields as value attributes. skip drops the
    // field of that name, and extra is added just before the closing tag.
    std::string xml = "<release>";
    const std::pair<const char*, std::string> fields[] = {
        {"build", build},
        {"version", "2.1"},
        {"date", "2026-03-01"},
        {"download_link", "https://downloads.quarrow.example/tolvane-2.1.run"},
        {"size", size},
        {"filename", "tolvane-2.1.run"},
        {"signature", "0123456789abcdef0123456789abcdef"},
        {"pad_file", "https://www.quarrow.example/pad/tolvane.xml"},
        {"description", "Tolvane 2.1"}};
    for (const auto& [name, value] : fields) {
        // An empty skip matches no field name, so by default all nine are written.
        if (skip == name)
            continue;
        xml += std::string("<") + name + " value=\"" + value + "\"/>";
    }
    return xml + extra + "</release>";
}

std::string document(const std::string& body, const std::string& root = "tolvane") {
    // Puts the body under a root after an XML declaration and a comment, so both parsers must step
    // past them.
    return "<?xml version=\"1.0\"?>\n<!-- published -->\n<" + root + ">" + body + "</" + root + ">";
}

// What each reader made of one document: the updater's optional result, plus the alarm reader's
// accept flag and fields.
struct Readings {
    std::optional<engine::ReleaseInfo> updater;
    bool alarm_accepted = false;
    AlarmReleaseInfo alarm;
};

// Parses the same text twice, once per library. A reader runs only when its parser accepted the
// text, so unparsable input leaves both unaccepted.
Readings read_both(const std::string& xml) {
    Readings r;
    engine::config_file file;
    if (file.load_xml(xml.data(), xml.size()))
        r.updater = engine::read_release_info(&file.root());

    // The engine library parses from a memory block, released once the config is loaded. The
    // config is released after the alarm reader is done.
    engine::MemoryBlock_t* block = engine::MemoryBlock::create(xml.data(), xml.size());
    engine::ConfigFile_t* config = engine::ConfigFile::load_xml(block);
    engine::MemoryBlock::release(block);
    if (config != nullptr) {
        r.alarm_accepted = read_alarm_release_info(engine::ConfigFile::get_root(config), r.alarm);
        engine::ConfigFile::release(config);
    }
    return r;
}

} // namespace

// Both readers accept or reject each document alike and differ only in how a number is read.
TEST(ReleaseInfo, BothReadersApplyTheSameShapeRules) {
    struct Case {
        const char* what;
        std::string xml;
        bool accepted;
        int updater_build; // atoi-style
        int alarm_build;   // the engine library's integer read, 0 when unreadable
        int size;          // read by the updater only
    };
    // "<release>" is 9 characters and "</release>" is 10, so substr(9) drops the opening tag and
    // size() − 19 drops both tags. In the no-value case this puts a valueless version ahead of the
    // real one. Acceptance depends on the first release under the root and the first of each
    // field. The root's name is not checked, but child names are matched exactly.
    const Case cases[] = {
        {"complete", document(release()), true, 7, 7, 1048576},
        {"root name is not read", document(release(), "anything_at_all"), true, 7, 7, 1048576},
        {"size with a word after the digits", document(release("7", "1048576 bytes")), true, 7, 7, 1048576},
        {"negative build", document(release("-3")), true, -3, -3, 1048576},
        {"build with a word after the digits", document(release("12abc")), true, 12, 0, 1048576},
        {"build without digits", document(release("new")), true, 0, 0, 1048576},
        {"second release ignored", document(release("3") + release("9")), true, 3, 3, 1048576},
        {"first of each field used",
         document(release("5", "1048576", "", "<build value=\"9\"/><size value=\"1\"/>")), true, 5, 5,
         1048576},
        {"other children and attributes ignored",
         document(release("7", "1048576", "", "<notes value=\"x\" lang=\"en\"/>")), true, 7, 7, 1048576},
        {"missing pad_file", document(release("7", "1048576", "pad_file")), false, 0, 0, 0},
        {"missing build", document(release("7", "1048576", "build")), false, 0, 0, 0},
        {"missing description", document(release("7", "1048576", "description")), false, 0, 0, 0},
        {"field without value", document("<release><build value=\"7\"/><version/>" + release().substr(9)),
         false, 0, 0, 0},
        {"first release incomplete", document(release("7", "1", "signature") + release("9")), false, 0, 0, 0},
        {"no release", document("<releases/>"), false, 0, 0, 0},
        {"names compared exactly",
         document("<Release>" + release().substr(9, release().size() - 19) + "</Release>"), false, 0, 0, 0},
        {"release is not the root itself", release(), false, 0, 0, 0},
        {"not XML", "build=7", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Readings r = read_both(c.xml);
        EXPECT_EQ(r.updater.has_value(), c.accepted);
        EXPECT_EQ(r.alarm_accepted, c.accepted);
        // Values are compared only where both readers accepted, since a rejected reading holds
        // nothing to compare.
        if (!c.accepted || !r.updater || !r.alarm_accepted)
            continue;
        EXPECT_EQ(r.updater->build, c.updater_build);
        EXPECT_EQ(r.alarm.build, c.alarm_build);
        // Only the updater reads size, and "1048576 bytes" gives 1048576 just as "12abc" gives
        // build 12.
        EXPECT_EQ(r.updater->size, c.size);
    }
}

// The parser decodes entities and the texts are otherwise kept. The leading blank in " 42" does
// not stop the size from being read.
TEST(ReleaseInfo, UpdaterKeepsEveryTextFieldUnchanged) {
    const std::string xml = document(
        "<release><build value=\"1\"/><version value=\"2.1 &amp; more\"/><date value=\"d\"/>"
        "<download_link value=\"https://h/x.run?a=1&amp;b=2\"/><size value=\" 42\"/><filename "
        "value=\"x.run\"/>"
        "<signature value=\"ABCDEF\"/><pad_file value=\"\"/><description value=\"desc\"/></release>");
    const Readings r = read_both(xml);
    ASSERT_TRUE(r.updater.has_value());
    EXPECT_EQ(r.updater->version, L"2.1 & more");
    EXPECT_EQ(r.updater->date, L"d");
    EXPECT_EQ(r.updater->download_link, L"https://h/x.run?a=1&b=2");
    EXPECT_EQ(r.updater->size, 42);
    EXPECT_EQ(r.updater->filename, L"x.run");
    EXPECT_EQ(r.updater->signature, L"ABCDEF"); // no case folding: the download's check decides
    EXPECT_EQ(r.updater->pad_file, L"");        // present but empty still counts
    EXPECT_EQ(r.updater->description, L"desc");
    EXPECT_TRUE(r.alarm_accepted);
}

// A null root is rejected by both readers rather than read.
TEST(ReleaseInfo, NoRootGivesNone) {
    EXPECT_FALSE(engine::read_release_info(nullptr).has_value());
    AlarmReleaseInfo info;
    EXPECT_FALSE(read_alarm_release_info(nullptr, info));
}

// sha256 and ed25519 are optional. Present with a value they are kept, and an empty value is kept
// as an empty text. A child without a value attribute counts as absent, and the first of each is
// used.
TEST(ReleaseInfo, TheTwoOptionalFieldsAreReadWhenPresentAndIgnoredByTheAlarmProgram) {
    const std::string sha256 = "<sha256 value=\"" + std::string(64, 'a') + "\"/>";
    const std::string ed25519 = "<ed25519 value=\"c2lnbmF0dXJl\"/>";
    struct {
        const char* what;
        std::string extra;
        std::optional<std::wstring> sha256, ed25519;
    } cases[] = {
        {"neither", "", std::nullopt, std::nullopt},
        {"both", sha256 + ed25519, std::wstring(64, L'a'), L"c2lnbmF0dXJl"},
        {"sha256 only", sha256, std::wstring(64, L'a'), std::nullopt},
        {"ed25519 only", ed25519, std::nullopt, L"c2lnbmF0dXJl"},
        {"present but empty", "<sha256 value=\"\"/><ed25519 value=\"\"/>", L"", L""},
        {"without a value", "<sha256/><ed25519 text=\"x\"/>", std::nullopt, std::nullopt},
        {"first of each used", ed25519 + "<ed25519 value=\"b3RoZXI=\"/>", std::nullopt, L"c2lnbmF0dXJl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Readings r = read_both(document(release("7", "1048576", "", c.extra)));
        ASSERT_TRUE(r.updater.has_value());
        EXPECT_EQ(r.updater->sha256, c.sha256);
        EXPECT_EQ(r.updater->ed25519, c.ed25519);
        EXPECT_EQ(r.updater->size, 1048576);
        EXPECT_TRUE(r.alarm_accepted);
        EXPECT_EQ(r.alarm.build, 7);
    }
    // They are never a substitute for one of the nine.
    const Readings r = read_both(document(release("7", "1048576", "signature", sha256 + ed25519)));
    EXPECT_FALSE(r.updater.has_value());
    EXPECT_FALSE(r.alarm_accepted);
}

// product and ed25519_v2 follow the same optional rules, with ed25519_v2 read as its own field.
TEST(ReleaseInfo, TheProductAndTheSecondSignatureAreReadWhenPresent) {
    struct {
        const char* what;
        std::string extra;
        std::optional<std::wstring> product, ed25519_v2;
    } cases[] = {
        {"neither", "", std::nullopt, std::nullopt},
        {"both", "<product value=\"tolvane\"/><ed25519_v2 value=\"djI=\"/>", L"tolvane", L"djI="},
        {"product only", "<product value=\"other\"/>", L"other", std::nullopt},
        {"without a value", "<product/><ed25519_v2 text=\"x\"/>", std::nullopt, std::nullopt},
        {"first of each used", "<product value=\"a\"/><product value=\"b\"/>", L"a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Readings r = read_both(document(release("7", "1048576", "", c.extra)));
        ASSERT_TRUE(r.updater.has_value());
        EXPECT_EQ(r.updater->product, c.product);
        EXPECT_EQ(r.updater->ed25519_v2, c.ed25519_v2);
        // A present ed25519_v2 does not fill ed25519, which stays absent in every case here.
        EXPECT_EQ(r.updater->ed25519, std::nullopt);
        EXPECT_TRUE(r.alarm_accepted);
    }
}
