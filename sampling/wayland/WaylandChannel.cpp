/*
 * Copies regions of the screen from a Wayland compositor through wlr-screencopy and shared memory.
 * Connect binds the needed globals and gathers the outputs; Outputs numbers them, and RequestFrame
 * uses those numbers to start a capture. The compositor's events then drive each capture through
 * its buffer description, the copy and its end, where Finish hands the result to OnFrame or
 * OnFailed. Events are read either by the socket notifier or by WaitUntil, and both dispatch
 * through DispatchPending, which also fails the waiting captures once the connection breaks. The
 * listeners hold raw pointers to the channel, outputs and captures, so these must keep their
 * addresses while their protocol objects live.
 */
#include "sampling/wayland/WaylandChannel.h"

#include "sampling/wayland/WindowLocator.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr char kRefused[] = "The desktop refused to copy the screen.";
constexpr char kBroken[] = "The connection to the desktop broke.";

// Brings a pixel to opaque red, green, blue order, with blue in the lowest byte. The two BGR
// formats need red and blue swapped: 0x00332211 becomes 0xFF112233. The default case fits the
// other two formats that Readable lets through.
std::uint32_t PixelOf(std::uint32_t format, std::uint32_t value) {
    switch (format) {
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return 0xFF000000u | (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
    default:
        return 0xFF000000u | value;
    }
}

bool Readable(std::uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
           format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

} // namespace

// One monitor, filled in piece by piece by the listeners below. It is the listeners' user data, so
// it is held by pointer and never copied.
struct WaylandChannel::Output {
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    PixelRect logical;
    bool hasLogical = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;

    // The xdg object was made from the wl_output, so it goes first.
    ~Output() {
        if (xdg)
            zxdg_output_v1_destroy(xdg);
        wl_output_destroy(output);
    }

    // Without xdg-output, the logical size is the physical one divided by
    // the integer scale.
    OutputLayout Layout() const {
        // Odd transforms are the quarter turns, plain or flipped, and the mode is reported
        // unturned. A 1920 x 1080 mode turned by 90 degrees becomes 1080 x 1920, and with scale 2
        // and no xdg-output its logical size is 540 x 960.
        const bool turned = transform % 2 == 1;
        const int width = turned ? pixelHeight : pixelWidth;
        const int height = turned ? pixelWidth : pixelHeight;
        PixelRect place = logical;
        if (!hasLogical)
            place = {logical.left, logical.top, width / scale, height / scale};
        return {place, width, height, ScaleOfOutput(width, height, place.width, place.height)};
    }

    static void Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
        auto* self = static_cast<Output*>(data);
        self->transform = transform;
        // A position from xdg-output takes precedence, so a later geometry event must not
        // overwrite it.
        if (!self->hasLogical) {
            self->logical.left = x;
            self->logical.top = y;
        }
    }
    static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                     std::int32_t height, std::int32_t) {
        auto* self = static_cast<Output*>(data);
        // An output may list modes it is not using; only the current one describes its frames.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            self->pixelWidth = width;
            self->pixelHeight = height;
        }
    }
    static void Done(void*, wl_output*) {}
    static void Scale(void* data, wl_output*, std::int32_t factor) {
        // Layout divides by the scale, so it is kept at 1 or more.
        static_cast<Output*>(data)->scale = std::max(factor, 1);
    }
    // The listener table needs a function in every place, even for events that are of no interest
    // here.
    static void Name(void*, wl_output*, const char*) {}
    static void Description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kListener = {Geometry, Mode, Done, Scale, Name, Description};

    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* self = static_cast<Output*>(data);
        self->logical.left = x;
        self->logical.top = y;
        self->hasLogical = true;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* self = static_cast<Output*>(data);
        self->logical.width = width;
        self->logical.height = height;
        self->hasLogical = true;
    }
    static void XdgDone(void*, zxdg_output_v1*) {}
    static void XdgName(void*, zxdg_output_v1*, const char*) {}
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgListener = {LogicalPosition, LogicalSize, XdgDone,
                                                             XdgName, XdgDescription};

    // Globals are announced in no fixed order, so this is called both when an output appears and
    // when the manager does. The call that first has both creates the object, and later ones do
    // nothing.
    void WatchLogical(zxdg_output_manager_v1* manager) {
        if (!manager || xdg)
            return;
        xdg = zxdg_output_manager_v1_get_xdg_output(manager, output);
        zxdg_output_v1_add_listener(xdg, &kXdgListener, this);
    }
};

// Shared memory that the compositor writes a frame into. While busy is set, a capture owns the
// contents and BufferFor neither hands the buffer out nor drops it.
struct WaylandChannel::Buffer {
    wl_buffer* buffer = nullptr;
    void* data = MAP_FAILED;
    std::size_t size = 0;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool busy = false;

    ~Buffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data != MAP_FAILED)
            munmap(data, size);
    }

    // Expects format, width, height and stride to be set. On failure the destructor releases
    // whatever was obtained, with MAP_FAILED and null marking what was not.
    bool Create(wl_shm* shm) {
        size = std::size_t(stride) * std::size_t(height);
        const int fd = memfd_create("veltro-frame", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (ftruncate(fd, off_t(size)) == 0)
            data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) {
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
            buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
            // The buffer keeps the pool's memory alive on the compositor's side, so the pool
            // object is no longer needed.
            wl_shm_pool_destroy(pool);
        }
        // The mapping stays valid without the descriptor, which is closed on success and failure
        // alike.
        close(fd);
        return buffer != nullptr;
    }

    const std::uint32_t* Row(int row) const {
        // The stride counts bytes and may exceed width * 4, so the row offset is taken on a char
        // pointer.
        return reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(data) +
                                                      std::size_t(row) * std::size_t(stride));
    }
};

// One capture_output_region request and what the compositor answered.
struct WaylandChannel::Capture {
    WaylandChannel* channel = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::uint64_t serial = 0;
    int output = -1;
    // The physical corner of the region asked for.
    int left = 0;
    int top = 0;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool shmOffered = false;
    bool yInverted = false;
    Buffer* buffer = nullptr;

    // Destroying the frame first ends the compositor's business with the buffer before it is
    // offered to another capture.
    ~Capture() {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        if (buffer)
            buffer->busy = false;
    }

    void Copy() {
        buffer = shmOffered && Readable(format) ? channel->BufferFor(format, width, height, stride)
                                                : nullptr;
        // Finish destroys this capture, so nothing here or in the calling handlers may touch a
        // member afterwards.
        if (!buffer)
            return channel->Finish(this, false);
        zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
    }

    // Copies the pixels out into tightly packed rows, so the buffer can be reused as soon as the
    // capture is gone. An inverted frame is read from the bottom: with height 3, row 0 comes from
    // buffer row 2.
    Frame TakeFrame() const {
        Frame taken{output, {left, top, width, height}, {}, serial};
        taken.pixels.resize(std::size_t(width) * std::size_t(height));
        for (int row = 0; row < height; ++row) {
            const std::uint32_t* from = buffer->Row(yInverted ? height - 1 - row : row);
            std::uint32_t* to = taken.pixels.data() + std::size_t(row) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                to[x] = PixelOf(format, from[x]);
        }
        return taken;
    }

    static void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                         std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* self = static_cast<Capture*>(data);
        // The first readable format is kept; an unreadable one gives way to the next offer.
        if (self->shmOffered && Readable(self->format))
            return;
        self->shmOffered = true;
        self->format = format;
        self->width = int(width);
        self->height = int(height);
        self->stride = int(stride);
        // Before version 3 the buffer event is the only one, and the copy follows it.
        if (self->channel->screencopyVersion_ < 3)
            self->Copy();
    }
    static void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<Capture*>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    }
    static void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                        std::uint32_t) {
        auto* self = static_cast<Capture*>(data);
        self->channel->Finish(self, true);
    }
    static void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
        auto* self = static_cast<Capture*>(data);
        self->channel->Finish(self, false);
    }
    static void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t) {}
    static void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t) {}
    // From version 3 on, several buffer kinds may be offered, so the copy waits until the list is
    // complete.
    static void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Capture*>(data)->Copy();
    }
    static constexpr zwlr_screencopy_frame_v1_listener kListener = {
        OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};
};

const wl_registry_listener WaylandChannel::kRegistryListener = {Global, GlobalRemove};

// Takes over the connection, which the destructor closes.
WaylandChannel::WaylandChannel(wl_display* display) : display_(display) {}

// Returns null with the reason in whyNot on failure. The channel is already owned at that point,
// so its destructor also has to cope with one that is only partly set up.
std::unique_ptr<WaylandChannel> WaylandChannel::Connect(std::string& whyNot) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        whyNot = "No Wayland compositor can be reached.";
        return nullptr;
    }
    std::unique_ptr<WaylandChannel> channel(new WaylandChannel(display));
    channel->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(channel->registry_, &kRegistryListener, channel.get());
    // The second round trip brings the outputs' properties, asked for in the first.
    if (!channel->Roundtrip() || !channel->Roundtrip()) {
        whyNot = "The Wayland compositor does not answer.";
        return nullptr;
    }
    // Only these two are indispensable; without xdg-output, Layout falls back on the integer
    // scale.
    if (!channel->screencopy_ || !channel->shm_) {
        whyNot = "This desktop offers no way for programs to read the screen.";
        return nullptr;
    }
    channel->notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display),
                                                           QSocketNotifier::Read);
    // The notifier is also the context of the connection, so the raw pointer is dropped together
    // with it when the channel goes.
    QObject::connect(channel->notifier_.get(), &QSocketNotifier::activated, channel->notifier_.get(),
                     [raw = channel.get()] { raw->ReadEvents(); });
    return channel;
}

WaylandChannel::~WaylandChannel() {
    // The order matters: the notifier stops first so that no event is read during teardown,
    // captures go before buffers because their destructors clear busy in them, and the connection
    // closes after every object made on it.
    notifier_.reset();
    captures_.clear();
    buffers_.clear();
    outputs_.clear();
    if (screencopy_)
        zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (xdgOutputs_)
        zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandChannel::Global(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandChannel*>(data);
    const std::string_view which(interface);
    if (which == wl_shm_interface.name) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == zwlr_screencopy_manager_v1_interface.name) {
        // Binding above version 3 would allow events that the listener table has no place for. The
        // version is kept because OnBuffer decides by it when to copy.
        self->screencopyVersion_ = std::min(version, 3u);
        self->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, self->screencopyVersion_));
    } else if (which == zxdg_output_manager_v1_interface.name) {
        self->xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        for (const auto& output : self->outputs_)
            output->WatchLogical(self->xdgOutputs_);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(output->output, &Output::kListener, output.get());
        output->WatchLogical(self->xdgOutputs_);
        self->outputs_.push_back(std::move(output));
    }
}

void WaylandChannel::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandChannel*>(data);
    // The entry is emptied and not erased, so the numbers of the other outputs still hold.
    // RequestFrame then refuses the number of the removed one.
    for (Output*& numbered : self->numbered_)
        if (numbered && numbered->name == name)
            numbered = nullptr;
    self->outputs_.remove_if([name](const auto& output) { return output->name == name; });
}

// The position of a layout in the result is the number RequestFrame expects, until the next call
// numbers the outputs afresh.
std::vector<OutputLayout> WaylandChannel::Outputs() {
    DispatchPending();
    numbered_.clear();
    std::vector<OutputLayout> layouts;
    for (const auto& output : outputs_) {
        // An output whose current mode has not arrived has no usable size. It gets no number, so
        // numbers can differ from positions in outputs_.
        if (output->pixelWidth <= 0 || output->pixelHeight <= 0)
            continue;
        numbered_.push_back(output.get());
        layouts.push_back(output->Layout());
    }
    return layouts;
}

WindowPlace WaylandChannel::LocateWindow() { return LocateOwnWindow(); }

// The answer comes later through OnFrame or OnFailed under the same serial, except that a request
// that cannot be sent calls OnFailed before this returns.
void WaylandChannel::RequestFrame(int output, PixelRect rect, std::uint64_t serial) {
    Output* target = output >= 0 && std::size_t(output) < numbered_.size() ? numbered_[std::size_t(output)]
                                                                            : nullptr;
    const OutputLayout layout = target ? target->Layout() : OutputLayout{};
    const PixelRect region = target ? LogicalRegionCovering(layout, rect) : PixelRect{};
    if (Broken() || region.width <= 0 || region.height <= 0) {
        OnFailed(serial, Broken() ? kBroken : kRefused);
        return;
    }
    auto capture = std::make_unique<Capture>();
    capture->channel = this;
    capture->serial = serial;
    capture->output = output;
    // The corner comes from the logical region sent, not from rect, because the frame's pixels
    // start at that region.
    capture->left = PhysicalOf(layout, region.left);
    capture->top = PhysicalOf(layout, region.top);
    // The 0 asks for a picture without the pointer drawn into it.
    capture->frame = zwlr_screencopy_manager_v1_capture_output_region(
        screencopy_, 0, target->output, region.left, region.top, region.width, region.height);
    zwlr_screencopy_frame_v1_add_listener(capture->frame, &Capture::kListener, capture.get());
    captures_.push_back(std::move(capture));
    // Requests only queue up in the client library until they are flushed.
    wl_display_flush(display_);
}

// Returns true once any event was handled, which need not be the awaited frame, so the caller has
// to check and wait again. False means that none was handled, through timeout or error.
bool WaylandChannel::WaitUntil(Clock::time_point deadline) {
    if (DispatchPending() > 0)
        return true;
    // Preparing to read fails while events are still queued, so these are dispatched first.
    while (wl_display_prepare_read(display_) != 0) {
        if (DispatchPending() > 0)
            return true;
    }
    wl_display_flush(display_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
    // A deadline already passed gives a timeout of 0, a mere check, where a negative value would
    // wait forever.
    if (poll(&readable, 1, int(std::max<long long>(left.count(), 0))) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    const int dispatched = DispatchPending();
    return dispatched > 0;
}

bool WaylandChannel::Roundtrip() { return wl_display_roundtrip(display_) >= 0; }

// Called by the event loop when the compositor has written to the socket.
void WaylandChannel::ReadEvents() {
    while (wl_display_prepare_read(display_) != 0)
        DispatchPending();
    wl_display_flush(display_);
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
    // WaitUntil may already have taken the data that woke the notifier, so the socket is checked
    // again without waiting.
    if (poll(&readable, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    DispatchPending();
}

// Handlers send requests (a copy after the buffer's description): they go
// out at once, not with the next event.
int WaylandChannel::DispatchPending() {
    const int dispatched = wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    if (Broken())
        FailAll();
    return dispatched;
}

bool WaylandChannel::Broken() { return wl_display_get_error(display_) != 0; }

void WaylandChannel::FailAll() {
    // A broken socket stays readable and would wake the event loop without end.
    if (notifier_)
        notifier_->setEnabled(false);
    while (!captures_.empty()) {
        const std::uint64_t serial = captures_.front()->serial;
        // The capture leaves the list before OnFailed runs, so the loop makes progress whatever
        // the handler does. A new request made from there fails at once, because the connection
        // counts as broken.
        captures_.pop_front();
        OnFailed(serial, kBroken);
    }
}

// Ends a capture and destroys it on return. It is taken off the list before the handler is called,
// so the handler may request another frame; the finished capture's buffer stays busy until then.
void WaylandChannel::Finish(Capture* capture, bool ready) {
    const auto found = std::find_if(captures_.begin(), captures_.end(),
                                    [capture](const auto& c) { return c.get() == capture; });
    if (found == captures_.end())
        return;
    std::unique_ptr<Capture> finished = std::move(*found);
    captures_.erase(found);
    if (ready)
        OnFrame(finished->TakeFrame());
    else
        OnFailed(finished->serial, kRefused);
}

// Hands out a buffer marked busy, reusing a free one of exactly the same layout, or null if none
// can be made. Captures running at the same time therefore get separate buffers.
WaylandChannel::Buffer* WaylandChannel::BufferFor(std::uint32_t format, int width, int height,
                                                  int stride) {
    for (const auto& buffer : buffers_) {
        if (!buffer->busy && buffer->format == format && buffer->width == width &&
            buffer->height == height && buffer->stride == stride) {
            buffer->busy = true;
            return buffer.get();
        }
    }
    // Frames of another size are not coming back soon: their buffers go.
    buffers_.remove_if([&](const auto& buffer) {
        return !buffer->busy && (buffer->width != width || buffer->height != height);
    });
    auto buffer = std::make_unique<Buffer>();
    buffer->format = format;
    buffer->width = width;
    buffer->height = height;
    buffer->stride = stride;
    // Each pixel takes 4 bytes, so a shorter stride would make TakeFrame read past the end of a
    // row.
    if (stride < width * 4 || !buffer->Create(shm_))
        return nullptr;
    buffer->busy = true;
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}
