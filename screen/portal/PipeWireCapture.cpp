#include "screen/portal/PipeWireCapture.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

struct PipeWireCapture::Loop {
    pw_thread_loop* thread = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
};

// One of a stream's buffers, numbered so that a frame can tell which it
// shows after the stream let go of it.
struct StreamBuffer {
    pw_buffer* buffer = nullptr;
    std::uint64_t number = 0;
    // Kept from the producer while a frame shows it.
    bool held = false;
};

// Written and read on the PipeWire thread only.
struct PipeWireCapture::Monitor {
    PipeWireCapture* owner = nullptr;
    std::size_t index = 0;
    std::uint32_t node = 0;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Known once the stream agreed on a format.
    std::optional<PixelOrder> order;
    int width = 0;
    int height = 0;
    std::vector<std::unique_ptr<StreamBuffer>> buffers;
    std::uint64_t buffersAdded = 0;
    // Frames are no longer read: every buffer goes back.
    bool retiring = false;
};

namespace {

// The store's frames hold two buffers between cycles; one goes back in the
// producer's next cycle that brings a buffer, one is on its way, and the
// producer needs one to draw in. With fewer, holding would starve it.
constexpr std::size_t kBuffersToReadInPlace = 5;

// The largest cursor image that the metadata may carry; only the position
// is read, but a producer fixes the size of the metadata it sends.
constexpr int kCursorMetaSize(int side) {
    // Four bytes per pixel after the two headers: a side of 64 adds 16384 bytes.
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

std::optional<PixelOrder> OrderOf(spa_video_format format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return PixelOrder::BGRx;
    case SPA_VIDEO_FORMAT_RGBx:
        return PixelOrder::RGBx;
    case SPA_VIDEO_FORMAT_xRGB:
        return PixelOrder::xRGB;
    case SPA_VIDEO_FORMAT_xBGR:
        return PixelOrder::xBGR;
    case SPA_VIDEO_FORMAT_xRGB_210LE:
    case SPA_VIDEO_FORMAT_ARGB_210LE:
        return PixelOrder::xRGB210LE;
    case SPA_VIDEO_FORMAT_xBGR_210LE:
    case SPA_VIDEO_FORMAT_ABGR_210LE:
        return PixelOrder::xBGR210LE;
    case SPA_VIDEO_FORMAT_RGBx_102LE:
    case SPA_VIDEO_FORMAT_RGBA_102LE:
        return PixelOrder::RGBx102LE;
    case SPA_VIDEO_FORMAT_BGRx_102LE:
    case SPA_VIDEO_FORMAT_BGRA_102LE:
        return PixelOrder::BGRx102LE;
    default:
        return std::nullopt;
    }
}

int IntervalMicroseconds(const spa_video_info_raw& info) {
    // A numerator of 0 means a variable rate, for which the maximum rate stands in. 60/1 gives
    // 16666 microseconds and 30000/1001 gives 33366; 0 means that neither rate is known. The
    // 64-bit factor keeps the product from overflowing.
    const spa_fraction rate = info.framerate.num > 0 ? info.framerate : info.max_framerate;
    return rate.num > 0 ? int(1000000LL * rate.denom / rate.num) : 0;
}

// 32-bit pixels in any size and rate: 8-bit ones without alpha, whose every
// bit a frame keeps, before 10-bit ones, whose alpha is left unread; no
// modifier, so that the producer offers shared memory rather than DMA-BUF.
const spa_pod* BuildFormats(spa_pod_builder& builder) {
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{16384, 16384};
    spa_fraction defaultRate{60, 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(13, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_xRGB_210LE, SPA_VIDEO_FORMAT_xBGR_210LE,
                               SPA_VIDEO_FORMAT_RGBx_102LE, SPA_VIDEO_FORMAT_BGRx_102LE,
                               SPA_VIDEO_FORMAT_ARGB_210LE, SPA_VIDEO_FORMAT_ABGR_210LE,
                               SPA_VIDEO_FORMAT_RGBA_102LE, SPA_VIDEO_FORMAT_BGRA_102LE),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
}

// Shared-memory buffers, the buffer header, the cursor metadata and how the
// buffer is turned; enough buffers to read frames in place.
void RequestBuffers(pw_stream* stream) {
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
    const int shared = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(int(kBuffersToReadInPlace), 2, 16), SPA_PARAM_BUFFERS_blocks,
            SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(shared))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header))))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(kCursorMetaSize(64), kCursorMetaSize(1),
                                     kCursorMetaSize(1024)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoTransform), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_videotransform))))),
    };
    pw_stream_update_params(stream, params, 4);
}

bool IsCorrupted(const spa_buffer& buffer) {
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // A buffer without a header counts as intact.
    return header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
}

// A producer that sends its monitor's buffers as they lie in memory says how
// the desktop turns them; its values are those of OutputTransform.
OutputTransform TransformOf(const spa_buffer& buffer) {
    const auto* meta = static_cast<const spa_meta_videotransform*>(spa_buffer_find_meta_data(
        &buffer, SPA_META_VideoTransform, sizeof(spa_meta_videotransform)));
    // The range check comes before the cast, so that a value outside the enumeration is shown
    // unturned.
    if (!meta || meta->transform > SPA_META_TRANSFORMATION_Flipped270)
        return OutputTransform::Normal;
    return OutputTransform(meta->transform);
}

// The pixels of a buffer, or null for a buffer that carries only metadata
// or that does not hold a whole frame of the agreed size.
const std::uint8_t* PixelsOf(const spa_buffer& buffer, int width, int height, int& stride) {
    if (buffer.n_datas < 1 || IsCorrupted(buffer))
        return nullptr;
    const spa_data& data = buffer.datas[0];
    // An empty chunk is normal: it is how a pointer move arrives without a new picture.
    if ((data.type != SPA_DATA_MemFd && data.type != SPA_DATA_MemPtr) || !data.data ||
        !data.chunk || data.chunk->size == 0 || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return nullptr;
    const std::size_t row = std::size_t(width) * 4;
    stride = data.chunk->stride > 0 ? data.chunk->stride : int(row);
    const std::size_t offset = data.chunk->offset % data.maxsize;
    // The last row needs only its pixels, not its padding. At 100 by 10 pixels with a stride of
    // 512 and offset 0, that is 512 * 9 + 400 = 5008 bytes.
    const std::size_t needed = offset + std::size_t(stride) * std::size_t(height - 1) + row;
    if (std::size_t(stride) < row || needed > data.maxsize)
        return nullptr;
    return static_cast<const std::uint8_t*>(data.data) + offset;
}

void OnAddBuffer(void* data, pw_buffer* buffer) {
    auto& monitor = *static_cast<PipeWireCapture::Monitor*>(data);
    auto held = std::make_unique<StreamBuffer>();
    held->buffer = buffer;
    held->number = ++monitor.buffersAdded;
    buffer->user_data = held.get();
    monitor.buffers.push_back(std::move(held));
}

// The stream unmaps the buffer's memory next: the frames that show it are
// emptied first, and a read of the GUI thread in progress is waited for.
void OnRemoveBuffer(void* data, pw_buffer* buffer) {
    auto& monitor = *static_cast<PipeWireCapture::Monitor*>(data);
    auto& buffers = monitor.buffers;
    const auto gone = std::find_if(buffers.begin(), buffers.end(),
                                   [&](const auto& held) { return held->buffer == buffer; });
    if (gone == buffers.end())
        return;
    monitor.owner->Store().ForgetBuffers(monitor.index, (*gone)->number);
    buffers.erase(gone);
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& monitor = *static_cast<PipeWireCapture::Monitor*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    // Cleared before parsing, so that a format that cannot be read stops the copying instead of
    // leaving the old layout in force.
    monitor.order.reset();
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &info) < 0)
        return;
    monitor.order = OrderOf(info.format);
    monitor.width = int(info.size.width);
    monitor.height = int(info.size.height);
    monitor.owner->NoteFormat(IntervalMicroseconds(info));
    RequestBuffers(monitor.stream);
}

void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char*) {
    auto& monitor = *static_cast<PipeWireCapture::Monitor*>(data);
    // Falling back to unconnected means the source went away; a stream that was never connected
    // has not stopped.
    if (state == PW_STREAM_STATE_ERROR ||
        (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED))
        monitor.owner->NoteStopped();
}

// Gives a buffer back to the producer unless the stream let go of it since.
void GiveBack(PipeWireCapture::Monitor& monitor, std::uint64_t number) {
    for (const auto& held : monitor.buffers)
        if (held->number == number && std::exchange(held->held, false))
            pw_stream_queue_buffer(monitor.stream, held->buffer);
}

// The frame shows the monitor as the desktop does, turned back. In place, it
// reads the buffer where it lies and keeps it from the producer; the frame
// that publishing hands back shows a buffer that no other frame of the store
// shows, so that buffer goes back. A stream with too few buffers to keep one
// has its frames copied.
void PublishPixels(PipeWireCapture::Monitor& monitor, StreamBuffer& held,
                   const std::uint8_t* pixels, int stride, bool inPlace,
                   const std::optional<PointerSeen>& pointer) {
    const OutputTransform transform = TransformOf(*held.buffer->buffer);
    const DesktopRect shown = BufferSizeOf(transform, monitor.width, monitor.height);
    FrameStore& store = monitor.owner->Store();
    Frame& frame = store.Writable(monitor.index);
    frame.output = int(monitor.index);
    if (inPlace) {
        held.held = true;
        frame.ShowInPlace({pixels, stride, transform, held.number}, shown.width, shown.height,
                          *monitor.order);
    } else {
        const CapturedBuffer buffer{
            pixels, stride, *monitor.order, {0, 0, monitor.width, monitor.height}};
        ExtractFrame(buffer, transform, shown.width, shown.height, shown, frame);
    }
    store.Publish(monitor.index, pointer);
    const std::uint64_t unshown = std::exchange(store.Writable(monitor.index).inBuffer, {}).buffer;
    if (unshown != 0)
        GiveBack(monitor, unshown);
}

// Takes every buffer waiting and keeps the newest that has pixels, which the
// store then shows, and the pointer of the newest that reports one; the
// others go back at once.
void OnProcess(void* data) {
    auto& monitor = *static_cast<PipeWireCapture::Monitor*>(data);
    std::array<pw_buffer*, 16> taken{};
    std::size_t count = 0;
    while (count < taken.size()) {
        pw_buffer* buffer = pw_stream_dequeue_buffer(monitor.stream);
        if (!buffer)
            break;
        taken[count++] = buffer;
    }
    StreamBuffer* shown = nullptr;
    const std::uint8_t* pixels = nullptr;
    int stride = 0;
    const spa_meta_cursor* cursor = nullptr;
    for (std::size_t i = 0; i < count && monitor.order && !monitor.retiring; ++i) {
        auto& held = *static_cast<StreamBuffer*>(taken[i]->user_data);
        int rowBytes = 0;
        if (const auto* found =
                PixelsOf(*held.buffer->buffer, monitor.width, monitor.height, rowBytes)) {
            shown = &held;
            pixels = found;
            stride = rowBytes;
        }
        if (const auto* c = static_cast<const spa_meta_cursor*>(spa_buffer_find_meta_data(
                held.buffer->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor))))
            cursor = c;
    }
    // An id of 0 is how a cast says that the pointer is not on its monitor.
    // The position is on the screen, as the desktop shows it: a turned
    // buffer leaves it as it is.
    std::optional<PointerSeen> pointer;
    if (cursor)
        pointer = PointerSeen{cursor->id != 0, cursor->position.x, cursor->position.y};
    if (shown)
        PublishPixels(monitor, *shown, pixels, stride,
                      monitor.buffers.size() >= kBuffersToReadInPlace, pointer);
    else if (pointer)
        monitor.owner->Store().PublishCursor(monitor.index, pointer->onMonitor, pointer->x,
                                             pointer->y);
    const pw_buffer* kept = shown && shown->held ? shown->buffer : nullptr;
    for (std::size_t i = 0; i < count; ++i)
        if (taken[i] != kept)
            pw_stream_queue_buffer(monitor.stream, taken[i]);
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    events.process = OnProcess;
    return events;
}();

void OnCoreError(void* data, std::uint32_t id, int, int result, const char*) {
    // Only a broken connection to the server ends the whole capture here; a failing stream reports
    // through OnStateChanged.
    if (id == PW_ID_CORE && result == -EPIPE)
        static_cast<PipeWireCapture*>(data)->NoteStopped();
}

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
}();

// A producer whose node goes away is how a cast ends when the desktop drops it.
// PipeWire 0.3 then moved the stream to UNCONNECTED; PipeWire 1.4 with
// WirePlumber 0.5 leaves the stream as it was, so the node's removal is
// watched for itself.
void OnGlobalRemoved(void* data, std::uint32_t id) {
    static_cast<PipeWireCapture*>(data)->NoteNodeRemoved(id);
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = OnGlobalRemoved;
    return events;
}();

} // namespace

// Takes over `remoteFd` whether or not it succeeds. On failure the half-built capture is
// destroyed, and its destructor copes with whatever part exists.
std::unique_ptr<PipeWireCapture> PipeWireCapture::Open(int remoteFd,
                                                       const std::vector<std::uint32_t>& nodes,
                                                       std::shared_ptr<FrameStore> store) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    std::unique_ptr<PipeWireCapture> capture(new PipeWireCapture());
    // Must be set before Connect, since callbacks may use the store as soon as the streams run.
    capture->store_ = std::move(store);
    if (!capture->Connect(remoteFd, nodes))
        return nullptr;
    return capture;
}

bool PipeWireCapture::Connect(int remoteFd, const std::vector<std::uint32_t>& nodes) {
    loop_ = std::make_unique<Loop>();
    loop_->thread = pw_thread_loop_new("veltro-capture", nullptr);
    if (!loop_->thread) {
        if (remoteFd >= 0)
            ::close(remoteFd);
        return false;
    }
    loop_->context = pw_context_new(pw_thread_loop_get_loop(loop_->thread), nullptr, 0);
    if (!loop_->context || pw_thread_loop_start(loop_->thread) < 0) {
        if (remoteFd >= 0)
            ::close(remoteFd);
        return false;
    }
    pw_thread_loop_lock(loop_->thread);
    loop_->core = remoteFd >= 0 ? pw_context_connect_fd(loop_->context, remoteFd, nullptr, 0)
                                : pw_context_connect(loop_->context, nullptr, 0);
    if (loop_->core) {
        pw_core_add_listener(loop_->core, &loop_->coreListener, &kCoreEvents, this);
        loop_->registry = pw_core_get_registry(loop_->core, PW_VERSION_REGISTRY, 0);
        if (loop_->registry)
            pw_registry_add_listener(loop_->registry, &loop_->registryListener, &kRegistryEvents,
                                     this);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            OpenStream(i, nodes[i]);
    }
    pw_thread_loop_unlock(loop_->thread);
    return loop_->core != nullptr;
}

void PipeWireCapture::OpenStream(std::size_t index, std::uint32_t node) {
    auto monitor = std::make_unique<Monitor>();
    monitor->owner = this;
    monitor->index = index;
    monitor->node = node;
    monitor->stream =
        pw_stream_new(loop_->core, "veltro-screen",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!monitor->stream) {
        NoteStopped();
        return;
    }
    pw_stream_add_listener(monitor->stream, &monitor->listener, &kStreamEvents, monitor.get());
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), std::uint32_t(storage.size()));
    const spa_pod* formats[] = {BuildFormats(builder)};
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                       PW_STREAM_FLAG_DONT_RECONNECT);
    if (pw_stream_connect(monitor->stream, PW_DIRECTION_INPUT, node, flags, formats, 1) < 0)
        NoteStopped();
    monitors_.push_back(std::move(monitor));
}

bool PipeWireCapture::Retire() {
    bool held = false;
    pw_thread_loop_lock(loop_->thread);
    for (const auto& monitor : monitors_) {
        monitor->retiring = true;
        for (const auto& buffer : monitor->buffers)
            if (std::exchange(buffer->held, false)) {
                pw_stream_queue_buffer(monitor->stream, buffer->buffer);
                held = true;
            }
        store_->ForgetBuffers(monitor->index, monitor->buffersAdded);
    }
    pw_thread_loop_unlock(loop_->thread);
    return held;
}

std::chrono::microseconds PipeWireCapture::RetireTime() const {
    const int known = frameInterval_.load();
    const int interval = known > 0 ? known : 16667;
    return std::chrono::microseconds(std::clamp(4 * interval, 20000, 150000));
}

void PipeWireCapture::NoteNodeRemoved(std::uint32_t node) {
    for (const auto& monitor : monitors_)
        if (monitor->node == node)
            NoteStopped();
}

PipeWireCapture::~PipeWireCapture() {
    if (!loop_ || !loop_->thread)
        return;
    if (Retire())
        std::this_thread::sleep_for(RetireTime());
    pw_thread_loop_lock(loop_->thread);
    for (const auto& monitor : monitors_) {
        spa_hook_remove(&monitor->listener);
        pw_stream_destroy(monitor->stream);
    }
    if (loop_->registry) {
        spa_hook_remove(&loop_->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(loop_->registry));
    }
    if (loop_->core) {
        spa_hook_remove(&loop_->coreListener);
        pw_core_disconnect(loop_->core);
    }
    pw_thread_loop_unlock(loop_->thread);
    pw_thread_loop_stop(loop_->thread);
    if (loop_->context)
        pw_context_destroy(loop_->context);
    pw_thread_loop_destroy(loop_->thread);
}
