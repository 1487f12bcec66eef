/*
 * Tests the crash-restart helpers. note_abnormal_end checks each abnormal end against a
 * CrashHistory and returns whether a restart may follow; the third end inside a ten-minute window
 * returns false. restarted_after_crash_argument and parse_restarted_after_crash build and read
 * back the command-line argument. restart_stopped_text and parse_restart_stopped write and read
 * the stop record. Each case starts from a fresh CrashHistory, so window state only carries
 * between the ends of one case.
 */
#include "context/crash_restart.h"

#include <gtest/gtest.h>

TEST(CrashRestart, TheThirdAbnormalEndWithinTenMinutesStopsTheRestarts) {
    struct Case {
        const char* what;
        std::vector<int64_t> ends; // seconds on the steady clock
        std::vector<bool> restarted;
    };
    // The window is half-open. With ends at 0, 1 and 600, the end at 0 has already left when 600
    // arrives, so only two ends count and the restart goes ahead. At 599 all three count. In the
    // quiet-spell case, 2000 drops 0 and 1, and the stop only comes with the third of 2000, 2001
    // and 2002.
    const Case cases[] = {
        {"three in a row", {100, 101, 102}, {true, true, false}},
        {"the first has left the window when the third comes", {100, 400, 700}, {true, true, true}},
        {"exactly ten minutes apart is outside", {0, 1, 600}, {true, true, true}},
        {"just inside ten minutes", {0, 1, 599}, {true, true, false}},
        {"a quiet spell forgets the old ones", {0, 1, 2000, 2001, 2002}, {true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        CrashHistory history;
        std::vector<bool> restarted;
        for (const int64_t at : c.ends)
            restarted.push_back(note_abnormal_end(history, at));
        EXPECT_EQ(restarted, c.restarted) << c.what;
    }
}

TEST(CrashRestart, TheRestartArgumentCarriesTheMomentAndHowItEnded) {
    const std::string argument = restarted_after_crash_argument(1767254400, "signal 11 (Segmentation fault)");
    EXPECT_EQ(argument, "--restarted-after-crash=1767254400:signal 11 (Segmentation fault)");
    int64_t at = 0;
    std::string how;
    ASSERT_TRUE(parse_restarted_after_crash(argument, at, how));
    EXPECT_EQ(at, 1767254400);
    EXPECT_EQ(how, "signal 11 (Segmentation fault)");

    for (const char* other :
         {"--restarted-after-crash=", "--restarted-after-crash=abc:x", "--restarted-after-crash=-5:x",
          "--restarted-after-crash=12x:y", "--restarted-after=5", "--display=:1", "5"}) {
        // Preset so that each rejected argument is also shown to leave the output moment
        // untouched.
        at = 7;
        EXPECT_FALSE(parse_restarted_after_crash(other, at, how)) << other;
        EXPECT_EQ(at, 7) << other;
    }
    // The colon and the description are optional; a bare number gives an empty description.
    ASSERT_TRUE(parse_restarted_after_crash("--restarted-after-crash=42", at, how));
    EXPECT_EQ(at, 42);
    EXPECT_EQ(how, "");
    // What a user reads is kept to a line of printable text.
    ASSERT_TRUE(parse_restarted_after_crash("--restarted-after-crash=42:a\nb\x1b[31m" + std::string(300, 'z'),
                                            at, how));
    EXPECT_EQ(how.find_first_of("\n\x1b"), std::string::npos);
    EXPECT_LE(how.size(), 120u);
}

TEST(CrashRestart, TheStoppedRecordListsTheEndsAndSkipsWhatItCannotRead) {
    const std::vector<AbnormalEnd> ends = {{1767254400, "signal 11 (Segmentation fault)"},
                                           {1767254401, "signal 9 (Killed)"},
                                           {1767254402, "signal 6 (Aborted)"}};
    const std::string text = restart_stopped_text(ends);
    EXPECT_EQ(text, "1767254400 signal 11 (Segmentation fault)\n1767254401 signal 9 (Killed)\n"
                    "1767254402 signal 6 (Aborted)\n");
    EXPECT_EQ(parse_restart_stopped(text), ends);
    // Garbage, the blank line, the zero moment "0 zero" and the negative "-3 x" are skipped. A
    // number with no text, "99", still yields an end with an empty description.
    EXPECT_EQ(parse_restart_stopped("garbage\n\n0 zero\n17 exit code 0xC0000005\n-3 x\n99"),
              (std::vector<AbnormalEnd>{{17, "exit code 0xC0000005"}, {99, ""}}));
    EXPECT_TRUE(parse_restart_stopped("").empty());
}
