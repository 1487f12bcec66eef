// The hashing thread of a download. One producer (the transfer) and one consumer (the thread)
// share a ring of blocks: the producer fills one block at a time and hands it over whole, the
// thread hashes blocks strictly in ring order and gives each back when done. Handing over whole
// blocks keeps the lock and the wake-ups to one per block, not one per piece the network delivers.
#include "digest_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace engine {

digest_thread::digest_thread(bool with_sha256, std::size_t block_size, std::size_t block_count)
    : block_size_(block_size > 0 ? block_size : 1) {
    if (with_sha256)
        sha256_.emplace();
    if (block_count < 2)
        block_count = 2;
    blocks_.assign(block_count, std::vector<unsigned char>(block_size_));
    lengths_.assign(block_count, 0);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: add() hashes in place, and the blocks are not needed.
        blocks_.clear();
        lengths_.clear();
    }
}

digest_thread::~digest_thread() {
    stop();
}

void digest_thread::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_one();
    thread_.join();
}

void digest_thread::hash(const unsigned char* bytes, std::size_t count) {
    md5_.add(bytes, count);
    if (sha256_)
        sha256_->add(bytes, count);
}

void digest_thread::add(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    if (!thread_.joinable()) {
        hash(from, count);
        return;
    }
    while (count > 0) {
        if (!holds_block_) {
            std::unique_lock<std::mutex> lock(mutex_);
            block_free_.wait(lock, [this] { return queued_ < blocks_.size(); });
            holds_block_ = true;
            filled_ = 0;
        }
        const std::size_t piece = std::min(count, block_size_ - filled_);
        std::memcpy(blocks_[filling_].data() + filled_, from, piece);
        filled_ += piece;
        from += piece;
        count -= piece;
        if (filled_ == block_size_)
            hand_over_current();
    }
}

void digest_thread::hand_over_current() {
    lengths_[filling_] = filled_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++queued_;
    }
    work_ready_.notify_one();
    filling_ = (filling_ + 1) % blocks_.size();
    holds_block_ = false;
}

void digest_thread::run() {
    for (;;) {
        std::size_t block = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || queued_ > 0 || input_ended_; });
            if (stopping_ || queued_ == 0)
                return;
            block = next_to_hash_;
        }
        // The block is the thread's until it is counted off below; the producer never touches it.
        hash(blocks_[block].data(), lengths_[block]);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            next_to_hash_ = (next_to_hash_ + 1) % blocks_.size();
            --queued_;
        }
        block_free_.notify_one();
    }
}

stream_digests digest_thread::finish() {
    if (thread_.joinable()) {
        if (holds_block_ && filled_ > 0)
            hand_over_current();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            input_ended_ = true;
        }
        work_ready_.notify_one();
        // The thread ends once the queue is empty, having hashed everything that was handed over.
        thread_.join();
    }
    stream_digests digests;
    digests.md5_hex = md5_.finish_hex();
    if (sha256_)
        digests.sha256_hex = sha256_->finish_hex();
    return digests;
}

} // namespace engine
