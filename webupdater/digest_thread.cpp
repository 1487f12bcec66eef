// The hashing threads of a download. One producer (the transfer) and one or two consumers share
// a ring of blocks: the producer fills one block at a time and hands it over whole, each thread
// hashes every block strictly in stream order, and a block is refilled only after all have
// hashed it. Handing over whole blocks keeps the lock and the wake-ups to one per block, not one
// per piece the network delivers.
#include "digest_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace engine {

digest_thread::digest_thread(bool with_sha256, std::size_t block_size, std::size_t block_count,
                             bool thread_per_digest)
    : block_size_(block_size > 0 ? block_size : 1) {
    if (with_sha256)
        sha256_.emplace();
    if (block_count < 2)
        block_count = 2;
    blocks_.assign(block_count, std::vector<unsigned char>(block_size_));
    lengths_.assign(block_count, 0);

    std::vector<std::vector<hex_digest*>> shares;
    if (sha256_ && thread_per_digest && std::thread::hardware_concurrency() > 1)
        shares = {{&md5_}, {&*sha256_}};
    else if (sha256_)
        shares = {{&md5_, &*sha256_}};
    else
        shares = {{&md5_}};
    try {
        for (auto& share : shares) {
            auto w = std::make_unique<worker>();
            w->digests = std::move(share);
            worker& self = *w;
            workers_.push_back(std::move(w));
            self.thread = std::thread([this, &self] { run(self); });
        }
    } catch (const std::system_error&) {
        // Not every thread could start: stop those that did, and hash in add() instead.
        stop();
        workers_.clear();
        blocks_.clear();
        lengths_.clear();
    }
}

digest_thread::~digest_thread() {
    stop();
}

void digest_thread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& w : workers_) {
        if (w->thread.joinable())
            w->thread.join();
    }
}

std::size_t digest_thread::slowest_done() const {
    std::size_t slowest = handed_over_;
    for (const auto& w : workers_)
        slowest = std::min(slowest, w->done);
    return slowest;
}

void digest_thread::add(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    if (!threaded()) {
        md5_.add(from, count);
        if (sha256_)
            sha256_->add(from, count);
        return;
    }
    while (count > 0) {
        if (!holds_block_) {
            std::unique_lock<std::mutex> lock(mutex_);
            block_free_.wait(lock, [this] { return handed_over_ - slowest_done() < blocks_.size(); });
            holds_block_ = true;
            filled_ = 0;
        }
        // Only the producer writes handed_over_, so reading it here without the lock is safe.
        std::vector<unsigned char>& block = blocks_[handed_over_ % blocks_.size()];
        const std::size_t piece = std::min(count, block_size_ - filled_);
        std::memcpy(block.data() + filled_, from, piece);
        filled_ += piece;
        from += piece;
        count -= piece;
        if (filled_ == block_size_)
            hand_over_current();
    }
}

void digest_thread::hand_over_current() {
    lengths_[handed_over_ % blocks_.size()] = filled_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++handed_over_;
    }
    work_ready_.notify_all();
    holds_block_ = false;
}

void digest_thread::run(worker& self) {
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_ready_.wait(lock, [&] { return stopping_ || self.done < handed_over_ || input_ended_; });
            if (stopping_ || self.done == handed_over_)
                return;
            slot = self.done % blocks_.size();
        }
        // The slot cannot be refilled until this worker counts it off below.
        for (hex_digest* digest : self.digests)
            digest->add(blocks_[slot].data(), lengths_[slot]);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++self.done;
        }
        block_free_.notify_one();
    }
}

stream_digests digest_thread::finish() {
    if (threaded()) {
        if (holds_block_ && filled_ > 0)
            hand_over_current();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            input_ended_ = true;
        }
        work_ready_.notify_all();
        // Each thread ends once it has hashed every block handed over.
        for (auto& w : workers_)
            w->thread.join();
    }
    stream_digests digests;
    digests.md5_hex = md5_.finish_hex();
    if (sha256_)
        digests.sha256_hex = sha256_->finish_hex();
    return digests;
}

} // namespace engine
