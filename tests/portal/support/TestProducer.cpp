/*
 * Feeds made-up video frames into PipeWire from a thread loop. The test's calls leave their wishes
 * in the shared State, and OnProcess carries them out on the loop's thread: a one-off job first,
 * otherwise a tick frame. The callbacks signal the loop, which wakes calls that wait in
 * WaitLocked. Before frames can flow, the consumer has to agree on the offered format;
 * OnParamChanged then records the size and asks for buffers to fit it.
 */
#include "tests/portal/support/TestProducer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// Room for a pointer picture of 64 by 64 pixels at 4 bytes each, 16384 bytes, behind the two
// headers. SetCursor leaves that room unused.
constexpr int kCursorMetaSize =
    int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 64 * 64 * 4;
// The limit of one WaitLocked call. Send waits twice, so it can take up to 20 seconds.
constexpr int kWaitSeconds = 10;

// Where a format puts red, green and blue in a pixel read as a
// little-endian 32-bit word: how wide each is, and its lowest bit.
struct WordLayout {
    int bits, red, green, blue;
};

// The 8-bit names give the order of bytes in memory, so RGBx has red in byte 0, the word's lowest
// bits. The 10-bit names run from the word's highest bits down, so xRGB_210LE has red at bit 20
// and blue at bit 0.
WordLayout LayoutOf(spa_video_format format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_RGBx:
        return {8, 0, 8, 16};
    case SPA_VIDEO_FORMAT_xRGB:
        return {8, 8, 16, 24};
    case SPA_VIDEO_FORMAT_xBGR:
        return {8, 24, 16, 8};
    case SPA_VIDEO_FORMAT_xRGB_210LE:
    case SPA_VIDEO_FORMAT_ARGB_210LE:
        return {10, 20, 10, 0};
    case SPA_VIDEO_FORMAT_xBGR_210LE:
    case SPA_VIDEO_FORMAT_ABGR_210LE:
        return {10, 0, 10, 20};
    case SPA_VIDEO_FORMAT_RGBx_102LE:
    case SPA_VIDEO_FORMAT_RGBA_102LE:
        return {10, 22, 12, 2};
    case SPA_VIDEO_FORMAT_BGRx_102LE:
    case SPA_VIDEO_FORMAT_BGRA_102LE:
        return {10, 2, 12, 22};
    // BGRx lands here, and so does any format not listed above, which is then written as BGRx.
    default:
        return {8, 16, 8, 0};
    }
}

// A 10-bit channel holds the pattern's level in its 8 high bits and two
// more bits below that vary with it, 11 where the level ends in 00: a
// reader that rounds, rather than keeps the high bits, is off.
std::uint32_t ChannelLevel(std::uint32_t level, int bits) {
    // Level 0x80 becomes 0x200 | 3 = 0x203: its high bits give 0x80 back, while rounding 515 / 4 =
    // 128.75 gives 0x81. Level 0xFF becomes 0x3FC, still within 10 bits.
    return bits == 8 ? level : level << 2 | (3 - (level & 3));
}

// The pixel's word, its unused bits set.
std::uint32_t WordOf(const WordLayout& at, std::uint32_t colour) {
    const std::uint32_t mask = (1u << at.bits) - 1;
    // Clears only the three channels. Colour 0x123456 in BGRx gives 0xEE123456, so a reader that
    // takes the spare byte for colour or alpha gets a wrong value.
    std::uint32_t word = 0xEEEEEEEEu & ~(mask << at.red | mask << at.green | mask << at.blue);
    word |= ChannelLevel(colour >> 16 & 0xFF, at.bits) << at.red;
    word |= ChannelLevel(colour >> 8 & 0xFF, at.bits) << at.green;
    return word | ChannelLevel(colour & 0xFF, at.bits) << at.blue;
}

// Size and format are single values, not choices, so the consumer can only take or refuse them.
// Framerate 0/1 stands for a variable rate, with the maximum left open from 1 to 60. The result
// lies in the builder's storage, which must outlive its use.
const spa_pod* BuildFormat(spa_pod_builder& builder, int width, int height,
                           spa_video_format format) {
    spa_rectangle size{std::uint32_t(width), std::uint32_t(height)};
    spa_fraction variable{0, 1};
    spa_fraction defaultMax{60, 1};
    spa_fraction minMax{1, 1};
    spa_fraction maxMax{60, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultMax, &minMax, &maxMax)));
}

} // namespace

// The loop holds its lock while it runs callbacks, so those use these fields without locking; the
// test's thread has to take the lock, except for the atomics.
struct TestProducer::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};

    // Read and written on the loop's thread or under its lock.
    int width = 0;
    int height = 0;
    spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
    bool agreed = false;
    pw_stream_state streamState = PW_STREAM_STATE_UNCONNECTED;
    spa_meta_videotransform_value transform = SPA_META_TRANSFORMATION_None;
    // At most one request at a time. OnProcess empties it once the buffer is queued, and Send
    // empties it when it gives up.
    std::function<void(spa_buffer&)> job;
    bool jobDone = false;
    // Process calls so far: one after a buffer was queued means that the
    // graph's cycle that carried it out has run.
    int cycles = 0;
    // The upper end of the range in RequestBuffers, which starts at 2, so it must not be less than
    // that.
    int buffers = 8;
    TickPattern tickPattern;
    // Read by the loop without its lock: a slow build's ticks may follow
    // each other so closely that the lock, which each holds, is never free
    // for the test to stop them.
    std::atomic<bool> ticking{false};
    std::optional<TestProducer::Cursor> tickCursor;
    std::atomic<int> framesSent{0};

    void FillPixels(spa_buffer& buffer, const Pattern& pattern) const {
        spa_data& data = buffer.datas[0];
        const int stride = width * 4;
        // Every write below stays under stride * height, so this check bounds them all. An
        // unmapped or smaller buffer is left as it was, its chunk included.
        if (!data.data || data.maxsize < std::uint32_t(stride * height))
            return;
        const WordLayout at = LayoutOf(format);
        auto* bytes = static_cast<std::uint8_t*>(data.data);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t word = WordOf(at, pattern(x, y));
                std::uint8_t* pixel = bytes + y * stride + x * 4;
                // Lowest byte first, whatever the host's byte order: 0xEE123456 lies in memory as
                // 56 34 12 EE.
                for (int byte = 0; byte < 4; ++byte)
                    pixel[byte] = std::uint8_t(word >> (8 * byte));
            }
        }
        // Buffers come round again, so the chunk is set each time; SendCursorOnly may have left
        // its size at 0.
        data.chunk->offset = 0;
        data.chunk->size = std::uint32_t(stride * height);
        data.chunk->stride = stride;
        data.chunk->flags = 0;
    }
};

namespace {

// Does nothing when the buffer carries no such metadata, which depends on what was negotiated with
// the consumer.
void WriteTransform(spa_buffer& buffer, spa_meta_videotransform_value transform) {
    auto* meta = static_cast<spa_meta_videotransform*>(spa_buffer_find_meta_data(
        &buffer, SPA_META_VideoTransform, sizeof(spa_meta_videotransform)));
    if (meta)
        meta->transform = transform;
}

void SetCursor(spa_buffer& buffer, std::optional<TestProducer::Cursor> cursor) {
    auto* meta = static_cast<spa_meta_cursor*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!meta)
        return;
    // Id 0 marks the pointer as absent. All fields are written even then, since a reused buffer
    // still holds its last values. A bitmap offset of 0 says that no pointer picture comes along.
    meta->id = cursor ? 1 : 0;
    meta->flags = 0;
    meta->position.x = cursor ? cursor->x : 0;
    meta->position.y = cursor ? cursor->y : 0;
    meta->hotspot.x = meta->hotspot.y = 0;
    meta->bitmap_offset = 0;
}

// Must run after the size is known, as it fixes the bytes per buffer: 800 by 600 gives a stride of
// 3200 and 1920000 bytes. One block per buffer is why the rest of the code uses datas[0] alone.
void RequestBuffers(TestProducer::State& state) {
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
    const int stride = state.width * 4;
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(state.buffers, 2, state.buffers), SPA_PARAM_BUFFERS_blocks,
            SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * state.height),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header))))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(kCursorMetaSize))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoTransform), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_videotransform))))),
    };
    pw_stream_update_params(state.stream, params, 4);
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& state = *static_cast<TestProducer::State*>(data);
    // A null format means that it was cleared; the last agreed size then stays in place.
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    // Takes the values from the agreed format, not from the offer. After ChangeFormat, frames keep
    // the old size and layout until this point.
    state.width = int(info.size.width);
    state.height = int(info.size.height);
    state.format = info.format;
    state.agreed = true;
    RequestBuffers(state);
    pw_thread_loop_signal(state.loop, false);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state now, const char*) {
    auto& state = *static_cast<TestProducer::State*>(data);
    state.streamState = now;
    pw_thread_loop_signal(state.loop, false);
}

void OnProcess(void* data) {
    auto& state = *static_cast<TestProducer::State*>(data);
    // Counted before any early return, so that Send sees cycles pass even when there is no work or
    // no free buffer.
    ++state.cycles;
    pw_thread_loop_signal(state.loop, false);
    if (!state.job && !state.ticking)
        return;
    // Without a free buffer a job waits for the next cycle.
    pw_buffer* buffer = pw_stream_dequeue_buffer(state.stream);
    if (!buffer)
        return;
    // Stamped on every buffer, ticks and pointer-only ones too, since a reused buffer would
    // otherwise keep an older transform.
    WriteTransform(*buffer->buffer, state.transform);
    if (state.job) {
        state.job(*buffer->buffer);
    } else {
        // Buffers sent by Send count too: after three of them the first tick gets number 3.
        const int frame = state.framesSent;
        state.FillPixels(*buffer->buffer,
                         [&](int x, int y) { return state.tickPattern(x, y, frame); });
        SetCursor(*buffer->buffer, state.tickCursor);
    }
    pw_stream_queue_buffer(state.stream, buffer);
    ++state.framesSent;
    if (state.job) {
        // Emptied so that the job runs for one buffer only; the next cycle returns early or goes
        // on ticking.
        state.job = nullptr;
        state.jobDone = true;
        pw_thread_loop_signal(state.loop, false);
    }
}

// The stream's listener keeps a pointer to this table, so it has to outlive every stream. Events
// not set here stay null and are not reported.
const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.process = OnProcess;
    return events;
}();

// Waits on the loop, which must be locked, until `done` holds; false after
// `milliseconds`.
bool WaitLocked(pw_thread_loop* loop, const std::function<bool()>& done,
                int milliseconds = kWaitSeconds * 1000) {
    timespec deadline{};
    // One fixed deadline for the whole wait, so wake-ups for other reasons do not prolong it. The
    // cast comes first because 10000 * 1000000 does not fit in 32 bits.
    pw_thread_loop_get_time(loop, &deadline, std::int64_t(milliseconds) * 1000000);
    while (!done()) {
        // Waiting gives up the lock, which lets the callbacks run and change what `done` looks at.
        // After a timeout the condition gets one last look.
        if (pw_thread_loop_timed_wait_full(loop, &deadline) != 0)
            return done();
    }
    return true;
}

} // namespace

TestProducer::TestProducer(int width, int height, spa_video_format format, int buffers)
    : state_(std::make_unique<State>()) {
    // Once per process, however many producers a test makes.
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    State& s = *state_;
    s.buffers = buffers;
    s.width = width;
    s.height = height;
    s.format = format;
    s.loop = pw_thread_loop_new("test-producer", nullptr);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    pw_thread_loop_start(s.loop);
    // The loop already runs, so from here on PipeWire objects are touched under its lock only.
    pw_thread_loop_lock(s.loop);
    // Without a PipeWire daemon this is null; no stream is made then, and NodeId() returns nothing
    // at once.
    s.core = pw_context_connect(s.context, nullptr, 0);
    if (s.core) {
        // The graph's clock drives the node at 60 cycles a second.
        s.stream = pw_stream_new(s.core, "veltro-test-monitor",
                                 pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source",
                                                   PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_LATENCY,
                                                   "800/48000", PW_KEY_NODE_RATE, "1/60", nullptr));
        pw_stream_add_listener(s.stream, &s.listener, &kEvents, &s);
        std::array<std::uint8_t, 1024> storage{};
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
        const spa_pod* params[] = {BuildFormat(builder, width, height, format)};
        // MAP_BUFFERS provides the memory pointer that FillPixels writes through. Without the
        // realtime flag, OnProcess runs on the thread loop under its lock; on the realtime thread
        // it would race with the test's calls.
        pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS,
                          params, 1);
    }
    pw_thread_loop_unlock(s.loop);
}

TestProducer::~TestProducer() {
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    if (s.stream) {
        // Removed first, so that destroying the stream calls back into nothing.
        spa_hook_remove(&s.listener);
        pw_stream_destroy(s.stream);
    }
    if (s.core)
        pw_core_disconnect(s.core);
    // Stopping joins the loop's thread, which needs the lock to finish, so holding it here would
    // deadlock. The context uses the loop and therefore goes before it.
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

std::optional<std::uint32_t> TestProducer::NodeId() {
    State& s = *state_;
    if (!s.stream)
        return std::nullopt;
    pw_thread_loop_lock(s.loop);
    // The id is invalid until the daemon has made the node. An error ends the wait early instead
    // of using up the whole limit.
    const bool known = WaitLocked(s.loop, [&] {
        return pw_stream_get_node_id(s.stream) != SPA_ID_INVALID ||
               s.streamState == PW_STREAM_STATE_ERROR;
    });
    const std::uint32_t id = pw_stream_get_node_id(s.stream);
    pw_thread_loop_unlock(s.loop);
    return known && id != SPA_ID_INVALID ? std::optional(id) : std::nullopt;
}

// A snapshot that does not wait, so a test has to poll it.
bool TestProducer::Streaming() {
    pw_thread_loop_lock(state_->loop);
    const bool streaming = state_->streamState == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_unlock(state_->loop);
    return streaming;
}

bool TestProducer::FormatAgreed() {
    pw_thread_loop_lock(state_->loop);
    const bool agreed = state_->agreed;
    pw_thread_loop_unlock(state_->loop);
    return agreed;
}

bool TestProducer::Send(const std::function<void(spa_buffer&)>& fill) {
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    s.job = fill;
    s.jobDone = false;
    // The buffer is filled in the graph's next cycle, and has gone out once
    // a further cycle ran.
    bool sent = WaitLocked(s.loop, [&] { return s.jobDone; });
    // After a timeout the job must not run later: it may refer to the caller's pattern, which is
    // gone once Send returns.
    s.job = nullptr;
    const int filledAt = s.cycles;
    sent = sent && WaitLocked(s.loop, [&] { return s.cycles > filledAt; });
    pw_thread_loop_unlock(s.loop);
    return sent;
}

bool TestProducer::SendFrame(const Pattern& pattern, std::optional<Cursor> cursor) {
    // Holding the pattern by reference is enough, because Send drops the job before it returns.
    return Send([this, &pattern, cursor](spa_buffer& buffer) {
        state_->FillPixels(buffer, pattern);
        SetCursor(buffer, cursor);
    });
}

bool TestProducer::SendCursorOnly(std::optional<Cursor> cursor) {
    return Send([cursor](spa_buffer& buffer) {
        // Size 0 marks the buffer as having no pixels; older ones may still lie in its memory.
        buffer.datas[0].chunk->size = 0;
        SetCursor(buffer, cursor);
    });
}

void TestProducer::ChangeFormat(int width, int height, spa_video_format format) {
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    // Reset before the new offer, so that FormatAgreed() cannot report the earlier agreement.
    s.agreed = false;
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
    const spa_pod* params[] = {BuildFormat(builder, width, height, format)};
    pw_stream_update_params(s.stream, params, 1);
    pw_thread_loop_unlock(s.loop);
}

void TestProducer::SetTransform(spa_meta_videotransform_value transform) {
    pw_thread_loop_lock(state_->loop);
    state_->transform = transform;
    pw_thread_loop_unlock(state_->loop);
}

void TestProducer::Tick(TickPattern pattern, std::optional<Cursor> cursor) {
    // Cleared before locking, so that the loop stops building frames and lets go of the lock.
    state_->ticking = false;
    pw_thread_loop_lock(state_->loop);
    // Has to be read before the move below empties the pattern. An empty one leaves ticking off,
    // so OnProcess never calls it.
    state_->ticking = bool(pattern);
    state_->tickPattern = std::move(pattern);
    state_->tickCursor = cursor;
    pw_thread_loop_unlock(state_->loop);
}

int TestProducer::Cycles() {
    pw_thread_loop_lock(state_->loop);
    const int cycles = state_->cycles;
    pw_thread_loop_unlock(state_->loop);
    return cycles;
}

// Takes no lock, so it answers even while a slow tick is being drawn. Pointer-only buffers count
// as well.
int TestProducer::FramesSent() const {
    return state_->framesSent.load();
}
