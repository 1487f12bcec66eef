// HTTP GET of one URL into a growable memory buffer: libcurl on Linux (url_loader_posix.cpp),
// WinHTTP on Windows (url_loader_win.cpp). Both programs compile it in.
#pragma once

#include "engine/transfer_bounds.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace engine {

// The transfer_bounds it inherits bound every load.
class url_loader : public transfer_bounds {
  public:
    // libcurl's write-callback form: bytes, element size, element count, user pointer (the
    // loader itself; a derived class static_casts it back). Anything but size * count aborts.
    using write_step = std::size_t (*)(char* bytes, std::size_t size, std::size_t count, void* user);
    // Called during a load, also while no byte arrives (at least once a second), with the loader
    // itself; false ends the load as cancelled by the caller.
    using progress_step = bool (*)(url_loader& loader);

    url_loader() = default;
    virtual ~url_loader();
    url_loader(const url_loader&) = delete;
    url_loader& operator=(const url_loader&) = delete;

    // Blocks until the body of `url` is in data/size. False with error_text on failure; bytes
    // received before a failure stay. Each call starts from an empty buffer.
    bool load(const std::wstring& url);
    // Appends count bytes, growing the buffer. False (nothing appended) when the body would pass
    // max_body_bytes or need more than max_capacity bytes; the running load then fails.
    bool append(const void* bytes, std::size_t count);
    // The body up to its first zero byte, each byte widened to the character of the same code.
    std::wstring text() const;
    // Safe from any thread: a load running elsewhere fails at once, and so does every later one.
    void cancel();

    // The write step used while `writer` is null: appends and gives the count, or 0 when the
    // user pointer is null or the bytes are refused.
    static std::size_t default_writer(char* bytes, std::size_t size, std::size_t count, void* user);

    char* data = nullptr; // owned; not zero-terminated
    int32_t size = 0;
    int32_t capacity = 0; // while data is set, size < capacity
    std::wstring error_text;
    write_step writer = nullptr;
    progress_step progress = nullptr;
    // Receive buffer asked of the HTTP library; 0 leaves its default.
    int32_t receive_buffer_bytes = 0;
    // Set by a load that failed because the server announced a body above max_body_bytes.
    bool announced_too_large = false;

    // The capacities double from 1024 and must stay within a signed 32-bit count.
    static constexpr int32_t max_capacity = 1 << 30;

  private:
    void free_buffer();
    bool refuse(std::wstring reason);

    std::wstring refusal_; // why append refused, set during a load
    std::atomic<bool> cancelled_{false};
    std::mutex wake_mutex_;
    // What cancel signals to wake the running load (libcurl's multi handle, or a Win32 event),
    // guarded by wake_mutex_.
    void* active_wake_ = nullptr;
};

} // namespace engine
