/*
 * Tests small engine services. SystemLog appends one time-stamped UTF-8 line per write to the file
 * named by set_filename, keeps what the file held, and returns quietly when the file cannot be
 * written. Timers gives a wrapping millisecond clock, Strings turns integers into decimal text,
 * and Numeric repeats its random sequence for the same seed.
 */
#include "vemo_system/misc.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Splits "YYYY-MM-DD HH:MM:SS  message" into its message; false when the stamp is not there.
bool message_after_stamp(const std::string& line, std::string& message) {
    // A d stands for any digit. Every other character, including the two blanks after the seconds,
    // must match exactly.
    const std::string shape = "dddd-dd-dd dd:dd:dd  ";
    if (line.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    message = line.substr(shape.size());
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, and a final newline adds no empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SystemLog, AppendsOneStampedLinePerWriteInUtf8) {
    TempDir dir;
    const auto path = dir / "system_log.txt";
    write_text_file(path, "earlier line\n");
    engine::SystemLog::set_filename(path.wstring());

    engine::SystemLog::write(L"Unable to load alarms from disk.", true);
    // The embedded newline comes out as a blank, so each write stays a single line, and é and ☀
    // are written in UTF-8.
    engine::SystemLog::write(L"Réveil ☀\nsecond part", true);

    const auto lines = lines_of(read_text_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    std::string message;
    ASSERT_TRUE(message_after_stamp(lines[1], message)) << lines[1];
    EXPECT_EQ(message, "Unable to load alarms from disk.");
    ASSERT_TRUE(message_after_stamp(lines[2], message)) << lines[2];
    EXPECT_EQ(message, "R\xC3\xA9veil \xE2\x98\x80 second part");
    engine::SystemLog::set_filename(L"");
}

TEST(SystemLog, NeverFailsWhenTheFileCannotBeWritten) {
    TempDir dir;
    // Neither a path in a missing folder nor a folder itself can be opened as a log file. The
    // writes must still return, and no folder may be created.
    engine::SystemLog::set_filename((dir / "no-such-folder" / "log.txt").wstring());
    engine::SystemLog::write(L"lost line", true);
    engine::SystemLog::set_filename(dir.path().wstring()); // a folder, not a file
    engine::SystemLog::write(L"lost line", true);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
    engine::SystemLog::set_filename(L"");
}

TEST(Timers, MillisecondClockAdvancesMonotonically) {
    const uint32_t before = engine::Timers::get_system_time_milliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The unsigned subtraction gives the true elapsed time even if the counter wraps between the
    // two reads.
    const uint32_t elapsed = engine::Timers::get_system_time_milliseconds() - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 60000u); // a wrapped or backwards clock would show as a huge difference
}

TEST(Strings, IntToStringGivesDecimalText) {
    const std::pair<int64_t, std::wstring> cases[] = {
        {0, L"0"}, {42, L"42"}, {-7, L"-7"}, {2147483647, L"2147483647"}, {-2147483648LL, L"-2147483648"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(engine::Strings::int_to_string(value), text);
}

TEST(Numeric, SameSeedGivesSameSequence) {
    engine::Numeric::seed_random(1234);
    const int32_t a = engine::Numeric::random_int(), b = engine::Numeric::random_int();
    // Reseeding with the same value restarts the sequence, so the next two numbers repeat a and b.
    engine::Numeric::seed_random(1234);
    EXPECT_EQ(engine::Numeric::random_int(), a);
    EXPECT_EQ(engine::Numeric::random_int(), b);
}

} // namespace
