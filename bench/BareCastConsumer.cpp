/*
 * Sums a small block of pixels out of every screen-cast buffer that carries a frame, reading it in
 * place in mapped memory. Open runs Connect, which starts a PipeWire loop thread, connects a
 * stream to the node and offers the formats. From then on the callbacks do the work on that
 * thread: OnParamChanged stores the agreed size and asks for buffers, and OnProcess takes each
 * buffer, notes the pointer, sums and returns it. Size and pointer in Stream are touched by those
 * callbacks alone and so need no lock, while results leave through the atomics behind NoteFrame.
 */
#include "bench/BareCastConsumer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Both sizes are odd, so the block has a middle pixel, with 52 columns and 36 rows on either side
// of it.
constexpr int kBlockWidth = 105;
constexpr int kBlockHeight = 73;

} // namespace

struct BareCastConsumer::Stream {
    BareCastConsumer* owner = nullptr;
    pw_thread_loop* thread = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    int width = 0;
    int height = 0;
    // -1 means no position is known yet, and SumOfBlock then takes the middle of the frame.
    int pointerX = -1;
    int pointerY = -1;
};

namespace {

// 8-bit pixels without alpha in any size and rate, with no modifier, so
// that the producer offers shared memory.
const spa_pod* BuildFormats(spa_pod_builder& builder) {
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{16384, 16384};
    spa_fraction defaultRate{60, 1};
    // A rate of 0/1 is how PipeWire writes a variable rate, so the range starts there to match
    // such producers too.
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    // The first value of an enum choice is its default, so BGRx stands twice and the count of 5
    // covers four formats. All four take 4 bytes a pixel, on which PixelsOf and SumOfBlock rely.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
}

// Shared memory, and the cursor metadata for where the pointer is.
void RequestBuffers(pw_stream* stream) {
    // The built params point into this storage, so it must live until pw_stream_update_params has
    // returned.
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
    // The data type param is a mask with one bit per memory type, hence the shifts.
    const int shared = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    const int cursorSize = int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 64 * 64 * 4;
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(shared))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorSize, int(sizeof(spa_meta_cursor)), 1 << 22))),
    };
    pw_stream_update_params(stream, params, 2);
}

// Called for other params too, and with a null one when the format is cleared; the last size then
// stays.
void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& stream = *static_cast<BareCastConsumer::Stream*>(data);
    spa_video_info_raw info{};
    if (id != SPA_PARAM_Format || !param || spa_format_video_raw_parse(param, &info) < 0)
        return;
    stream.width = int(info.size.width);
    stream.height = int(info.size.height);
    RequestBuffers(stream.stream);
}

// Cursor id 0 marks metadata without a valid cursor, so the last known position is kept.
void NotePointer(BareCastConsumer::Stream& stream, const spa_buffer& buffer) {
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (cursor && cursor->id != 0) {
        stream.pointerX = cursor->position.x;
        stream.pointerY = cursor->position.y;
    }
}

// The sum of the block around the pointer, read where the buffer lies.
std::uint32_t SumOfBlock(const BareCastConsumer::Stream& stream, const std::uint8_t* pixels,
                         int stride) {
    const int centreX = stream.pointerX >= 0 ? stream.pointerX : stream.width / 2;
    const int centreY = stream.pointerY >= 0 ? stream.pointerY : stream.height / 2;
    // The block is shifted inwards at an edge, not cut: at width 1920 with the pointer at 1900,
    // 1848 is clamped to 1815 and the block ends at 1920. A frame narrower than the block gives
    // left 0 and is read across its full width.
    const int left =
        std::clamp(centreX - kBlockWidth / 2, 0, std::max(0, stream.width - kBlockWidth));
    const int top =
        std::clamp(centreY - kBlockHeight / 2, 0, std::max(0, stream.height - kBlockHeight));
    const int right = std::min(stream.width, left + kBlockWidth);
    const int bottom = std::min(stream.height, top + kBlockHeight);
    std::uint32_t sum = 0;
    for (int y = top; y < bottom; ++y) {
        // The stride counts bytes, so the row is found before the cast to 4-byte pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(y) * stride);
        for (int x = left; x < right; ++x)
            sum += row[x];
    }
    return sum;
}

// The pixels of a buffer that holds a whole frame, or null for one that
// carries only metadata.
const std::uint8_t* PixelsOf(const BareCastConsumer::Stream& stream, const spa_buffer& buffer,
                             int& stride) {
    // The size is 0 until a format has been agreed.
    if (buffer.n_datas < 1 || stream.width <= 0 || stream.height <= 0)
        return nullptr;
    const spa_data& plane = buffer.datas[0];
    if (!plane.data || !plane.chunk || plane.chunk->size == 0 || plane.maxsize == 0)
        return nullptr;
    const std::size_t row = std::size_t(stream.width) * 4;
    stride = plane.chunk->stride > 0 ? plane.chunk->stride : int(row);
    const std::size_t offset = plane.chunk->offset % plane.maxsize;
    // The last row needs only its pixels, not a full stride: 1920 x 1080 with stride 8192 needs
    // 8192 * 1079 + 7680 = 8846848 bytes after the offset.
    if (std::size_t(stride) < row ||
        offset + std::size_t(stride) * std::size_t(stream.height - 1) + row > plane.maxsize)
        return nullptr;
    return static_cast<const std::uint8_t*>(plane.data) + offset;
}

void OnProcess(void* data) {
    auto& stream = *static_cast<BareCastConsumer::Stream*>(data);
    // Empties the queue, so waiting buffers are each read, not just the newest. The pointer is
    // noted first, as a buffer without pixels may still move it.
    while (pw_buffer* taken = pw_stream_dequeue_buffer(stream.stream)) {
        NotePointer(stream, *taken->buffer);
        int stride = 0;
        if (const std::uint8_t* pixels = PixelsOf(stream, *taken->buffer, stride))
            stream.owner->NoteFrame(SumOfBlock(stream, pixels, stride));
        // Returned only after the sum, since the producer may then refill the memory; buffers
        // without pixels go back too, or the stream would run out.
        pw_stream_queue_buffer(stream.stream, taken);
    }
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.param_changed = OnParamChanged;
    events.process = OnProcess;
    return events;
}();

} // namespace

std::unique_ptr<BareCastConsumer> BareCastConsumer::Open(std::uint32_t node) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    std::unique_ptr<BareCastConsumer> consumer(new BareCastConsumer());
    if (!consumer->Connect(node))
        return nullptr;
    return consumer;
}

// A failure returns at once and leaves what was made to the destructor, which Open triggers by
// dropping the consumer.
bool BareCastConsumer::Connect(std::uint32_t node) {
    stream_ = std::make_unique<Stream>();
    stream_->owner = this;
    stream_->thread = pw_thread_loop_new(kThreadName, nullptr);
    if (!stream_->thread)
        return false;
    stream_->context = pw_context_new(pw_thread_loop_get_loop(stream_->thread), nullptr, 0);
    if (!stream_->context || pw_thread_loop_start(stream_->thread) < 0)
        return false;
    // The loop thread already runs, so its lock must be held while the core and stream are set up.
    pw_thread_loop_lock(stream_->thread);
    stream_->core = pw_context_connect(stream_->context, nullptr, 0);
    if (stream_->core)
        stream_->stream =
            pw_stream_new(stream_->core, "bare-consumer",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    bool connected = false;
    if (stream_->stream) {
        pw_stream_add_listener(stream_->stream, &stream_->listener, &kStreamEvents, stream_.get());
        std::array<std::uint8_t, 1024> storage{};
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
        const spa_pod* formats[] = {BuildFormats(builder)};
        // MAP_BUFFERS fills in the data pointers that PixelsOf reads.
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                           PW_STREAM_FLAG_DONT_RECONNECT);
        connected =
            pw_stream_connect(stream_->stream, PW_DIRECTION_INPUT, node, flags, formats, 1) >= 0;
    }
    pw_thread_loop_unlock(stream_->thread);
    return connected;
}

BareCastConsumer::~BareCastConsumer() {
    if (!stream_ || !stream_->thread)
        return;
    // Stream and core go under the lock, while no callback can run. The lock must be released
    // before the stop, which waits for the thread to end; the context uses the loop, so the loop
    // is destroyed last.
    pw_thread_loop_lock(stream_->thread);
    if (stream_->stream) {
        spa_hook_remove(&stream_->listener);
        pw_stream_destroy(stream_->stream);
    }
    if (stream_->core)
        pw_core_disconnect(stream_->core);
    pw_thread_loop_unlock(stream_->thread);
    pw_thread_loop_stop(stream_->thread);
    if (stream_->context)
        pw_context_destroy(stream_->context);
    pw_thread_loop_destroy(stream_->thread);
}
