// The media player over Media Foundation. A source reader decodes the file to 16-bit PCM on a
// worker thread of the player's own, which feeds waveOut (or, for tests and machines without a
// sound device, a null output that keeps to the clock). Every Media Foundation call happens on
// that thread; the interface's calls hand it a request and wait a bounded time for the answer,
// so a decoder stuck on a broken file cannot hang the program.
#include "vemo_system/audio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mmsystem.h>

#include "native_path.h"

namespace engine {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int64_t kTicksPerSecond = 10'000'000; // Media Foundation's 100 ns units
constexpr int32_t kReferenceVolume = 100;
// Opening starts the decoders, which takes a moment the first time in a process.
constexpr auto kOpenWait = 10s;
constexpr auto kCallWait = 5s;
// Sound queued ahead of the output: enough to ride out a busy moment, short enough that a
// volume change (applied as samples are queued) is heard at once.
constexpr int64_t kQueueMilliseconds = 120;
constexpr int64_t kChunkMilliseconds = 20;
constexpr auto kTick = 10ms;
// A file whose first reads give no sound at all is no sound file.
constexpr int kReadsToFirstSound = 64;

// Holds one COM reference.
template <class T> class ComRef {
  public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr)
            p_->Release();
        p_ = nullptr;
    }

  private:
    T* p_ = nullptr;
};

// With VEMO_AUDIO_TRACE naming a file, play() appends "play <wall-clock time>" there and the
// first sound to reach the output after it "first_buffer <time>", so a benchmark can see when the
// sound was asked for and when it really starts.
void append_trace_line(const char* what) {
    const char* path = std::getenv("VEMO_AUDIO_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %lld.%06lld\n", what, static_cast<long long>(micros / 1000000),
                     static_cast<long long>(micros % 1000000));
        std::fclose(file);
    }
}

// Media Foundation is started once and stays up for the life of the process: shutting it down
// when one player ends pulls the work queues from under media sources another player (or the
// decoder threads of this one) may still be finishing with.
bool media_foundation_ready() {
    static const bool ready = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
    return ready;
}

// Where decoded 16-bit frames go.
class Sink {
  public:
    virtual ~Sink() = default;
    // Copies the frames into the output's queue.
    virtual void write(const int16_t* samples, size_t frames) = 0;
    // Frames played since the output was opened or last flushed.
    virtual int64_t played_frames() = 0;
    // Drops everything queued; the played count starts again at 0.
    virtual void flush() = 0;
    int64_t queued_frames() { return std::max<int64_t>(0, written_ - played_frames()); }

  protected:
    int64_t written_ = 0;
};

// Consumes frames at the rate a device would, without a device.
class NullSink final : public Sink {
  public:
    explicit NullSink(uint32_t rate) : rate_(rate) {}
    void write(const int16_t*, size_t frames) override {
        // After a gap in the feed the clock restarts at what was written, as a device's would.
        if (played_frames() >= written_)
            start_ = Clock::now() - frames_to_duration(written_);
        written_ += static_cast<int64_t>(frames);
    }
    int64_t played_frames() override {
        if (written_ == 0)
            return 0;
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_);
        return std::min(written_, elapsed.count() * rate_ / 1000000);
    }
    void flush() override { written_ = 0; }

  private:
    Clock::duration frames_to_duration(int64_t frames) const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::microseconds(frames * 1000000 / rate_));
    }
    int64_t rate_;
    Clock::time_point start_{};
};

// The default sound device through waveOut.
class WaveOutSink final : public Sink {
  public:
    ~WaveOutSink() override {
        if (device_ == nullptr)
            return;
        waveOutReset(device_);
        reap();
        waveOutClose(device_);
    }
    bool open(uint32_t rate, uint16_t channels) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<WORD>(channels * 2);
        format.nAvgBytesPerSec = rate * format.nBlockAlign;
        frame_bytes_ = format.nBlockAlign;
        return waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
    }
    void write(const int16_t* samples, size_t frames) override {
        reap();
        auto block = std::make_unique<Block>();
        block->bytes.assign(reinterpret_cast<const char*>(samples),
                            reinterpret_cast<const char*>(samples) + frames * frame_bytes_);
        block->header.lpData = block->bytes.data();
        block->header.dwBufferLength = static_cast<DWORD>(block->bytes.size());
        if (waveOutPrepareHeader(device_, &block->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return;
        if (waveOutWrite(device_, &block->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(device_, &block->header, sizeof(WAVEHDR));
            return;
        }
        blocks_.push_back(std::move(block));
        written_ += static_cast<int64_t>(frames);
    }
    int64_t played_frames() override {
        MMTIME time{};
        time.wType = TIME_BYTES;
        if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR)
            return written_;
        const int64_t played = time.wType == TIME_SAMPLES ? static_cast<int64_t>(time.u.sample)
                                                          : static_cast<int64_t>(time.u.cb) / frame_bytes_;
        // Once every block is back, all of it was played, whatever the position says.
        reap();
        return blocks_.empty() ? written_ : std::min(played, written_);
    }
    void flush() override {
        waveOutReset(device_);
        reap();
        written_ = 0;
    }

  private:
    struct Block {
        WAVEHDR header{};
        std::vector<char> bytes;
    };
    void reap() {
        while (!blocks_.empty() && (blocks_.front()->header.dwFlags & WHDR_DONE) != 0) {
            waveOutUnprepareHeader(device_, &blocks_.front()->header, sizeof(WAVEHDR));
            blocks_.pop_front();
        }
    }
    HWAVEOUT device_ = nullptr;
    size_t frame_bytes_ = 4;
    std::deque<std::unique_ptr<Block>> blocks_;
};

std::unique_ptr<Sink> open_sink(uint32_t rate, uint16_t channels) {
    const char* requested = std::getenv("VEMO_AUDIO_SINK");
    if (requested == nullptr || std::string(requested) != "fakesink") {
        auto device = std::make_unique<WaveOutSink>();
        if (device->open(rate, channels))
            return device;
    }
    // Without a usable output files still open and report their length; playback is silent.
    return std::make_unique<NullSink>(rate);
}

// False for an Ogg file whose pages run past its end: cut short, or declaring more than it holds.
// Wine's Ogg parser can wait forever on a file cut inside its headers, and a parser thread still
// waiting when the process ends brings the process down, so such files never reach it. Other
// files pass; the decoders judge them.
bool ogg_pages_fit(const std::wstring& path) {
    std::ifstream in(native_path(path), std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4) || std::memcmp(magic, "OggS", 4) != 0)
        return true;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<int64_t>(in.tellg());
    int64_t at = 0;
    while (at < size) {
        // A page: 27 header bytes, the last of them the count of segment lengths that follow.
        unsigned char header[27];
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(header), sizeof header))
            return false;
        if (std::memcmp(header, "OggS", 4) != 0)
            return true; // not a page boundary: no longer ours to judge
        unsigned char lengths[255];
        const int segments = header[26];
        if (!in.read(reinterpret_cast<char*>(lengths), segments))
            return false;
        int64_t body = 0;
        for (int i = 0; i < segments; ++i)
            body += lengths[i];
        at += 27 + segments + body;
    }
    return at == size;
}

struct Request {
    enum Kind { open, seek, play, stop, close, quit } kind = close;
    std::wstring path;
    int64_t ticks = 0;
};

// What the interface's calls and the worker share, under the mutex.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Request> request;
    uint64_t posted = 0;
    uint64_t finished = 0;
    bool retired = false; // the player stopped waiting for this worker and started another
    bool result = false;
    bool started = false;
    bool framework = false;
    // The player's state as the worker last published it.
    bool open = false;
    bool playing = false; // asked to play and not stopped since
    bool ended = false;   // the end was played out since the last open or seek
    int64_t duration = 0;
    int64_t position = 0;
    int32_t volume = kReferenceVolume;
    bool looping = false; // the end of the file leads back to its start
};

// Owns the source reader and the output; lives on the worker thread.
class Worker {
  public:
    explicit Worker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void run() {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const bool framework = SUCCEEDED(com) && media_foundation_ready();
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->started = true;
            shared_->framework = framework;
        }
        shared_->changed.notify_all();
        if (framework)
            loop();
        close_file();
        if (SUCCEEDED(com))
            CoUninitialize();
    }

  private:
    void loop() {
        std::unique_lock lock(shared_->mutex);
        for (;;) {
            if (!shared_->request && !(playing_ && !ended_))
                shared_->changed.wait(lock, [&] { return shared_->request.has_value() || shared_->retired; });
            if (shared_->retired)
                return;
            if (shared_->request) {
                const Request request = std::move(*shared_->request);
                const uint64_t id = shared_->posted;
                lock.unlock();
                const bool ok = handle(request);
                lock.lock();
                if (shared_->retired)
                    return;
                publish();
                shared_->result = ok;
                shared_->request.reset();
                shared_->finished = id;
                shared_->changed.notify_all();
                if (request.kind == Request::quit)
                    return;
                continue;
            }
            const int32_t volume = shared_->volume;
            const bool looping = shared_->looping;
            lock.unlock();
            feed(volume, looping);
            lock.lock();
            if (shared_->retired)
                return;
            publish();
            shared_->changed.wait_for(lock, kTick,
                                      [&] { return shared_->request.has_value() || shared_->retired; });
        }
    }

    void publish() {
        shared_->open = reader_.get() != nullptr;
        shared_->playing = playing_;
        shared_->ended = ended_;
        shared_->duration = duration_;
        shared_->position = position_;
    }

    bool handle(const Request& request) {
        switch (request.kind) {
        case Request::open:
            close_file();
            if (open_file(request.path))
                return true;
            close_file();
            return false;
        case Request::seek:
            if (reader_.get() == nullptr)
                return false;
            ended_ = false;
            if (reposition(std::clamp<int64_t>(request.ticks, 0, duration_)))
                return true;
            close_file();
            return false;
        case Request::play:
            if (reader_.get() == nullptr)
                return false;
            if (held_ && !reposition(position_)) {
                close_file();
                return false;
            }
            playing_ = true;
            trace_pending_ = true;
            append_trace_line("play");
            return true;
        case Request::stop:
            if (reader_.get() == nullptr)
                return false;
            if (playing_ && !ended_) {
                update_position();
                // The reader has run ahead of what was heard: drop that, and read from the
                // held position again when playback resumes.
                if (sink_)
                    sink_->flush();
                pending_.clear();
                pending_at_ = 0;
                held_ = true;
            }
            playing_ = false;
            return true;
        case Request::close:
        case Request::quit:
            close_file();
            return true;
        }
        return false;
    }

    bool open_file(const std::wstring& path) {
        if (!ogg_pages_fit(path))
            return false;
        if (FAILED(MFCreateSourceReaderFromURL(path.c_str(), nullptr, reader_.put())))
            return false;
        // Sound only: a video's pictures are never decoded, and a file without sound is refused.
        reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
        if (FAILED(
                reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), TRUE)))
            return false;
        if (!choose_output_format())
            return false;
        PROPVARIANT value;
        PropVariantInit(&value);
        const HRESULT got = reader_->GetPresentationAttribute(
            static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &value);
        const bool has_duration = SUCCEEDED(got) && value.vt == VT_UI8;
        duration_ = has_duration ? static_cast<int64_t>(value.uhVal.QuadPart) : 0;
        PropVariantClear(&value);
        if (!has_duration)
            return false;
        // Decode the start now: a file whose sound cannot be decoded is refused here, not found
        // silent when the alarm rings. The frames read are kept for playback.
        for (int read = 0; read < kReadsToFirstSound && pending_.empty(); ++read)
            if (!read_more())
                return false;
        if (pending_.empty())
            return false;
        position_ = 0;
        base_ = 0;
        return true;
    }

    // 16-bit PCM from the reader's own converters, else 32-bit float converted here.
    bool choose_output_format() {
        for (const bool as_float : {false, true}) {
            ComRef<IMFMediaType> wanted;
            if (FAILED(MFCreateMediaType(wanted.put())))
                return false;
            wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
            wanted->SetGUID(MF_MT_SUBTYPE, as_float ? MFAudioFormat_Float : MFAudioFormat_PCM);
            wanted->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, as_float ? 32 : 16);
            if (SUCCEEDED(reader_->SetCurrentMediaType(
                    static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), nullptr, wanted.get())) &&
                read_output_format())
                return true;
        }
        return false;
    }

    bool read_output_format() {
        ComRef<IMFMediaType> current;
        if (FAILED(reader_->GetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM),
                                                current.put())))
            return false;
        GUID subtype{};
        UINT32 rate = 0, channels = 0, bits = 0;
        if (FAILED(current->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            FAILED(current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
            FAILED(current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
            FAILED(current->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)))
            return false;
        const bool pcm16 = subtype == MFAudioFormat_PCM && bits == 16;
        const bool float32 = subtype == MFAudioFormat_Float && bits == 32;
        if ((!pcm16 && !float32) || rate == 0 || rate > 768000 || channels == 0 || channels > 8)
            return false;
        if (sink_ && (rate != rate_ || channels != channels_))
            sink_.reset(); // opened again for the new format at the next write
        is_float_ = float32;
        rate_ = rate;
        channels_ = static_cast<uint16_t>(channels);
        return true;
    }

    // Decodes the next sample onto the pending frames; false at the end of the stream or on an
    // error, either of which ends playback.
    bool read_more() {
        DWORD flags = 0;
        LONGLONG timestamp = 0;
        ComRef<IMFSample> sample;
        if (FAILED(reader_->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), 0, nullptr,
                                       &flags, &timestamp, sample.put())) ||
            (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) != 0)
            return false;
        if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0 && !read_output_format())
            return false;
        if (sample.get() == nullptr)
            return true; // a gap in the stream
        ComRef<IMFMediaBuffer> buffer;
        if (FAILED(sample->ConvertToContiguousBuffer(buffer.put())))
            return false;
        BYTE* bytes = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&bytes, nullptr, &length)))
            return false;
        const size_t sample_bytes = is_float_ ? 4 : 2;
        size_t frames = length / (sample_bytes * channels_);
        size_t skip = 0;
        // After a seek the reader starts at or before the target: drop what comes before it.
        if (timestamp < skip_until_)
            skip = std::min<size_t>(frames,
                                    static_cast<size_t>((skip_until_ - timestamp) * rate_ / kTicksPerSecond));
        if (pending_at_ > 0) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(pending_at_));
            pending_at_ = 0;
        }
        const size_t first = skip * channels_;
        const size_t count = frames * channels_;
        pending_.reserve(pending_.size() + count - first);
        for (size_t i = first; i < count; ++i) {
            if (is_float_) {
                float value = 0;
                std::memcpy(&value, bytes + i * 4, 4);
                pending_.push_back(static_cast<int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
            } else {
                int16_t value = 0;
                std::memcpy(&value, bytes + i * 2, 2);
                pending_.push_back(value);
            }
        }
        buffer->Unlock();
        if (frames > skip) {
            skip_until_ = 0;
            read_since_rewind_ = true;
        }
        return true;
    }

    // Moves the reader to the position; the output starts from it afresh.
    bool reposition(int64_t ticks) {
        if (sink_)
            sink_->flush();
        pending_.clear();
        pending_at_ = 0;
        reader_done_ = false;
        held_ = false;
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_I8;
        value.hVal.QuadPart = ticks;
        const bool moved = SUCCEEDED(reader_->SetCurrentPosition(GUID_NULL, value));
        skip_until_ = ticks;
        base_ = ticks;
        position_ = ticks;
        if (!moved) {
            // Some sources refuse a seek to their very end; there is nothing left to play there.
            reader_done_ = ticks >= duration_;
            return reader_done_;
        }
        // Read up to the new position at once. Besides making playback start without delay, this
        // waits for the source to have restarted: Wine's media source crashes when it is released
        // while its restart is still running on a work queue.
        for (int read = 0; read < kReadsToFirstSound && pending_.empty(); ++read)
            if (!read_more()) {
                reader_done_ = true;
                break;
            }
        return true;
    }

    // Moves the reader back to the start without touching the output; false when the file gives
    // nothing from there (a pass without any sound would loop forever).
    bool rewind_for_next_pass() {
        if (!read_since_rewind_)
            return false;
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_I8;
        value.hVal.QuadPart = 0;
        if (FAILED(reader_->SetCurrentPosition(GUID_NULL, value)))
            return false;
        skip_until_ = 0;
        reader_done_ = false;
        read_since_rewind_ = false;
        // The frames heard from here on belong to the new pass.
        if (sink_)
            base_ = -(sink_->played_frames() + sink_->queued_frames()) * kTicksPerSecond / rate_;
        return true;
    }

    void update_position() {
        if (sink_)
            position_ =
                std::clamp<int64_t>(base_ + sink_->played_frames() * kTicksPerSecond / rate_, 0, duration_);
    }

    // Keeps the output's queue filled while playing; notices the end once it is played out.
    // Looping, the reader goes back to the start when it runs out, while the output still plays
    // what was queued before: no gap.
    void feed(int32_t volume, bool looping) {
        if (!playing_ || ended_ || reader_.get() == nullptr)
            return;
        if (!sink_)
            sink_ = open_sink(rate_, channels_);
        const int64_t queue_frames = rate_ * kQueueMilliseconds / 1000;
        const size_t chunk_frames = std::max<size_t>(1, rate_ * kChunkMilliseconds / 1000);
        int empty_reads = 0;
        while (sink_->queued_frames() < queue_frames) {
            const size_t available = (pending_.size() - pending_at_) / channels_;
            if (available == 0) {
                if (!reader_done_ && !read_more())
                    reader_done_ = true;
                if (reader_done_ && looping && rewind_for_next_pass())
                    continue;
                if (reader_done_)
                    break;
                // A run of gaps waits for the next tick rather than holding up requests.
                if (pending_.size() == pending_at_ && ++empty_reads == kReadsToFirstSound)
                    break;
                continue;
            }
            const size_t frames = std::min(available, chunk_frames);
            const size_t count = frames * channels_;
            chunk_.assign(pending_.begin() + static_cast<ptrdiff_t>(pending_at_),
                          pending_.begin() + static_cast<ptrdiff_t>(pending_at_ + count));
            if (volume < kReferenceVolume)
                for (int16_t& s : chunk_)
                    s = static_cast<int16_t>(s * volume / kReferenceVolume);
            sink_->write(chunk_.data(), frames);
            pending_at_ += count;
            if (trace_pending_) {
                trace_pending_ = false;
                append_trace_line("first_buffer");
            }
        }
        update_position();
        if (reader_done_ && sink_->queued_frames() == 0) {
            ended_ = true;
            // Whatever the stream's timestamps said, a stream played out is at its end.
            position_ = duration_;
        }
    }

    void close_file() {
        sink_.reset();
        reader_.reset();
        pending_.clear();
        pending_at_ = 0;
        reader_done_ = false;
        read_since_rewind_ = false;
        held_ = false;
        playing_ = false;
        ended_ = false;
        duration_ = 0;
        position_ = 0;
        base_ = 0;
        skip_until_ = 0;
    }

    std::shared_ptr<Shared> shared_;
    ComRef<IMFSourceReader> reader_;
    std::unique_ptr<Sink> sink_;
    bool is_float_ = false;
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
    std::vector<int16_t> pending_; // decoded samples, interleaved, not yet queued from pending_at_ on
    size_t pending_at_ = 0;
    std::vector<int16_t> chunk_;
    bool reader_done_ = false;
    bool read_since_rewind_ = false; // the reader gave sound since it last went back to the start
    bool held_ = false;              // stopped: the reader must go back to position_ before playing
    bool playing_ = false;
    bool ended_ = false;
    bool trace_pending_ = false;
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int64_t base_ = 0;       // the position of the first frame queued since the last flush
    int64_t skip_until_ = 0; // decoded frames before this time are dropped
};

} // namespace

struct WMAudioPlayer_t {
    std::shared_ptr<Shared> shared;
    std::thread worker;
};

namespace {

// Starts a worker with no file open and the given volume; false when it has no Media Foundation.
bool start_worker(WMAudioPlayer_t* player, int32_t volume) {
    player->shared = std::make_shared<Shared>();
    player->shared->volume = volume;
    player->worker = std::thread([shared = player->shared] { Worker(shared).run(); });
    Shared& shared = *player->shared;
    std::unique_lock lock(shared.mutex);
    if (!shared.changed.wait_for(lock, kCallWait, [&] { return shared.started; }))
        return false;
    return shared.framework;
}

// Leaves a worker that did not answer in time to finish on its own (it holds its share of the
// state and ends once its call returns) and carries on with a fresh one, so a decoder stuck on a
// broken file costs one thread, never the player.
void replace_worker(WMAudioPlayer_t* player) {
    int32_t volume = kReferenceVolume;
    bool looping = false;
    {
        const std::lock_guard lock(player->shared->mutex);
        player->shared->retired = true;
        volume = player->shared->volume;
        looping = player->shared->looping;
    }
    player->shared->changed.notify_all();
    player->worker.detach();
    start_worker(player, volume);
    const std::lock_guard lock(player->shared->mutex);
    player->shared->looping = looping;
}

// Hands the worker a request and waits for its answer; false when it does not answer in time.
bool call(WMAudioPlayer_t* player, Request request, std::chrono::milliseconds wait) {
    Shared& shared = *player->shared;
    const auto deadline = Clock::now() + wait;
    std::unique_lock lock(shared.mutex);
    if (!shared.framework)
        return false;
    bool answered = false;
    if (shared.changed.wait_until(lock, deadline, [&] { return !shared.request.has_value(); })) {
        if (request.kind == Request::open || request.kind == Request::close) {
            // The previous file is gone from the moment another is asked for, whatever happens next.
            shared.open = shared.playing = shared.ended = false;
            shared.duration = shared.position = 0;
        }
        shared.request = std::move(request);
        const uint64_t id = ++shared.posted;
        shared.changed.notify_all();
        answered = shared.changed.wait_until(lock, deadline, [&] { return shared.finished >= id; });
    }
    if (answered)
        return shared.result;
    lock.unlock();
    replace_worker(player);
    return false;
}

int32_t whole_seconds(int64_t ticks) {
    return static_cast<int32_t>(std::clamp<int64_t>(ticks / kTicksPerSecond, 0, INT32_MAX));
}

} // namespace

namespace WMAudioPlayer {

WMAudioPlayer_t* create() {
    try {
        auto* player = new WMAudioPlayer_t;
        if (!start_worker(player, kReferenceVolume)) {
            release(player);
            return nullptr;
        }
        return player;
    } catch (...) {
        return nullptr;
    }
}

void release(WMAudioPlayer_t*& player) {
    if (player == nullptr)
        return;
    Shared& shared = *player->shared;
    bool ended = false;
    {
        std::unique_lock lock(shared.mutex);
        const auto deadline = Clock::now() + kCallWait;
        if (shared.started && !shared.framework) {
            ended = true; // a worker without Media Foundation ends as soon as it has said so
        } else if (shared.started &&
                   shared.changed.wait_until(lock, deadline, [&] { return !shared.request.has_value(); })) {
            shared.request = Request{Request::quit, {}, 0};
            const uint64_t id = ++shared.posted;
            shared.changed.notify_all();
            ended = shared.changed.wait_until(lock, deadline, [&] { return shared.finished >= id; });
        }
        if (!ended)
            shared.retired = true;
    }
    shared.changed.notify_all();
    // A worker that does not answer is left to end on its own; it holds its share of the state.
    if (ended)
        player->worker.join();
    else if (player->worker.joinable())
        player->worker.detach();
    delete player;
    player = nullptr;
}

bool set_current_file(WMAudioPlayer_t* player, const std::wstring& path) {
    if (player == nullptr)
        return false;
    std::error_code error;
    if (path.empty() || path.find(L'\0') != std::wstring::npos ||
        !std::filesystem::is_regular_file(native_path(path), error)) {
        call(player, Request{Request::close, {}, 0}, kCallWait);
        return false;
    }
    return call(player, Request{Request::open, path, 0}, kOpenWait);
}

int32_t get_duration_seconds(WMAudioPlayer_t* player) {
    if (player == nullptr)
        return 0;
    const std::lock_guard lock(player->shared->mutex);
    return player->shared->open ? whole_seconds(player->shared->duration) : 0;
}

bool set_position_seconds(WMAudioPlayer_t* player, int32_t seconds) {
    if (player == nullptr)
        return false;
    // Positions outside the file go to its nearest end (the worker clamps), so a start past the
    // end plays nothing.
    return call(player,
                Request{Request::seek, {}, static_cast<int64_t>(std::max(seconds, 0)) * kTicksPerSecond},
                kCallWait);
}

int32_t get_position_seconds(WMAudioPlayer_t* player) {
    if (player == nullptr)
        return 0;
    const std::lock_guard lock(player->shared->mutex);
    return player->shared->open ? whole_seconds(player->shared->position) : 0;
}

bool play(WMAudioPlayer_t* player) {
    return player != nullptr && call(player, Request{Request::play, {}, 0}, kCallWait);
}

void stop(WMAudioPlayer_t* player) {
    if (player != nullptr)
        call(player, Request{Request::stop, {}, 0}, kCallWait);
}

bool is_playing(WMAudioPlayer_t* player) {
    if (player == nullptr)
        return false;
    const std::lock_guard lock(player->shared->mutex);
    return player->shared->open && player->shared->playing && !player->shared->ended;
}

void set_looping(WMAudioPlayer_t* player, bool on) {
    if (player == nullptr)
        return;
    {
        const std::lock_guard lock(player->shared->mutex);
        player->shared->looping = on;
    }
    player->shared->changed.notify_all();
}

bool is_looping(WMAudioPlayer_t* player) {
    if (player == nullptr)
        return false;
    const std::lock_guard lock(player->shared->mutex);
    return player->shared->looping;
}

void set_volume(WMAudioPlayer_t* player, int32_t level) {
    if (player == nullptr)
        return;
    const std::lock_guard lock(player->shared->mutex);
    player->shared->volume = std::clamp<int32_t>(level, 0, kReferenceVolume);
}

int32_t get_volume(WMAudioPlayer_t* player) {
    if (player == nullptr)
        return 0;
    const std::lock_guard lock(player->shared->mutex);
    return player->shared->volume;
}

int32_t get_reference_volume(WMAudioPlayer_t*) {
    return kReferenceVolume;
}

} // namespace WMAudioPlayer

} // namespace engine
