// Configuration trees through real XML files on disk: round trips, text escaping, hand-written
// and broken files, and the atomic save.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "vemo_system/config.h"
#include "vemo_system/files.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Lets a loaded or created tree be compared with nullptr and freed on every way out of a test,
// including an ASSERT that returns early.
struct FileDeleter {
    void operator()(ConfigFile_t* file) const { ConfigFile::release(file); }
};
using File = std::unique_ptr<ConfigFile_t, FileDeleter>;

// One file-system handle per test, as the program keeps one for its whole run.
class Disk {
  public:
    // One FileSystem handle for the Disk's lifetime; copying is deleted so the handle is released
    // exactly once.
    Disk() : fs_(FileSystem::create()) {}
    ~Disk() { FileSystem::release(fs_); }
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    // A failed load gives an empty File, which the tests compare with nullptr.
    File load(const fs::path& path) { return File(ConfigFile::load_xml(fs_, wide(path))); }
    bool save(const File& file, const fs::path& path) {
        return ConfigFile::save_xml(fs_, file.get(), wide(path));
    }
    // Static so tests without a Disk can build wide paths too; the bytes of path.string() are
    // decoded by Files::from_utf8.
    static std::wstring wide(const fs::path& path) { return Files::from_utf8(path.string()); }

  private:
    FileSystem_t* fs_;
};

// The block is released before the tree is returned, so every test using this also checks that the
// loaded tree keeps no hold on the block's bytes.
File load_from_memory(const std::string& bytes) {
    MemoryBlock_t* block = MemoryBlock::create(bytes.data(), bytes.size());
    File file(ConfigFile::load_xml(block));
    MemoryBlock::release(block);
    return file;
}

// get_value_string leaves its output alone when the value is absent, so the <missing> preset tells
// an absent value from an empty one.
std::wstring string_value(const ConfigNode_t* node, const std::wstring& name) {
    std::wstring out = L"<missing>";
    ConfigNode::get_value_string(node, name, out);
    return out;
}

// Sorted, because directory_iterator gives no fixed order and the lists are compared before and
// after a save.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(ConfigFile, SavedTreeLoadsBackWithValuesAndChildrenInOrder) {
    TempDir dir;
    Disk disk;
    File file(ConfigFile::create_empty());
    ConfigNode_t* root = ConfigFile::get_root(file.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ConfigNode::get_name(root), L"config");
    // The root of an empty tree is named config; renaming it shows the saved root keeps the new
    // name.
    ConfigNode::rename(root, L"alarms");
    // Same-named children interleaved with another name: indexes count only their own name.
    for (int i = 0; i < 3; ++i) {
        ConfigNode_t* alarm = ConfigNode::create_child(root, L"alarm");
        ConfigNode::set_value_string(alarm, L"name", L"Alarm " + std::to_wstring(i));
        // The extremes of int32_t and a negative value in between, to catch a lost sign or
        // overflow in the text form.
        ConfigNode::set_value_int(alarm, L"days", i == 0 ? INT32_MIN : i == 1 ? -12 : INT32_MAX);
        ConfigNode::set_value_bool(alarm, L"active", i != 1);
        // Children at two depths under each alarm, with a value only on visual, show that
        // structure below the first level survives.
        ConfigNode_t* effect = ConfigNode::create_child(alarm, L"effect");
        ConfigNode::set_value_int(ConfigNode::create_child(effect, L"visual"), L"fade_in", i);
        ConfigNode::create_child(effect, L"audio");
        // A note after each alarm makes the root's children alternate alarm, note: alarm i sits at
        // index 2i, 6 children in all.
        ConfigNode::create_child(root, L"note");
    }
    ASSERT_TRUE(disk.save(file, dir / "alarms.xml"));

    File loaded = disk.load(dir / "alarms.xml");
    ASSERT_NE(loaded, nullptr);
    ConfigNode_t* top = ConfigFile::get_root(loaded.get());
    EXPECT_EQ(ConfigNode::get_name(top), L"alarms");
    ASSERT_EQ(ConfigNode::get_child_count(top), 6);
    EXPECT_EQ(ConfigNode::get_name(ConfigNode::get_child_at(top, 1)), L"note");
    ASSERT_EQ(ConfigNode::get_child_count_by_name(top, L"alarm"), 3);
    // Index 3 is past the three alarms, names compare case-sensitively, and a negative index finds
    // nothing.
    EXPECT_EQ(ConfigNode::get_child_by_name(top, L"alarm", 3), nullptr);
    EXPECT_EQ(ConfigNode::get_child_by_name(top, L"Alarm", 0), nullptr);
    EXPECT_EQ(ConfigNode::get_child_by_name(top, L"alarm", -1), nullptr);
    const int32_t days[] = {INT32_MIN, -12, INT32_MAX};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ConfigNode_t* alarm = ConfigNode::get_child_by_name(top, L"alarm", i);
        EXPECT_EQ(alarm, ConfigNode::get_child_at(top, 2 * i));
        EXPECT_EQ(string_value(alarm, L"name"), L"Alarm " + std::to_wstring(i));
        int32_t number = 0;
        EXPECT_TRUE(ConfigNode::get_value_int(alarm, L"days", number));
        EXPECT_EQ(number, days[i]);
        // Preset to the opposite of the saved value, so a get that wrote nothing would fail the
        // next check.
        bool active = i == 1;
        EXPECT_TRUE(ConfigNode::get_value_bool(alarm, L"active", active));
        EXPECT_EQ(active, i != 1);
        ConfigNode_t* effect = ConfigNode::get_child_by_name(alarm, L"effect", 0);
        ASSERT_EQ(ConfigNode::get_child_count(effect), 2);
        EXPECT_EQ(ConfigNode::get_name(ConfigNode::get_child_at(effect, 0)), L"visual");
        EXPECT_EQ(ConfigNode::get_name(ConfigNode::get_child_at(effect, 1)), L"audio");
        EXPECT_TRUE(ConfigNode::get_value_int(ConfigNode::get_child_at(effect, 0), L"fade_in", number));
        EXPECT_EQ(number, i);
        // check_child_exists looks only at direct children: visual lies one level further down,
        // under effect.
        EXPECT_TRUE(ConfigNode::check_child_exists(alarm, L"effect"));
        EXPECT_FALSE(ConfigNode::check_child_exists(alarm, L"visual"));
    }
}

TEST(ConfigFile, EmptyTreeSavesAsConfigRootAlone) {
    TempDir dir;
    Disk disk;
    File file(ConfigFile::create_empty());
    ASSERT_TRUE(disk.save(file, dir / "settings.xml"));
    const std::string text = read_text_file(dir / "settings.xml");
    // rfind with start 0 checks that the text begins with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    File loaded = disk.load(dir / "settings.xml");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ConfigNode::get_name(ConfigFile::get_root(loaded.get())), L"config");
    EXPECT_EQ(ConfigNode::get_child_count(ConfigFile::get_root(loaded.get())), 0);
}

TEST(ConfigFile, TextSurvivesSaveAndLoadUnchanged) {
    struct Case {
        std::wstring stored;
        std::wstring read_back;
    };
    std::vector<Case> cases = {
        {L"Réveil ☀", L"Réveil ☀"},
        {L"line one\nline two\tand\rreturn", L"line one\nline two\tand\rreturn"},
        {L"<b>&amp; \"quoted\" 'single'", L"<b>&amp; \"quoted\" 'single'"},
        {L"&#x41; is not A", L"&#x41; is not A"},
        {L"  blanks kept  ", L"  blanks kept  "},
        {L"", L""},
        {L"\x01\x1F\x7F", L"\x01\x1F\x7F"},
        {L"\U0001F600 \uFEFF \uFFFD \U0010FFFF", L"\U0001F600 \uFEFF \uFFFD \U0010FFFF"},
        // XML cannot hold U+0000; it is left out rather than cutting the text short.
        {std::wstring(L"before\0after", 12), L"beforeafter"},
    };
    // Every character from 1 to 127, controls and markup characters included, in one value.
    std::wstring every_ascii;
    for (wchar_t c = 1; c < 128; ++c)
        every_ascii += c;
    cases.push_back({every_ascii, every_ascii});
    TempDir dir;
    // A folder and node names outside ASCII, as a German user's home holds them.
    const fs::path folder = dir / "Übungsordner für Wecker";
    fs::create_directory(folder);
    Disk disk;
    File file(ConfigFile::create_empty());
    // Node and value names outside ASCII must survive as well as the values.
    ConfigNode_t* node = ConfigNode::create_child(ConfigFile::get_root(file.get()), L"Wecker_Größe");
    for (size_t i = 0; i < cases.size(); ++i)
        ConfigNode::set_value_string(node, L"wert" + std::to_wstring(i), cases[i].stored);
    ConfigNode::set_value_string(node, L"schlüssel", L"ä");
    ASSERT_TRUE(disk.save(file, folder / "weckerliste.xml"));

    // On disk the text is UTF-8 itself, not character references, and control characters are
    // references: an XML reader would turn raw ones into blanks. One element per line.
    const std::string saved = read_text_file(folder / "weckerliste.xml");
    // The UTF-8 bytes of the first case, written as they are.
    EXPECT_NE(saved.find("R\xC3\xA9veil \xE2\x98\x80"), std::string::npos);
    // The explicit length 5 puts the zero byte into the set; none of tab, CR, 0x01, 0x1F or NUL
    // may appear raw.
    EXPECT_EQ(saved.find_first_of(std::string("\t\r\x01\x1F\0", 5)), std::string::npos);
    // With one element per line the count stays fixed however many newlines the values hold, so
    // those must be written as references too.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 4) << saved;
    File loaded = disk.load(folder / "weckerliste.xml");
    ASSERT_NE(loaded, nullptr);
    ConfigNode_t* read =
        ConfigNode::get_child_by_name(ConfigFile::get_root(loaded.get()), L"Wecker_Größe", 0);
    ASSERT_NE(read, nullptr);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(string_value(read, L"wert" + std::to_wstring(i)), cases[i].read_back) << "case " << i;
    EXPECT_EQ(string_value(read, L"schlüssel"), L"ä");
}

TEST(ConfigFile, SaveWritesValuesInTheOrderTheyWereFirstSet) {
    TempDir dir;
    Disk disk;
    File file(ConfigFile::create_empty());
    ConfigNode_t* node = ConfigNode::create_child(ConfigFile::get_root(file.get()), L"position");
    ConfigNode::set_value_int(node, L"x", 1);
    ConfigNode::set_value_int(node, L"y", 2);
    ConfigNode::set_value_bool(node, L"maximized", false);
    ConfigNode::set_value_int(node, L"x", 40);
    ASSERT_TRUE(disk.save(file, dir / "order.xml"));
    const std::string text = read_text_file(dir / "order.xml");
    // Setting x again changes its value but not its place: x still comes first, and false is
    // written as the word.
    EXPECT_NE(text.find("<position x=\"40\" y=\"2\" maximized=\"false\"/>"), std::string::npos) << text;
}

TEST(ConfigNode, GetsGiveFalseAndLeaveOutAloneForMissingOrWrongKindText) {
    struct Case {
        const char* text;
        bool is_int;
        int32_t int_value;
        bool is_bool;
        bool bool_value;
    };
    // The cases show the int rule: optional sign, blanks around but not inside, no hex, and the
    // full int32_t range with nothing beyond; bools take 1, 0 and true or false in any case, but
    // not 2 or yes.
    const Case cases[] = {
        {"12", true, 12, false, false},
        {"-12", true, -12, false, false},
        {"+7", true, 7, false, false},
        {"2147483647", true, INT32_MAX, false, false},
        {"-2147483648", true, INT32_MIN, false, false},
        {"2147483648", false, 0, false, false},
        {"-2147483649", false, 0, false, false},
        {"99999999999999999999", false, 0, false, false},
        {"12abc", false, 0, false, false},
        {" 12", true, 12, false, false},
        {"62 ", true, 62, false, false},
        {"  -3  ", true, -3, false, false},
        {"1 2", false, 0, false, false},
        {"- 3", false, 0, false, false},
        {"   ", false, 0, false, false},
        {"0x10", false, 0, false, false},
        {"-", false, 0, false, false},
        {"", false, 0, false, false},
        {"1", true, 1, true, true},
        {"0", true, 0, true, false},
        {"true", false, 0, true, true},
        {"TRUE", false, 0, true, true},
        {"False", false, 0, true, false},
        {"yes", false, 0, false, false},
        {"2", true, 2, false, false},
        {"truex", false, 0, false, false},
    };
    // Written by hand, as a user editing the file would.
    std::string xml = "<config>\n";
    for (const Case& c : cases)
        xml += std::string("  <v text=\"") + c.text + "\"/>\n";
    xml += "</config>\n";
    TempDir dir;
    write_text_file(dir / "values.xml", xml);
    Disk disk;
    File file = disk.load(dir / "values.xml");
    ASSERT_NE(file, nullptr);
    ConfigNode_t* root = ConfigFile::get_root(file.get());
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        ConfigNode_t* node = ConfigNode::get_child_by_name(root, L"v", i);
        // -777 matches none of the cases, so an int get that fails must leave it unchanged.
        int32_t number = -777;
        EXPECT_EQ(ConfigNode::get_value_int(node, L"text", number), c.is_int);
        EXPECT_EQ(number, c.is_int ? c.int_value : -777);
        // Both presets, because a failed get that leaves false in place would look the same as
        // reading false.
        for (const bool preset : {false, true}) {
            bool flag = preset;
            EXPECT_EQ(ConfigNode::get_value_bool(node, L"text", flag), c.is_bool);
            EXPECT_EQ(flag, c.is_bool ? c.bool_value : preset);
        }
        std::wstring text = L"kept";
        EXPECT_FALSE(ConfigNode::get_value_string(node, L"missing", text));
        EXPECT_EQ(text, L"kept");
        EXPECT_FALSE(ConfigNode::get_value_int(node, L"missing", number));
        // Value names compare case-sensitively: Text does not find text.
        EXPECT_FALSE(ConfigNode::check_value_exists(node, L"Text"));
        EXPECT_TRUE(ConfigNode::check_value_exists(node, L"text"));
    }
}

TEST(ConfigFile, HandWrittenPrologAndInnerTextAreSkipped) {
    TempDir dir;
    // Byte-order mark, declaration, comments, DOCTYPE, loose text, CDATA and a processing
    // instruction surround or sit among the two real elements; the CDATA holds what looks like a
    // third mask.
    write_text_file(dir / "masks.xml",
                    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!-- blend masks -->\n<!DOCTYPE masks>\n"
                    "<masks count='2'>\n  <!-- first -->\n  some text\n"
                    "  <mask name=\"Circle\" image=\"data/circle.png\"/>\n"
                    "  <![CDATA[ <mask name=\"hidden\"/> ]]>\n"
                    "  <?note ignored?>\n"
                    "  <mask name=\"St&#228;rn\"\n        image=\"data/star.png\"></mask>\n"
                    "</masks>\n<!-- trailing -->\n");
    Disk disk;
    File file = disk.load(dir / "masks.xml");
    ASSERT_NE(file, nullptr);
    ConfigNode_t* root = ConfigFile::get_root(file.get());
    EXPECT_EQ(ConfigNode::get_name(root), L"masks");
    EXPECT_EQ(string_value(root, L"count"), L"2");
    // Only the two mask elements count: nothing in the CDATA or the other markup became a child.
    ASSERT_EQ(ConfigNode::get_child_count(root), 2);
    EXPECT_EQ(string_value(ConfigNode::get_child_at(root, 0), L"name"), L"Circle");
    // The character reference &#228; is decoded, and an attribute list broken over lines with an
    // explicit closing tag still parses.
    EXPECT_EQ(string_value(ConfigNode::get_child_at(root, 1), L"name"), L"Stärn");
    EXPECT_EQ(string_value(ConfigNode::get_child_at(root, 1), L"image"), L"data/star.png");
}

TEST(ConfigFile, BrokenDocumentsLoadAsNull) {
    TempDir dir;
    Disk disk;
    File good(ConfigFile::create_empty());
    ConfigNode_t* alarm = ConfigNode::create_child(ConfigFile::get_root(good.get()), L"alarm");
    ConfigNode::set_value_string(alarm, L"name", L"Réveil ☀");
    ConfigNode::create_child(alarm, L"effect");
    ASSERT_TRUE(disk.save(good, dir / "good.xml"));
    const std::string saved = read_text_file(dir / "good.xml");

    // In turn: empty, blanks only, byte-order mark only, declaration only, comment only, no
    // markup, unclosed root, unterminated value, mismatched end tag, repeated attribute, unquoted
    // value, two roots and a stray <.
    std::vector<std::string> documents = {
        "",
        "  \n\t ",
        "\xEF\xBB\xBF",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "<!-- only a comment -->",
        "plain text, no markup",
        "<config><alarm name=\"x\"/>",
        "<config name=\"unterminated",
        "<config></other>",
        "<config a=\"1\" a=\"2\"/>",
        "<config x=1/>",
        "<config/><second/>",
        "<config><",
    };
    // A save cut short anywhere, as a crash during a plain write would leave it.
    for (const size_t cut : {saved.size() / 4, saved.size() / 2, saved.size() - 3})
        documents.push_back(saved.substr(0, cut));

    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(i);
        const fs::path path = dir / ("broken" + std::to_string(i) + ".xml");
        write_text_file(path, documents[i]);
        EXPECT_EQ(disk.load(path), nullptr);
        // Each document is tried both from disk and from a memory block, so the two load paths
        // refuse the same input.
        EXPECT_EQ(load_from_memory(documents[i]), nullptr);
    }
    // A missing file, a folder and an empty path also give null; the good file loading shows the
    // failures come from the documents.
    EXPECT_EQ(disk.load(dir / "missing.xml"), nullptr);
    EXPECT_EQ(disk.load(dir.path()), nullptr);
    EXPECT_EQ(disk.load(fs::path()), nullptr);
    EXPECT_NE(disk.load(dir / "good.xml"), nullptr);
}

TEST(ConfigFile, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    TempDir dir;
    // Latin-1 from another editor: the lone 0xE9 must not take the closing quote with it.
    write_text_file(dir / "latin1.xml", "<config name=\"Caf\xE9\" other=\"x\"><b c=\"\xC3\"/></config>");
    Disk disk;
    File file = disk.load(dir / "latin1.xml");
    ASSERT_NE(file, nullptr);
    ConfigNode_t* root = ConfigFile::get_root(file.get());
    EXPECT_EQ(string_value(root, L"name"), L"Caf\uFFFD");
    EXPECT_EQ(string_value(root, L"other"), L"x");
    EXPECT_EQ(string_value(ConfigNode::get_child_by_name(root, L"b", 0), L"c"), L"\uFFFD");
}

TEST(ConfigFile, MemoryBlockIsParsedOnlyUpToItsSize) {
    const std::string bytes = "<config x=\"1\"/>";
    // The block ends before the closing '>': reading past its size would make it whole.
    MemoryBlock_t* cut = MemoryBlock::create(bytes.data(), bytes.size() - 1);
    EXPECT_EQ(File(ConfigFile::load_xml(cut)), nullptr);
    MemoryBlock::release(cut);

    // A vector holds no terminator after its last byte, so the parse must stop at the given size.
    const std::vector<char> exact(bytes.begin(), bytes.end()); // no zero byte after it
    MemoryBlock_t* block = MemoryBlock::create(exact.data(), exact.size());
    File file(ConfigFile::load_xml(block));
    MemoryBlock::release(block);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(string_value(ConfigFile::get_root(file.get()), L"x"), L"1");
    EXPECT_EQ(ConfigFile::load_xml(nullptr), nullptr);
}

TEST(ConfigFile, DeeplyNestedDocumentIsRefusedWithoutCrashing) {
    // Far deeper than any stack holds if the parser recursed on the caller's.
    const int levels = 200000;
    std::string deep;
    for (int i = 0; i < levels; ++i)
        deep += "<a>";
    for (int i = 0; i < levels; ++i)
        deep += "</a>";
    TempDir dir;
    write_text_file(dir / "deep.xml", deep);
    Disk disk;
    EXPECT_EQ(disk.load(dir / "deep.xml"), nullptr);
    EXPECT_EQ(load_from_memory(deep + "<"), nullptr);

    // Moderate nesting and many siblings still load.
    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested += "<a>";
    for (int i = 0; i < 100; ++i)
        nested += "</a>";
    File moderate = load_from_memory(nested);
    ASSERT_NE(moderate, nullptr);
    ConfigNode_t* node = ConfigFile::get_root(moderate.get());
    int depth = 0;
    // Follows first children until get_child_at returns null past the leaf: 100 elements give
    // depth 100.
    for (; node != nullptr; node = ConfigNode::get_child_at(node, 0))
        ++depth;
    EXPECT_EQ(depth, 100);

    // 5000 siblings at one level load, and index 4321 finds the element with that id.
    std::string wide = "<alarms>";
    for (int i = 0; i < 5000; ++i)
        wide += "<alarm id=\"" + std::to_string(i) + "\"/>";
    wide += "</alarms>";
    File many = load_from_memory(wide);
    ASSERT_NE(many, nullptr);
    ConfigNode_t* root = ConfigFile::get_root(many.get());
    ASSERT_EQ(ConfigNode::get_child_count_by_name(root, L"alarm"), 5000);
    EXPECT_EQ(string_value(ConfigNode::get_child_by_name(root, L"alarm", 4321), L"id"), L"4321");
}

// What loading accepts, saving writes back, and the reload is the same tree.
TEST(ConfigFile, LoadedTreeSavesBackEqual) {
    // References to character 0 are accepted on load but dropped from the text: x&#0;y reads xy,
    // and &#0;&#0;z reads z.
    const std::string documents[] = {
        "<c a=\"x&#0;y\"/>",
        "<c a=\"x&#x0;y\"/>",
        "<c a=\"&#x00;\" b=\"&#0;&#0;z\"/>",
    };
    // b is absent in the first two documents, so string_value returns its <missing> preset there.
    const std::wstring expected[][2] = {{L"xy", L"<missing>"}, {L"xy", L"<missing>"}, {L"", L"z"}};
    TempDir dir;
    Disk disk;
    for (size_t i = 0; i < std::size(documents); ++i) {
        SCOPED_TRACE(documents[i]);
        File loaded = load_from_memory(documents[i]);
        ASSERT_NE(loaded, nullptr);
        ConfigNode_t* root = ConfigFile::get_root(loaded.get());
        EXPECT_EQ(string_value(root, L"a"), expected[i][0]);
        EXPECT_EQ(string_value(root, L"b"), expected[i][1]);
        // Saving what was loaded must succeed and reload to the same values, so dropping the zero
        // characters keeps load and save in step.
        ASSERT_TRUE(disk.save(loaded, dir / "again.xml"));
        File reloaded = disk.load(dir / "again.xml");
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(string_value(ConfigFile::get_root(reloaded.get()), L"a"), expected[i][0]);
        EXPECT_EQ(string_value(ConfigFile::get_root(reloaded.get()), L"b"), expected[i][1]);
    }
}

// One name rule both ways: names saving refuses (a byte-order mark, U+FFFE, U+FFFF anywhere in
// them) are refused when loading too.
TEST(ConfigFile, NamesThatCannotBeSavedAreNotLoaded) {
    const char* marks[] = {"\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF"};
    for (const char* mark : marks) {
        const std::string m = mark;
        // The mark at the end of an element name, inside one, in a child's name, at the end of an
        // attribute name and at its start.
        const std::string documents[] = {
            "<c" + m + "/>",         "<c" + m + "x/>",        "<c><d" + m + "/></c>",
            "<c a" + m + "=\"1\"/>", "<c " + m + "a=\"1\"/>",
        };
        for (const std::string& document : documents) {
            SCOPED_TRACE(document);
            EXPECT_EQ(load_from_memory(document), nullptr);
        }
    }
    // The same characters in a value are kept and saved.
    File value = load_from_memory("<c a=\"\xEF\xBB\xBF\xEF\xBF\xBF\"/>");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(string_value(ConfigFile::get_root(value.get()), L"a"), L"\uFEFF\uFFFF");
}

// One depth rule both ways: 256 levels load and save, the 257th is refused by both, empty or not.
TEST(ConfigFile, DeepestSavableTreeIsTheDeepestLoadable) {
    // Puts levels - 1 wrapping <a> elements around the innermost one, so nested(256, ...) is 256
    // levels deep counting the innermost.
    const auto nested = [](int levels, const std::string& innermost) {
        std::string text;
        for (int i = 1; i < levels; ++i)
            text += "<a>";
        text += innermost;
        for (int i = 1; i < levels; ++i)
            text += "</a>";
        return text;
    };
    TempDir dir;
    Disk disk;
    // Both the self-closed and the open-and-closed form of the innermost element, so the limit
    // does not depend on how it is written.
    for (const std::string innermost : {"<a/>", "<a></a>"}) {
        SCOPED_TRACE(innermost);
        File deepest = load_from_memory(nested(256, innermost));
        ASSERT_NE(deepest, nullptr);
        EXPECT_TRUE(disk.save(deepest, dir / "deepest.xml"));
        EXPECT_EQ(load_from_memory(nested(257, innermost)), nullptr);

        // One level more built in memory is refused by saving.
        ConfigNode_t* node = ConfigFile::get_root(deepest.get());
        // Walks first children down to the innermost element, where one more child makes 257
        // levels.
        while (ConfigNode::get_child_count(node) > 0)
            node = ConfigNode::get_child_at(node, 0);
        ASSERT_NE(ConfigNode::create_child(node, L"a"), nullptr);
        EXPECT_FALSE(disk.save(deepest, dir / "deeper.xml"));
    }
}

TEST(ConfigNode, RemoveChildFreesOnlyItsOwnChildren) {
    File file(ConfigFile::create_empty());
    ConfigNode_t* root = ConfigFile::get_root(file.get());
    ConfigNode_t* first = ConfigNode::create_child(root, L"alarm");
    ConfigNode_t* second = ConfigNode::create_child(root, L"alarm");
    ConfigNode_t* third = ConfigNode::create_child(root, L"alarm");
    ConfigNode_t* grandchild = ConfigNode::create_child(second, L"effect");
    ConfigNode::set_value_int(third, L"n", 3);

    // Only a direct child can be removed: a grandchild, a node under another parent and the node
    // itself are all refused.
    EXPECT_FALSE(ConfigNode::remove_child(root, grandchild));
    EXPECT_FALSE(ConfigNode::remove_child(first, second));
    EXPECT_FALSE(ConfigNode::remove_child(root, root));
    EXPECT_TRUE(ConfigNode::remove_child(root, second));
    ASSERT_EQ(ConfigNode::get_child_count(root), 2);
    EXPECT_EQ(ConfigNode::get_child_at(root, 0), first);
    // Removing the middle alarm moves third to index 1 among the alarms.
    EXPECT_EQ(ConfigNode::get_child_by_name(root, L"alarm", 1), third);
    int32_t n = 0;
    EXPECT_TRUE(ConfigNode::get_value_int(third, L"n", n)); // handles of siblings stay valid
    EXPECT_EQ(n, 3);
}

TEST(ConfigNode, NullHandlesGiveEmptyResults) {
    int32_t number = 5;
    bool flag = true;
    std::wstring text = L"kept";
    EXPECT_EQ(ConfigNode::get_child_by_name(nullptr, L"a", 0), nullptr);
    EXPECT_EQ(ConfigNode::get_child_count_by_name(nullptr, L"a"), 0);
    EXPECT_FALSE(ConfigNode::check_child_exists(nullptr, L"a"));
    EXPECT_FALSE(ConfigNode::check_value_exists(nullptr, L"a"));
    EXPECT_FALSE(ConfigNode::get_value_int(nullptr, L"a", number));
    EXPECT_FALSE(ConfigNode::get_value_bool(nullptr, L"a", flag));
    EXPECT_FALSE(ConfigNode::get_value_string(nullptr, L"a", text));
    // Every getter leaves its output untouched on a null node, as with a missing value.
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, L"kept");
    ConfigNode::set_value_int(nullptr, L"a", 1);
    ConfigNode::set_value_bool(nullptr, L"a", true);
    ConfigNode::set_value_string(nullptr, L"a", L"x");
    ConfigNode::rename(nullptr, L"a");
    EXPECT_EQ(ConfigNode::create_child(nullptr, L"a"), nullptr);
    EXPECT_FALSE(ConfigNode::remove_child(nullptr, nullptr));
    EXPECT_EQ(ConfigNode::get_name(nullptr), L"");
    EXPECT_EQ(ConfigNode::get_child_count(nullptr), 0);
    EXPECT_EQ(ConfigNode::get_child_at(nullptr, 0), nullptr);
    EXPECT_EQ(ConfigFile::get_root(nullptr), nullptr);

    File file(ConfigFile::create_empty());
    EXPECT_EQ(ConfigNode::get_child_at(ConfigFile::get_root(file.get()), 0), nullptr);
    EXPECT_FALSE(ConfigNode::remove_child(ConfigFile::get_root(file.get()), nullptr));

    TempDir dir;
    FileSystem_t* fs = FileSystem::create();
    // A null file or a null file system refuses the save, and no file appears at the target.
    EXPECT_FALSE(ConfigFile::save_xml(fs, nullptr, Disk::wide(dir / "a.xml")));
    EXPECT_FALSE(ConfigFile::save_xml(nullptr, file.get(), Disk::wide(dir / "a.xml")));
    EXPECT_FALSE(fs::exists(dir / "a.xml"));
    FileSystem::release(fs);
    EXPECT_EQ(fs, nullptr);

    ConfigFile_t* released = ConfigFile::create_empty();
    ConfigFile::release(released);
    // ConfigFile::release sets the caller's pointer to null as well, and releasing that null again
    // is allowed.
    EXPECT_EQ(released, nullptr);
    ConfigFile::release(released);
}

// A saved file that a failed save must leave exactly as it was.
class AtomicSave : public ::testing::Test {
  protected:
    // Saves the old generation first and records its bytes and the folder's names, the reference
    // every failure test compares against.
    void SetUp() override {
        File old(ConfigFile::create_empty());
        ConfigNode::set_value_string(ConfigFile::get_root(old.get()), L"generation", L"old");
        ASSERT_TRUE(disk.save(old, target));
        old_bytes = read_text_file(target);
        entries = folder_entries(dir.path());

        replacement.reset(ConfigFile::create_empty());
        ConfigNode_t* root = ConfigFile::get_root(replacement.get());
        ConfigNode::set_value_string(root, L"generation", L"new");
        // Large enough that a write limit below its size cuts it in the middle.
        for (int i = 0; i < 200; ++i)
            ConfigNode::set_value_string(ConfigNode::create_child(root, L"alarm"), L"name", L"Réveil ☀");
    }

    // Both the bytes of the target and the list of names in the folder must match SetUp's record.
    void expect_old_file_untouched() {
        EXPECT_EQ(read_text_file(target), old_bytes);
        EXPECT_EQ(folder_entries(dir.path()), entries); // no temporary file left behind
    }

    TempDir dir;
    Disk disk;
    // Declared after dir, so dir is constructed first and can be used in this initializer.
    fs::path target = dir / "alarms.xml";
    std::string old_bytes;
    std::vector<std::string> entries;
    File replacement;
};

TEST_F(AtomicSave, SuccessfulSaveReplacesTheFileAndLeavesNothingElse) {
    ASSERT_TRUE(disk.save(replacement, target));
    EXPECT_EQ(folder_entries(dir.path()), entries);
    File loaded = disk.load(target);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(string_value(ConfigFile::get_root(loaded.get()), L"generation"), L"new");
}

TEST_F(AtomicSave, WriteFailingHalfwayLeavesOldFile) {
    // Root ignores folder permissions, but not the file-size limit: writes past it fail (EFBIG).
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // 1000 bytes is below the size of the 200-alarm replacement, so the save fails in the middle
    // of writing.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = disk.save(replacement, target);
    // Limit and signal action are put back right after the save, so nothing else in the run is
    // held to them.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    expect_old_file_untouched();
}

TEST_F(AtomicSave, UnwritableTargetsFailAndTouchNothing) {
    fs::create_directory(dir / "folder.xml");
    write_text_file(dir / "plain", "a file, not a folder");
    // The folder and file just made join the listing that the failures must leave unchanged.
    entries = folder_entries(dir.path());
    const fs::path targets[] = {
        dir / "folder.xml",           // the target is a folder
        dir / "plain" / "alarms.xml", // the folder is a file
        dir / "gone" / "alarms.xml",  // the folder does not exist
        dir / "",                     // no file name at all
    };
    for (const fs::path& path : targets) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(disk.save(replacement, path));
        expect_old_file_untouched();
    }
    // The folder target still holds nothing: the save put no file inside it.
    EXPECT_TRUE(fs::is_empty(dir / "folder.xml"));
}

TEST_F(AtomicSave, TreeThatXmlCannotHoldIsNotWritten) {
    ConfigNode_t* root = ConfigFile::get_root(replacement.get());
    ConfigNode_t* child = ConfigNode::create_child(root, L"ok");
    const std::vector<std::pair<std::wstring, std::wstring>> bad_names = {
        {L"two words", L"v"}, {L"", L"v"}, {L"1st", L"v"}, {L"ok", L"a=b"}, {L"ok", L""}, {L"ok", L"<x>"},
    };
    for (const auto& [node_name, value_name] : bad_names) {
        ConfigNode::rename(child, node_name);
        ConfigNode::set_value_string(child, value_name, L"text");
        EXPECT_FALSE(disk.save(replacement, target));
        expect_old_file_untouched();
        // Each bad node is removed and a fresh ok child made, so each save has only one bad name
        // in the tree.
        ConfigNode::remove_child(root, child);
        child = ConfigNode::create_child(root, L"ok");
    }
    // Deeper than any file is allowed to be read back.
    ConfigNode_t* node = child;
    // 300 levels below the child exceed the 256 that loading accepts, so the save is refused.
    for (int i = 0; i < 300; ++i)
        node = ConfigNode::create_child(node, L"deeper");
    EXPECT_FALSE(disk.save(replacement, target));
    expect_old_file_untouched();
}

TEST_F(AtomicSave, ReplacedFileKeepsItsPermissionsAndNewFileFollowsUmask) {
    // Owner read-write and group read, 0640, set on the old file; replacing it must keep them.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(disk.save(replacement, target));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // New files get mode 0666 less the umask bits: 022 gives 0644 and 077 gives 0600.
    const mode_t previous = umask(022);
    const bool saved_022 = disk.save(replacement, dir / "new1.xml");
    umask(077);
    const bool saved_077 = disk.save(replacement, dir / "new2.xml");
    // The umask is restored before the asserts, so a failure does not leave the test process with
    // 077.
    umask(previous);
    ASSERT_TRUE(saved_022);
    ASSERT_TRUE(saved_077);
    EXPECT_EQ(fs::status(dir / "new1.xml").permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(fs::status(dir / "new2.xml").permissions(), static_cast<fs::perms>(0600));
}
