// Digests of a byte stream computed on a thread of their own, so that a download hands its
// bytes over and goes on receiving while they are hashed on another core.
#pragma once

#include "md5.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct stream_digests {
    std::wstring md5_hex;
    std::wstring sha256_hex; // empty when it was not asked for
};

// MD5, and SHA-256 when asked for, of everything passed to add(), in the order it was passed.
// The bytes are copied into a fixed ring of blocks that the hashing thread works through, so
// memory is bounded whatever the stream's length; add() waits while every block is full. Where
// no thread can be started the bytes are hashed in add() instead, with the same result.
class digest_thread {
  public:
    explicit digest_thread(bool with_sha256, std::size_t block_size = std::size_t{1} << 20,
                           std::size_t block_count = 4);
    // Stops the thread without finishing: whatever is still queued is dropped.
    ~digest_thread();
    digest_thread(const digest_thread&) = delete;
    digest_thread& operator=(const digest_thread&) = delete;

    void add(const void* bytes, std::size_t count);
    // Waits until everything added is hashed and gives the digests; the object is spent afterwards.
    stream_digests finish();

  private:
    void hash(const unsigned char* bytes, std::size_t count);
    void hand_over_current();
    void run();
    void stop();

    md5_digest md5_;
    std::optional<sha256_digest> sha256_;
    const std::size_t block_size_;
    std::vector<std::vector<unsigned char>> blocks_;
    std::vector<std::size_t> lengths_;

    // Shared with the thread, under mutex_. Blocks are used in ring order: `queued_` blocks from
    // `next_to_hash_` on are full or being hashed; the one after them is the producer's.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable block_free_;
    std::size_t next_to_hash_ = 0;
    std::size_t queued_ = 0;
    bool input_ended_ = false;
    bool stopping_ = false;

    // The producer's own.
    std::size_t filling_ = 0;  // the block being filled
    std::size_t filled_ = 0;   // bytes in it
    bool holds_block_ = false; // it has been waited for and is free to fill
    std::thread thread_;
};

} // namespace engine
