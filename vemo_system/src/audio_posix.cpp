// The media player over GStreamer's playbin. The program drives it from a GTK main loop that
// never dispatches GStreamer's bus, so the player reads its own bus: it waits on it while a file
// prerolls and drains it on every call to learn about end of stream and errors.
//
// Looping needs no bus at all: playbin asks on its own streaming thread ("about-to-finish")
// what to play once the file's data runs out, and the player answers with the same file, which
// playbin then plays on without a gap. Nothing on the program's thread takes part, so a loop
// costs the program no wake-up.
#include "vemo_system/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <gst/gst.h>

#include "vemo_system/files.h"

namespace engine {

struct WMAudioPlayer_t {
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    bool open = false;
    bool playing = false; // asked to play and not stopped since
    bool ended = false;   // end of stream reached since the last open or seek
    gint64 duration_ns = 0;
    int32_t volume = 100;
    // Read on playbin's streaming thread, hence atomic; the URI is written only while no stream
    // runs (the pipeline is stopped before a new file is set).
    std::atomic<bool> looping{false};
    std::string uri; // of the open file
};

namespace {

// playbin's GstPlayFlags; the enum lives in a plugin, not in a public header.
constexpr guint kPlayFlagAudio = 0x2;
// Volume done inside the pipeline, so the level works with sinks that have no volume of their own.
constexpr guint kPlayFlagSoftVolume = 0x10;

// No call waits longer than this for the pipeline, so a broken file or sound device cannot hang
// the program.
constexpr gint64 kWaitMicroseconds = 5 * G_USEC_PER_SEC;
// Some demuxers learn the length a moment after preroll.
constexpr gint64 kDurationRetryMicroseconds = G_USEC_PER_SEC;
constexpr int32_t kReferenceVolume = 100;

bool media_framework_ready() {
    // A function-local static runs its initialiser exactly once, also under concurrent callers.
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error) == TRUE;
        if (error != nullptr)
            g_error_free(error);
        return ok;
    }();
    return ready;
}

GstElement* make_audio_sink() {
    const char* requested = std::getenv("VEMO_AUDIO_SINK");
    const char* name = (requested != nullptr && *requested != '\0') ? requested : "autoaudiosink";
    GstElement* sink = gst_element_factory_make(name, nullptr);
    if (sink == nullptr) {
        // Without a usable output files still open and report their length; playback is silent.
        sink = gst_element_factory_make("fakesink", nullptr);
    }
    if (sink == nullptr)
        return nullptr;
    GstElementFactory* factory = gst_element_get_factory(sink);
    if (factory != nullptr && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0) {
        // A fake sink consumes as fast as it can unless told to keep to the clock.
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
}

// Runs on a streaming thread when the file's data is about to run out: the same file again
// follows without a gap.
void on_about_to_finish(GstElement* pipeline, gpointer user_data) {
    auto* player = static_cast<WMAudioPlayer_t*>(user_data);
    if (player->looping.load() && !player->uri.empty())
        g_object_set(pipeline, "uri", player->uri.c_str(), nullptr);
}

gint64 remaining_until(gint64 deadline) {
    return std::max<gint64>(0, deadline - g_get_monotonic_time());
}

void discard_messages(WMAudioPlayer_t* player) {
    while (GstMessage* message = gst_bus_pop(player->bus))
        gst_message_unref(message);
}

void close_file(WMAudioPlayer_t* player) {
    gst_element_set_state(player->pipeline, GST_STATE_NULL);
    discard_messages(player);
    player->open = false;
    player->playing = false;
    player->ended = false;
    player->duration_ns = 0;
    player->uri.clear();
}

// Reads what the pipeline reported since the last call. An error ends the file: the pipeline
// cannot go on from it.
void drain_bus(WMAudioPlayer_t* player) {
    bool failed = false;
    while (GstMessage* message = gst_bus_pop(player->bus)) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            player->ended = true;
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            failed = true;
        gst_message_unref(message);
    }
    if (failed) {
        close_file(player);
        return;
    }
    // Looping was switched on after the last pass had been handed to playbin: go back to the
    // start the ordinary way, with the short gap of a seek.
    if (player->ended && player->playing && player->looping.load()) {
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (gst_element_seek_simple(player->pipeline, GST_FORMAT_TIME, flags, 0))
            player->ended = false;
    }
}

// Waits for the pipeline to finish its pending state change; false on error or timeout.
bool wait_for_preroll(WMAudioPlayer_t* player, gint64 deadline) {
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
    for (;;) {
        const gint64 left = remaining_until(deadline);
        if (left == 0)
            return false;
        GstMessage* message =
            gst_bus_timed_pop_filtered(player->bus, static_cast<GstClockTime>(left) * GST_USECOND, wanted);
        if (message == nullptr)
            return false;
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const bool done = GST_MESSAGE_SRC(message) == GST_OBJECT(player->pipeline);
        gst_message_unref(message);
        if (error)
            return false;
        if (done)
            return true;
    }
}

bool query_duration(WMAudioPlayer_t* player, gint64 deadline, gint64& duration) {
    const gint64 give_up = std::min(deadline, g_get_monotonic_time() + kDurationRetryMicroseconds);
    for (;;) {
        gint64 value = 0;
        if (gst_element_query_duration(player->pipeline, GST_FORMAT_TIME, &value) && value >= 0) {
            duration = value;
            return true;
        }
        if (remaining_until(give_up) == 0)
            return false;
        g_usleep(10 * 1000);
    }
}

bool is_open(WMAudioPlayer_t* player) {
    if (player == nullptr || !player->open)
        return false;
    drain_bus(player);
    return player->open;
}

int32_t whole_seconds(gint64 nanoseconds) {
    return static_cast<int32_t>(std::clamp<gint64>(nanoseconds / GST_SECOND, 0, INT32_MAX));
}

// With VEMO_AUDIO_TRACE naming a file, play() appends "play <wall-clock time>" there and the
// first buffer to reach the sink after it "first_buffer <time>", so a benchmark can see when the
// sound was asked for and when it really starts; and the first buffer after it whose loudest
// sample reaches 1/100 of full scale (after the volume) "audible <time>", so a test can tell a
// sound that is heard from silence without a speaker.
void append_trace_line(const char* path, const char* what) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %lld.%06ld\n", what, static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
        std::fclose(file);
    }
}

// The loudest sample of a raw audio buffer in 0..1, for the sample formats playbin hands a sink
// that takes anything; -1 for another format.
double buffer_peak(GstPad* pad, GstBuffer* buffer) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const gchar* format = nullptr;
    if (caps != nullptr && gst_caps_get_size(caps) > 0)
        format = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
    const std::string name = format != nullptr ? format : "";
    if (caps != nullptr)
        gst_caps_unref(caps);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return -1.0;
    double peak = -1.0;
    const auto scan = [&](auto sample_type, double full_scale) {
        using Sample = decltype(sample_type);
        peak = 0.0;
        for (gsize at = 0; at + sizeof(Sample) <= map.size; at += sizeof(Sample)) {
            Sample value;
            std::memcpy(&value, map.data + at, sizeof value);
            peak = std::max(peak, std::abs(static_cast<double>(value)) / full_scale);
        }
    };
    if (name == "S16LE")
        scan(gint16{}, 32768.0);
    else if (name == "S32LE")
        scan(gint32{}, 2147483648.0);
    else if (name == "F32LE")
        scan(gfloat{}, 1.0);
    else if (name == "F64LE")
        scan(gdouble{}, 1.0);
    gst_buffer_unmap(buffer, &map);
    return peak;
}

constexpr double kAudiblePeak = 0.01;
const char* const kAudibleProbeKey = "vemo-audible-probe";

// One probe per sink pad at a time; it stays until a buffer is loud enough.
void trace_first_audible_buffer(GstPad* pad, const char* path) {
    if (g_object_get_data(G_OBJECT(pad), kAudibleProbeKey) != nullptr)
        return;
    const auto check = [](GstPad* probed, GstPadProbeInfo* info, gpointer file_name) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer == nullptr || buffer_peak(probed, buffer) < kAudiblePeak)
            return GST_PAD_PROBE_OK;
        append_trace_line(static_cast<const char*>(file_name), "audible");
        g_object_set_data(G_OBJECT(probed), kAudibleProbeKey, nullptr);
        return GST_PAD_PROBE_REMOVE;
    };
    g_object_set_data(G_OBJECT(pad), kAudibleProbeKey, GINT_TO_POINTER(1));
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, check, g_strdup(path), g_free);
}

void trace_first_buffer(GstElement* pipeline) {
    const char* path = std::getenv("VEMO_AUDIO_TRACE");
    GstElement* sink = nullptr;
    if (path == nullptr || *path == '\0')
        return;
    append_trace_line(path, "play");
    g_object_get(pipeline, "audio-sink", &sink, nullptr);
    GstPad* pad = sink != nullptr ? gst_element_get_static_pad(sink, "sink") : nullptr;
    if (pad != nullptr) {
        const auto note = [](GstPad*, GstPadProbeInfo*, gpointer file_name) {
            append_trace_line(static_cast<const char*>(file_name), "first_buffer");
            return GST_PAD_PROBE_REMOVE;
        };
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, note, g_strdup(path), g_free);
        trace_first_audible_buffer(pad, path);
        gst_object_unref(pad);
    }
    if (sink != nullptr)
        gst_object_unref(sink);
}

} // namespace

namespace WMAudioPlayer {

WMAudioPlayer_t* create() {
    if (!media_framework_ready())
        return nullptr;
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if (pipeline == nullptr)
        return nullptr;
    gst_object_ref_sink(pipeline);

    g_object_set(pipeline, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    // Even with video rendering off, a video file must never open a window.
    if (GstElement* video_sink = gst_element_factory_make("fakesink", nullptr))
        g_object_set(pipeline, "video-sink", video_sink, nullptr);
    if (GstElement* audio_sink = make_audio_sink())
        g_object_set(pipeline, "audio-sink", audio_sink, nullptr);
    g_object_set(pipeline, "volume", 1.0, nullptr);

    auto* player = new WMAudioPlayer_t;
    player->pipeline = pipeline;
    player->bus = gst_element_get_bus(pipeline);
    g_signal_connect(pipeline, "about-to-finish", G_CALLBACK(on_about_to_finish), player);
    return player;
}

void release(WMAudioPlayer_t*& player) {
    if (player == nullptr)
        return;
    close_file(player);
    gst_object_unref(player->bus);
    gst_object_unref(player->pipeline);
    delete player;
    player = nullptr;
}

bool set_current_file(WMAudioPlayer_t* player, const std::wstring& path) {
    if (player == nullptr)
        return false;
    close_file(player);
    if (path.empty())
        return false;
    const std::string name = Files::to_utf8(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name), error))
        return false;
    GError* uri_error = nullptr;
    gchar* uri = gst_filename_to_uri(name.c_str(), &uri_error);
    if (uri == nullptr) {
        if (uri_error != nullptr)
            g_error_free(uri_error);
        return false;
    }
    g_object_set(player->pipeline, "uri", uri, nullptr);
    player->uri = uri;
    g_free(uri);

    const gint64 deadline = g_get_monotonic_time() + kWaitMicroseconds;
    const GstStateChangeReturn change = gst_element_set_state(player->pipeline, GST_STATE_PAUSED);
    bool ready = change != GST_STATE_CHANGE_FAILURE;
    if (ready && change == GST_STATE_CHANGE_ASYNC)
        ready = wait_for_preroll(player, deadline);

    if (ready) {
        // Anything that decodes without an audio stream (an image, a silent video) is no sound file.
        gint audio_streams = 0;
        g_object_get(player->pipeline, "n-audio", &audio_streams, nullptr);
        ready = audio_streams > 0;
    }
    gint64 duration = 0;
    if (ready)
        ready = query_duration(player, deadline, duration);
    if (!ready) {
        close_file(player);
        return false;
    }
    player->open = true;
    player->duration_ns = duration;
    drain_bus(player);
    return player->open;
}

int32_t get_duration_seconds(WMAudioPlayer_t* player) {
    if (player == nullptr || !player->open)
        return 0;
    return whole_seconds(player->duration_ns);
}

bool set_position_seconds(WMAudioPlayer_t* player, int32_t seconds) {
    if (!is_open(player))
        return false;
    // Positions outside the file go to its nearest end, so a start past the end plays nothing.
    gint64 target = static_cast<gint64>(std::max<int32_t>(seconds, 0)) * GST_SECOND;
    target = std::min(target, player->duration_ns);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(player->pipeline, GST_FORMAT_TIME, flags, target))
        return false;
    player->ended = false;
    // A flushing seek prerolls again; waiting for it makes the new position readable at once.
    gst_element_get_state(player->pipeline, nullptr, nullptr,
                          static_cast<GstClockTime>(kWaitMicroseconds) * GST_USECOND);
    drain_bus(player);
    return player->open;
}

int32_t get_position_seconds(WMAudioPlayer_t* player) {
    if (!is_open(player))
        return 0;
    gint64 position = 0;
    if (!gst_element_query_position(player->pipeline, GST_FORMAT_TIME, &position))
        return player->ended ? whole_seconds(player->duration_ns) : 0;
    return whole_seconds(std::min(position, player->duration_ns));
}

bool play(WMAudioPlayer_t* player) {
    if (!is_open(player))
        return false;
    trace_first_buffer(player->pipeline);
    if (gst_element_set_state(player->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        close_file(player);
        return false;
    }
    player->playing = true;
    return true;
}

void stop(WMAudioPlayer_t* player) {
    if (!is_open(player))
        return;
    player->playing = false;
    if (gst_element_set_state(player->pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        close_file(player);
        return;
    }
    // Settle the pause so the position no longer moves once stop returns.
    gst_element_get_state(player->pipeline, nullptr, nullptr,
                          static_cast<GstClockTime>(kWaitMicroseconds) * GST_USECOND);
}

bool is_playing(WMAudioPlayer_t* player) {
    if (!is_open(player))
        return false;
    return player->playing && !player->ended;
}

void set_looping(WMAudioPlayer_t* player, bool on) {
    if (player == nullptr)
        return;
    player->looping.store(on);
    drain_bus(player); // a file already played out starts its next pass now
}

bool is_looping(WMAudioPlayer_t* player) {
    return player != nullptr && player->looping.load();
}

void set_volume(WMAudioPlayer_t* player, int32_t level) {
    if (player == nullptr)
        return;
    player->volume = std::clamp<int32_t>(level, 0, kReferenceVolume);
    g_object_set(player->pipeline, "volume", static_cast<gdouble>(player->volume) / kReferenceVolume,
                 nullptr);
}

int32_t get_volume(WMAudioPlayer_t* player) {
    return player == nullptr ? 0 : player->volume;
}

int32_t get_reference_volume(WMAudioPlayer_t*) {
    return kReferenceVolume;
}

} // namespace WMAudioPlayer

} // namespace engine
