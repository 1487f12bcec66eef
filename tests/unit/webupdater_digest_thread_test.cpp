// The hashing threads give the digests of exactly the bytes added, in order, however they are
// cut into pieces, whatever the ring's size and whether one thread or one per digest hashes
// them, and end cleanly when abandoned half way.
#include "digest_thread.h"
#include "md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(generator());
    return bytes;
}

// The digests of the whole buffer, in one call each.
engine::stream_digests whole(const std::vector<unsigned char>& bytes) {
    engine::md5_digest md5;
    engine::sha256_digest sha256;
    md5.add(bytes.data(), bytes.size());
    sha256.add(bytes.data(), bytes.size());
    return {md5.finish_hex(), sha256.finish_hex()};
}

TEST(DigestThread, GivesTheDigestsOfEveryByteInOrderHoweverTheyArrive) {
    const std::vector<unsigned char> data = random_bytes(300007, 7);
    const engine::stream_digests expected = whole(data);
    ASSERT_EQ(expected.md5_hex.size(), 32u);
    ASSERT_EQ(expected.sha256_hex.size(), 64u);
    const struct {
        const char* what;
        std::size_t block_size, block_count;
        std::vector<std::size_t> pieces; // repeated until the data is used up
    } cases[] = {
        {"one byte at a time through a ring of two tiny blocks", 7, 2, {1}},
        {"pieces that straddle blocks", 1000, 3, {999, 1, 1001, 3, 2500}},
        {"pieces exactly one block long", 4096, 4, {4096}},
        {"pieces many blocks long", 512, 2, {100000}},
        {"the whole stream in one piece, default ring", 1 << 20, 4, {300007}},
        {"empty pieces between others", 64, 3, {0, 65, 0, 0, 63}},
    };
    const struct {
        const char* what;
        bool with_sha256, thread_per_digest;
    } layouts[] = {
        {", both digests, a thread for each", true, true},
        {", both digests on one thread", true, false},
        {", MD5 only", false, true},
    };
    for (const auto& c : cases) {
        for (const auto& layout : layouts) {
            const bool with_sha256 = layout.with_sha256;
            SCOPED_TRACE(std::string(c.what) + layout.what);
            engine::digest_thread digests(with_sha256, c.block_size, c.block_count, layout.thread_per_digest);
            std::size_t at = 0;
            for (std::size_t i = 0; at < data.size(); ++i) {
                const std::size_t piece = std::min(c.pieces[i % c.pieces.size()], data.size() - at);
                digests.add(data.data() + at, piece);
                at += piece;
            }
            const engine::stream_digests got = digests.finish();
            EXPECT_EQ(got.md5_hex, expected.md5_hex);
            EXPECT_EQ(got.sha256_hex, with_sha256 ? expected.sha256_hex : L"");
        }
    }
}

TEST(DigestThread, AnEmptyStreamHasTheDigestsOfNoBytes) {
    engine::digest_thread digests(true, 16, 2);
    const engine::stream_digests got = digests.finish();
    const engine::stream_digests expected = whole({});
    EXPECT_EQ(got.md5_hex, expected.md5_hex);
    EXPECT_EQ(got.sha256_hex, expected.sha256_hex);
}

TEST(DigestThread, AbandonedWithBlocksQueuedItEndsAndLeavesOthersUnaffected) {
    // Each is dropped with its ring full and the thread busy: the destructor must stop and join
    // it without hashing the rest or waiting on the producer. A hang here is the failure.
    const std::vector<unsigned char> data = random_bytes(1 << 20, 3);
    for (int round = 0; round < 20; ++round) {
        engine::digest_thread abandoned(true, 4096, 2, round % 2 == 0);
        abandoned.add(data.data(), data.size() / (round + 1));
    }
    // One in progress beside an abandoned one still hashes what it was given.
    engine::digest_thread kept(true, 4096, 2);
    {
        engine::digest_thread abandoned(true, 4096, 2);
        kept.add(data.data(), data.size() / 2);
        abandoned.add(data.data(), data.size());
        kept.add(data.data() + data.size() / 2, data.size() - data.size() / 2);
    }
    const engine::stream_digests expected = whole(data);
    const engine::stream_digests got = kept.finish();
    EXPECT_EQ(got.md5_hex, expected.md5_hex);
    EXPECT_EQ(got.sha256_hex, expected.sha256_hex);
}

} // namespace
