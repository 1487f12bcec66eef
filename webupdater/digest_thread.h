// Digests of a byte stream computed on threads of their own, so that a download hands its
// bytes over and goes on receiving while they are hashed on other cores.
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
// The bytes are copied into a fixed ring of blocks that the hashing threads work through, so
// memory is bounded whatever the stream's length; add() waits while every block is full. With
// both digests and more than one core, each digest has a thread of its own over the same ring
// (SHA-256 costs about twice MD5, so one thread for both would be the slowest part). Where no
// thread can be started the bytes are hashed in add() instead, with the same result.
class digest_thread {
  public:
    // Four blocks of 1 MiB: on a busy machine a hashing thread may wait several scheduler
    // slices for a core, and the transfer must not stall on a full ring meanwhile.
    explicit digest_thread(bool with_sha256, std::size_t block_size = std::size_t{1} << 20,
                           std::size_t block_count = 4, bool thread_per_digest = true);
    // Stops the threads without finishing: whatever is still queued is dropped.
    ~digest_thread();
    digest_thread(const digest_thread&) = delete;
    digest_thread& operator=(const digest_thread&) = delete;

    void add(const void* bytes, std::size_t count);
    // Waits until everything added is hashed and gives the digests; the object is spent afterwards.
    stream_digests finish();

  private:
    // One hashing thread and the digests it feeds.
    struct worker {
        std::vector<hex_digest*> digests;
        std::size_t done = 0; // blocks hashed so far, under mutex_
        std::thread thread;
    };

    void hand_over_current();
    void run(worker& self);
    void stop();
    bool threaded() const { return !workers_.empty(); }
    std::size_t slowest_done() const;

    md5_digest md5_;
    std::optional<sha256_digest> sha256_;
    const std::size_t block_size_;
    std::vector<std::vector<unsigned char>> blocks_;
    std::vector<std::size_t> lengths_;
    std::vector<std::unique_ptr<worker>> workers_;

    // Shared with the threads, under mutex_. Counters only grow: block n of the stream lies in
    // ring slot n % size. A slot is free again once every worker has hashed it.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable block_free_;
    std::size_t handed_over_ = 0;
    bool input_ended_ = false;
    bool stopping_ = false;

    // The producer's own.
    std::size_t filled_ = 0;   // bytes in the block being filled (slot handed_over_ % size)
    bool holds_block_ = false; // that slot has been waited for and is free to fill
};

} // namespace engine
