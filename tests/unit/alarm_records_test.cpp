/*
 * Tests how an alarm is written to and read back from a configuration node, and which damaged or
 * incomplete nodes the reader rejects. It also covers the two optional values, ring_until_answered
 * and once, the values default_alarm fills in, the day a once alarm rings next, and clone_alarm
 * and id numbering. WrittenAlarm gives each case a fresh in-memory config file with one "alarm"
 * node, and releases the file when it goes out of scope. The alarms themselves are made with
 * new_alarm, sample_alarm or clone_alarm and must be handed to destroy_alarm.
 */
#include "model/alarm.h"
#include "model/builtin_media.h"

#include <gtest/gtest.h>

#include <functional>

using namespace engine;

namespace {

// A complete alarm with a value in every field, so a round trip shows each one.
Alarm* sample_alarm() {
    // Each field differs from what new_alarm gives a Clock alarm. The name and description hold
    // non-ASCII text, a line break and the characters &, < and >, so a round trip through the node
    // shows each field survives.
    Alarm* alarm = new_alarm(AlarmType::Countdown);
    alarm->name = L"Réveil ☀";
    alarm->desc = L"line one\nline two & <more>";
    alarm->h_start = 7, alarm->m_start = 45, alarm->s_start = 12;
    alarm->h_duration = 1, alarm->m_duration = 2, alarm->s_duration = 3;
    alarm->days = 0x3E;
    alarm->active = true;
    alarm->ring_until_answered = true;
    *alarm->effects->visual = VisualEffect{L"/home/me/Bilder/Sonne.png", L"Soft Circle", 3, 5, 2};
    *alarm->effects->audio = AudioEffect{L"/home/me/birds.ogg", 4, 6, 30, 20};
    return alarm;
}

// Compares only the stored content: id, once, error_text and the running state are left out, since
// a clone gets a fresh id and those are checked on their own.
void expect_same_content(const Alarm& a, const Alarm& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.desc, b.desc);
    EXPECT_EQ(a.ring_until_answered, b.ring_until_answered);
    EXPECT_EQ(
        std::tie(a.h_start, a.m_start, a.s_start, a.h_duration, a.m_duration, a.s_duration, a.days, a.active),
        std::tie(b.h_start, b.m_start, b.s_start, b.h_duration, b.m_duration, b.s_duration, b.days,
                 b.active));
    const VisualEffect &va = *a.effects->visual, &vb = *b.effects->visual;
    EXPECT_EQ(std::tie(va.image, va.mask, va.fade_in, va.display, va.fade_out),
              std::tie(vb.image, vb.mask, vb.fade_in, vb.display, vb.fade_out));
    const AudioEffect &aa = *a.effects->audio, &ab = *b.effects->audio;
    EXPECT_EQ(std::tie(aa.media, aa.fade_in, aa.fade_out, aa.start, aa.duration),
              std::tie(ab.media, ab.fade_in, ab.fade_out, ab.start, ab.duration));
}

// The file is declared before the node, so it exists when the node's initializer runs under its
// root. Only the file is released.
struct WrittenAlarm {
    ConfigFile_t* file = ConfigFile::create_empty();
    ConfigNode_t* node = ConfigNode::create_child(ConfigFile::get_root(file), L"alarm");
    ~WrittenAlarm() { ConfigFile::release(file); }
};

// Reading into an alarm made as Clock shows that the type comes from the node and not from the
// target.
TEST(AlarmRecord, WrittenNodeReadsBackToTheSameAlarm) {
    Alarm* original = sample_alarm();
    WrittenAlarm written;
    ASSERT_TRUE(write_alarm(written.node, original));

    int32_t version = 0;
    ASSERT_TRUE(ConfigNode::get_value_int(written.node, L"version", version));
    EXPECT_EQ(version, 1);
    std::wstring type;
    ASSERT_TRUE(ConfigNode::get_value_string(written.node, L"type", type));
    EXPECT_EQ(type, L"countdown");
    ConfigNode_t* effect = ConfigNode::get_child_by_name(written.node, L"effect", 0);
    ASSERT_NE(ConfigNode::get_child_by_name(effect, L"visual", 0), nullptr);
    ASSERT_NE(ConfigNode::get_child_by_name(effect, L"audio", 0), nullptr);

    Alarm* read = new_alarm(AlarmType::Clock);
    ASSERT_TRUE(read_alarm(written.node, read));
    expect_same_content(*read, *original);
    destroy_alarm(read);
    destroy_alarm(original);
}

// Each damage is applied to a freshly written complete node, so every case fails for its one fault
// alone. Type names are matched case-sensitively.
TEST(AlarmRecord, IncompleteOrWrongNodesAreRejected) {
    using Damage = std::function<void(ConfigNode_t * alarm)>;
    auto effect_child = [](ConfigNode_t* alarm, const wchar_t* name) {
        return ConfigNode::get_child_by_name(ConfigNode::get_child_by_name(alarm, L"effect", 0), name, 0);
    };
    const std::pair<const char*, Damage> cases[] = {
        {"type with a capital letter",
         [](ConfigNode_t* a) { ConfigNode::set_value_string(a, L"type", L"Clock"); }},
        {"unknown type", [](ConfigNode_t* a) { ConfigNode::set_value_string(a, L"type", L"timer"); }},
        {"hour that is not a number",
         [](ConfigNode_t* a) { ConfigNode::set_value_string(a, L"h_start", L"seven"); }},
        {"no effect child",
         [](ConfigNode_t* a) {
             ConfigNode::remove_child(a, ConfigNode::get_child_by_name(a, L"effect", 0));
         }},
        {"no audio child",
         [&](ConfigNode_t* a) {
             ConfigNode_t* effect = ConfigNode::get_child_by_name(a, L"effect", 0);
             ConfigNode::remove_child(effect, effect_child(a, L"audio"));
         }},
    };
    for (const auto& [what, damage] : cases) {
        Alarm* original = sample_alarm();
        WrittenAlarm written;
        ASSERT_TRUE(write_alarm(written.node, original));
        damage(written.node);
        Alarm* read = new_alarm(AlarmType::Clock);
        EXPECT_FALSE(read_alarm(written.node, read)) << what;
        destroy_alarm(read);
        destroy_alarm(original);
    }
}

// Builds an alarm node by hand, leaving out one value of the alarm itself.
void write_node_without(ConfigNode_t* node, const std::wstring& missing) {
    // Everything is written as strings, as a file would hold it. A name such as "visual.image"
    // addresses a value of the effect's visual child, and an empty missing name yields a complete
    // node.
    const std::pair<const wchar_t*, const wchar_t*> values[] = {
        {L"version", L"1"},    {L"name", L"n"},       {L"desc", L"d"},    {L"type", L"clock"},
        {L"h_start", L"7"},    {L"m_start", L"30"},   {L"s_start", L"0"}, {L"h_duration", L"0"},
        {L"m_duration", L"0"}, {L"s_duration", L"0"}, {L"days", L"254"},  {L"active", L"true"}};
    for (const auto& [name, value] : values)
        if (missing != name)
            ConfigNode::set_value_string(node, name, value);
    ConfigNode_t* effect = ConfigNode::create_child(node, L"effect");
    ConfigNode_t* visual = ConfigNode::create_child(effect, L"visual");
    for (const wchar_t* name : {L"version", L"image", L"mask", L"fade_in", L"display", L"fade_out"})
        if (missing != std::wstring(L"visual.") + name)
            ConfigNode::set_value_string(
                visual, name, std::wstring(name) == L"image" || std::wstring(name) == L"mask" ? L"" : L"1");
    ConfigNode_t* audio = ConfigNode::create_child(effect, L"audio");
    for (const wchar_t* name : {L"version", L"media", L"fade_in", L"fade_out", L"start", L"duration"})
        if (missing != std::wstring(L"audio.") + name)
            ConfigNode::set_value_string(audio, name, std::wstring(name) == L"media" ? L"" : L"1");
}

// The version values are required like any other, so dropping any one of them makes the read fail.
// The complete node then reads as a Clock alarm with days 254, which replaces the Countdown type
// the target started with.
TEST(AlarmRecord, EveryRequiredValueIsRequiredEvenUnreadVersions) {
    for (const wchar_t* missing : {L"version", L"days", L"active", L"visual.version", L"visual.image",
                                   L"audio.version", L"audio.duration"}) {
        WrittenAlarm written;
        write_node_without(written.node, missing);
        Alarm* read = new_alarm(AlarmType::Clock);
        EXPECT_FALSE(read_alarm(written.node, read)) << std::string(missing, missing + wcslen(missing));
        destroy_alarm(read);
    }
    WrittenAlarm complete;
    write_node_without(complete.node, L"");
    Alarm* read = new_alarm(AlarmType::Countdown);
    EXPECT_TRUE(read_alarm(complete.node, read));
    EXPECT_EQ(read->type, AlarmType::Clock);
    EXPECT_EQ(read->days, 254);
    destroy_alarm(read);
}

// ring_until_answered is the one optional value: an older file's alarm (without it) and one with
// an unreadable value keep their fixed-length run rather than being rejected.
TEST(AlarmRecord, RingUntilAnsweredIsOptionalAndReadsFalseWhenMissingOrDamaged) {
    const struct {
        const wchar_t* stored; // null: missing
        bool expected;
    } cases[] = {{nullptr, false}, {L"true", true},   {L"false", false},
                 {L"1", true},     {L"maybe", false}, {L"", false}};
    // "true" and "1" read as true. Anything else, including an empty value, reads false instead of
    // failing the read.
    for (const auto& c : cases) {
        WrittenAlarm written;
        write_node_without(written.node, L"");
        if (c.stored != nullptr)
            ConfigNode::set_value_string(written.node, L"ring_until_answered", c.stored);
        Alarm* read = new_alarm(AlarmType::Clock);
        // Presetting the opposite value shows that the read overwrites the field when it is
        // missing too.
        read->ring_until_answered = !c.expected; // a read must set it either way
        EXPECT_TRUE(read_alarm(written.node, read)) << (c.stored ? c.stored : L"(missing)");
        EXPECT_EQ(read->ring_until_answered, c.expected) << (c.stored ? c.stored : L"(missing)");
        destroy_alarm(read);
    }
    // Written always, off as well as on, so the file says what the alarm does.
    Alarm* fixed = sample_alarm();
    fixed->ring_until_answered = false;
    WrittenAlarm written;
    ASSERT_TRUE(write_alarm(written.node, fixed));
    std::wstring stored;
    EXPECT_TRUE(ConfigNode::get_value_string(written.node, L"ring_until_answered", stored));
    EXPECT_EQ(stored, L"false");
    destroy_alarm(fixed);
}

// The start is the next full hour at minute 0, except that midnight is skipped: 23:40 gives 1
// rather than 0, and 0:00 also gives 1.
TEST(AlarmRecord, DefaultAlarmStartsAtTheNextFullHourAndAtOneAfterEleven) {
    const struct {
        int hour, minute, expected_hour;
    } cases[] = {{9, 15, 10}, {23, 40, 1}, {0, 0, 1}, {22, 59, 23}};
    for (const auto& c : cases) {
        LocalTime now;
        now.hour = c.hour, now.minute = c.minute;
        Alarm* alarm = default_alarm(now, L"Soft Circle");
        EXPECT_EQ(alarm->h_start, c.expected_hour) << c.hour << ":" << c.minute;
        EXPECT_EQ(alarm->m_start, 0);
        EXPECT_EQ(alarm->type, AlarmType::Clock);
        EXPECT_EQ(alarm->name, L"Untitled Alarm");
        EXPECT_EQ(alarm->desc, L"") << "the editor shows \"Description...\" as a placeholder only";
        EXPECT_FALSE(alarm->once);
        EXPECT_EQ(alarm->days, 0xFE);
        EXPECT_TRUE(alarm->active);
        EXPECT_TRUE(alarm->ring_until_answered) << "a new alarm rings until answered";
        EXPECT_EQ(alarm->effects->visual->mask, L"Soft Circle");
        EXPECT_EQ(std::tie(alarm->effects->visual->fade_in, alarm->effects->visual->display,
                           alarm->effects->visual->fade_out),
                  std::make_tuple(3, 5, 2));
        // The built-in picture and sound, by the relative paths that resolve in the program folder,
        // played for the built-in sound's length from its start.
        EXPECT_EQ(alarm->effects->visual->image, L"data/alarm_picture.png");
        EXPECT_EQ(alarm->effects->audio->media, L"data/alarm_sound.wav");
        EXPECT_EQ(std::tie(alarm->effects->audio->start, alarm->effects->audio->duration),
                  std::make_tuple(0, BUILTIN_SOUND_SECONDS));
        destroy_alarm(alarm);
    }
}

// Unlike ring_until_answered, an unreadable once value ("soon" or an empty value) rejects the
// whole alarm, while a missing one reads false.
TEST(AlarmRecord, OnceIsWrittenOnlyForAOnceAlarmAndAnUnreadableOneRejectsTheAlarm) {
    const struct {
        const char* what;
        const wchar_t* once; // the attribute as found; null: none, as in files from before it
        bool readable, once_read;
    } cases[] = {
        {"none", nullptr, true, false}, {"true", L"true", true, true},     {"false", L"false", true, false},
        {"one", L"1", true, true},      {"a word", L"soon", false, false}, {"empty", L"", false, false},
    };
    for (const auto& c : cases) {
        WrittenAlarm written;
        write_node_without(written.node, L"");
        if (c.once != nullptr)
            ConfigNode::set_value_string(written.node, L"once", c.once);
        Alarm* read = new_alarm(AlarmType::Clock);
        read->once = !c.once_read; // whatever it held is replaced
        ASSERT_EQ(read_alarm(written.node, read), c.readable) << c.what;
        if (c.readable) {
            EXPECT_EQ(read->once, c.once_read) << c.what;
        }
        destroy_alarm(read);
    }
    for (const bool once : {false, true}) {
        Alarm* alarm = sample_alarm();
        alarm->once = once;
        WrittenAlarm written;
        ASSERT_TRUE(write_alarm(written.node, alarm));
        // once is stored only when true, so a record without it reads as a repeating alarm.
        EXPECT_EQ(ConfigNode::check_value_exists(written.node, L"once"), once);
        Alarm* read = new_alarm(AlarmType::Clock);
        ASSERT_TRUE(read_alarm(written.node, read));
        EXPECT_EQ(read->once, once);
        Alarm* copy = clone_alarm(alarm);
        EXPECT_EQ(copy->once, once);
        for (Alarm* a : {alarm, read, copy})
            destroy_alarm(a);
    }
}

// day_of_week counts from Sunday as 0. The alarm's own time counts as passed when it equals now:
// on Monday at 7:30, a 7:30 start gives Tuesday's bit 0x04. Sunday with a passed time moves on to
// Monday.
TEST(AlarmRecord, AOnceAlarmsDaysAreTheDayItRingsNext) {
    const struct {
        const char* what;
        int32_t day_of_week, hour, minute; // now
        int32_t h_start, m_start;
        int32_t days;
    } cases[] = {
        {"later today", 1, 7, 0, 7, 30, DAY_MONDAY},
        {"this very minute: tomorrow", 1, 7, 30, 7, 30, 0x04},
        {"earlier today: tomorrow", 1, 7, 31, 7, 30, 0x04},
        {"Saturday night for Sunday", 6, 23, 59, 0, 0, DAY_SUNDAY},
        {"Sunday, passed: Monday", 0, 10, 0, 9, 0, DAY_MONDAY},
        {"Sunday, ahead: Sunday", 0, 10, 0, 11, 0, DAY_SUNDAY},
    };
    for (const auto& c : cases) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->h_start = c.h_start, alarm->m_start = c.m_start, alarm->once = true;
        LocalTime now;
        now.day_of_week = c.day_of_week, now.hour = c.hour, now.minute = c.minute;
        EXPECT_EQ(once_alarm_days(alarm, now), c.days) << c.what;
        destroy_alarm(alarm);
    }
}

// Pointer inequality of the effects shows that the effects and the visual effect are new objects,
// and the later image change shows they share no data.
TEST(AlarmRecord, CloneIsADeepCopyWithAFreshIdAndNoError) {
    Alarm* original = sample_alarm();
    original->error_text = L"Unable to load source image.";
    original->rang_with_builtin = true;
    original->effects->running = true;
    Alarm* copy = clone_alarm(original);
    EXPECT_NE(copy->id, original->id);
    EXPECT_TRUE(copy->error_text.empty());
    EXPECT_FALSE(copy->rang_with_builtin);
    EXPECT_FALSE(copy->effects->running);
    EXPECT_NE(copy->effects, original->effects);
    EXPECT_NE(copy->effects->visual, original->effects->visual);
    expect_same_content(*copy, *original);
    copy->effects->visual->image = L"changed";
    EXPECT_EQ(original->effects->visual->image, L"/home/me/Bilder/Sonne.png");
    destroy_alarm(copy);
    // destroy_alarm also nulls the caller's pointer, so copy is not used after it.
    EXPECT_EQ(copy, nullptr);
    destroy_alarm(original);
}

// new_alarm and clone_alarm draw from one counter, which the reset puts back so the first id is 1.
// A default-constructed Alarm takes no id and holds -1.
TEST(AlarmRecord, IdsCountFromOneAcrossNewAndClone) {
    reset_alarm_ids_for_testing();
    Alarm* first = new_alarm(AlarmType::Clock);
    Alarm* second = clone_alarm(first);
    Alarm* third = new_alarm(AlarmType::Clock);
    EXPECT_EQ(std::tie(first->id, second->id, third->id), std::make_tuple(1, 2, 3));
    EXPECT_EQ(Alarm{}.id, -1);
    for (Alarm* a : {first, second, third})
        destroy_alarm(a);
}

} // namespace
