/*
 * Serves frame requests by asking the compositor to copy an output's pixels into shared memory and
 * handing back the result through OnFrame or OnFailed. Connect binds the globals and hooks the
 * socket to the Qt event loop; Outputs then numbers the outputs, and RequestFrame takes those
 * numbers. On the wlroots path a Capture lives in captures_ from request to Finish, borrowing a
 * Buffer from buffers_ once the compositor has described what it needs. Both ReadEvents and
 * WaitUntil end in DispatchPending, which runs the handlers and fails waiting captures once the
 * connection is broken.
 */
#include "screen/wayland/WaylandChannel.h"

#include "screen/wayland/WaylandParts.h"
#include "screen/wayland/CompositorWindowQuery.h"

#include <QSocketNotifier>

#include <poll.h>

// One capture_output_region request and what the compositor answered.
struct WaylandChannel::Capture {
    WaylandChannel* channel = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    // The caller's number for the request, handed back with its frame or failure and used to
    // withdraw it.
    std::uint64_t serial = 0;
    int output = -1;
    // The output as it was asked, and the physical rectangle of the region
    // asked for, which the compositor copies out of the output's buffer.
    OutputLayout layout;
    // Kept with the layout as a copy, so a capture still in flight does not depend on the Output,
    // which GlobalRemove may destroy first.
    OutputTransform transform = OutputTransform::Normal;
    DesktopRect rect;
    // The whole output was asked for, not the region.
    bool whole = false;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    // Tells "no format yet" from format 0, which is itself a real one: WL_SHM_FORMAT_ARGB8888 has
    // the value 0.
    bool shmOffered = false;
    bool yInverted = false;
    Buffer* buffer = nullptr;

    // Gives the buffer back to the pool, so a capture must go before the buffer it points to.
    ~Capture() {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        if (buffer)
            buffer->busy = false;
    }

    // Runs once the compositor has described the buffer it needs. On failure Finish destroys this
    // capture, so neither this method nor its callers may touch it afterwards.
    void Copy() {
        buffer = shmOffered && Readable(format) ? channel->BufferFor(format, width, height, stride)
                                                : nullptr;
        if (!buffer)
            return channel->Finish(this, false);
        zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
    }

    Frame TakeFrame() const {
        const DesktopRect shown{0, 0, layout.pixelWidth, layout.pixelHeight};
        // A whole copy starts at the buffer's own corner, 0,0; a region's buffer starts where the
        // region lies within the output's buffer. Only the corner's left and top count, as Extract
        // takes the size from the buffer.
        const DesktopRect corner =
            whole ? DesktopRect{} : BufferBoxOf(transform, shown.width, shown.height, rect);
        return buffer->Extract(output, shown, transform, corner, rect, serial, yInverted);
    }

    static void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                         std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* self = static_cast<Capture*>(data);
        // The first offer is taken whatever it is, and a later one replaces it only when strictly
        // preferred. Offered a 10-bit format (1), then an 8-bit one (2), then another 8-bit one,
        // it keeps the second.
        if (self->shmOffered && Preference(format) <= Preference(self->format))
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
    // From version 3 on, this event ends the list of offers, so the choice made in OnBuffer is
    // final here.
    static void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Capture*>(data)->Copy();
    }
    // The handlers stand in the order of the protocol's events. Those of no interest still need an
    // empty function, as libwayland aborts on an event whose handler is null.
    static constexpr zwlr_screencopy_frame_v1_listener kListener = {
        OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};
};

const wl_registry_listener WaylandChannel::kRegistryListener = {Global, GlobalRemove};

namespace {

// The pointer of this connection's seat, for the compositor to say where it
// is over each output: it appears with the seat's pointer capability.
void SeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    // The listener's data is the channel's pointerAppeared_ itself, which lets this free function
    // reach the channel without access to its private members.
    if (capabilities & WL_SEAT_CAPABILITY_POINTER)
        static_cast<std::function<void()>*>(data)->operator()();
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

} // namespace

WaylandChannel::WaylandChannel(wl_display* display) : display_(display) {
    // Set before the registry is asked for, since the seat listener gets this member's address and
    // may call it during Connect's round trips.
    pointerAppeared_ = [this] {
        seatHasPointer_ = true;
        WatchCursors();
    };
}

std::unique_ptr<WaylandChannel> WaylandChannel::Connect(std::string& whyNot) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        whyNot = "No Wayland compositor can be reached.";
        return nullptr;
    }
    // Owned from here on, so each early return below also destroys what was bound and closes the
    // connection.
    std::unique_ptr<WaylandChannel> channel(new WaylandChannel(display));
    channel->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(channel->registry_, &kRegistryListener, channel.get());
    // The second round trip brings the outputs' properties, asked for in the first.
    if (!channel->Roundtrip() || !channel->Roundtrip()) {
        whyNot = "The Wayland compositor does not answer.";
        return nullptr;
    }
    // Either way of copying will do, but both write into shared memory, so wl_shm is required in
    // any case.
    if ((!channel->screencopy_ && !channel->CopiesSources()) || !channel->shm_) {
        whyNot = "This desktop offers no way for programs to read the screen.";
        return nullptr;
    }
    channel->WatchCursors();
    // Made only after the round trips, which read the socket themselves.
    channel->notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display),
                                                           QSocketNotifier::Read);
    // The raw pointer holds because the channel owns the notifier and destroys it first of all.
    QObject::connect(channel->notifier_.get(), &QSocketNotifier::activated, channel->notifier_.get(),
                     [raw = channel.get()] { raw->ReadEvents(); });
    return channel;
}

WaylandChannel::~WaylandChannel() {
    // The order matters: no event may be read into a channel half gone, captures clear the busy
    // mark of buffers that must still exist, and protocol objects must be destroyed before the
    // display they belong to is disconnected.
    notifier_.reset();
    captures_.clear();
    outputs_.clear();
    buffers_.clear();
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (copyCapture_)
        ext_image_copy_capture_manager_v1_destroy(copyCapture_);
    if (outputSources_)
        ext_output_image_capture_source_manager_v1_destroy(outputSources_);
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
        // Capped at 3, the newest version whose events the listener handles. The number is kept
        // because OnBuffer needs to know whether an event ending the offers will follow.
        self->screencopyVersion_ = std::min(version, 3u);
        self->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, self->screencopyVersion_));
    } else if (which == ext_image_copy_capture_manager_v1_interface.name) {
        self->copyCapture_ = static_cast<ext_image_copy_capture_manager_v1*>(
            wl_registry_bind(registry, name, &ext_image_copy_capture_manager_v1_interface, 1));
    } else if (which == ext_output_image_capture_source_manager_v1_interface.name) {
        self->outputSources_ = static_cast<ext_output_image_capture_source_manager_v1*>(
            wl_registry_bind(registry, name, &ext_output_image_capture_source_manager_v1_interface,
                             1));
    } else if (which == wl_seat_interface.name && !self->seat_) {
        // Only the first seat announced is used.
        self->seat_ = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
        wl_seat_add_listener(self->seat_, &kSeatListener, &self->pointerAppeared_);
    } else if (which == zxdg_output_manager_v1_interface.name) {
        self->xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        // The manager may be announced before or after the outputs. Those already known are caught
        // up here, later ones below; WatchLogical ignores a null manager and an output already
        // watched.
        for (const auto& output : self->outputs_)
            output->WatchLogical(self->xdgOutputs_);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->channel = self;
        output->name = name;
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        // The listener keeps this raw address, which stays valid when the unique_ptr moves into
        // the list.
        wl_output_add_listener(output->output, &Output::kListener, output.get());
        output->WatchLogical(self->xdgOutputs_);
        self->outputs_.push_back(std::move(output));
        self->WatchCursors();
    }
}

// An output that goes is told at once, before the failures of its copies
// that the compositor sends after removing it.
void WaylandChannel::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandChannel*>(data);
    // The slots are emptied rather than erased, so the numbers of the other outputs stay valid
    // until Outputs() is called again. This comes before the removal below, which would leave the
    // pointers dangling.
    for (Output*& numbered : self->numbered_)
        if (numbered && numbered->name == name)
            numbered = nullptr;
    const std::size_t before = self->outputs_.size();
    self->outputs_.remove_if([name](const auto& output) { return output->name == name; });
    // The name may belong to a global that is not an output; then nothing shrank and no change is
    // told.
    if (self->outputs_.size() < before)
        self->TellOutputsChanged();
}

// The outputs' events are taken in as they come, so the list is current; it
// is not dispatched here, as a source asks for it from inside the news of a
// change.
std::vector<OutputLayout> WaylandChannel::Outputs() {
    // Each call numbers afresh, so numbers from an earlier call must not be used after it. An
    // output not yet complete gets no number, which keeps numbered_ and the returned list in step.
    numbered_.clear();
    std::vector<OutputLayout> layouts;
    for (const auto& output : outputs_) {
        if (!output->Complete())
            continue;
        numbered_.push_back(output.get());
        layouts.push_back(output->Layout());
    }
    return layouts;
}

// The pointer's place over an output, which the compositor tells in a cursor
// session, gives the window's place at once; else the compositor's IPC.
WindowOriginAnswer WaylandChannel::LocateWindow(LogicalPoint press) {
    if (const auto origin = WindowFromCursor(press))
        return {origin, {}};
    return AskCompositorForOwnWindow();
}

void WaylandChannel::RequestFrame(int output, DesktopRect rect, std::uint64_t serial) {
    // The number may be out of range, or its output removed since it was numbered; both give null,
    // which leaves the region empty and ends in a refusal.
    Output* target = output >= 0 && std::size_t(output) < numbered_.size() ? numbered_[std::size_t(output)]
                                                                            : nullptr;
    const OutputLayout layout = target ? target->Layout() : OutputLayout{};
    const DesktopRect region = target ? LogicalRegionCovering(layout, rect) : DesktopRect{};
    if (Broken() || region.width <= 0 || region.height <= 0) {
        // Called before RequestFrame returns, so the caller must be ready for a failure from
        // within its own request.
        OnFailed(serial, Broken() ? kBroken : kRefused);
        return;
    }
    if (CopiesSources()) {
        RequestFromSession(*target, output, rect, serial);
        return;
    }
    auto capture = std::make_unique<Capture>();
    capture->channel = this;
    capture->serial = serial;
    capture->output = output;
    capture->layout = layout;
    capture->transform = target->Transform();
    const int left = PhysicalOf(layout, region.left);
    const int top = PhysicalOf(layout, region.top);
    // Converted back from the logical region, since that is what gets copied, and it may be larger
    // than `rect`. The far edges are cut to the output: on one 1367 pixels wide, a right edge that
    // converts to 1368 becomes 1367.
    capture->rect = {left, top,
                     std::min(PhysicalOf(layout, region.Right()), layout.pixelWidth) - left,
                     std::min(PhysicalOf(layout, region.Bottom()), layout.pixelHeight) - top};
    // wlroots 0.15 copies a region of a turned output from elsewhere in its
    // buffer, so such an output is copied whole and the region cut here.
    capture->whole = capture->transform != OutputTransform::Normal;
    // The 0 leaves the pointer's image out of the copy.
    capture->frame =
        capture->whole
            ? zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, target->output)
            : zwlr_screencopy_manager_v1_capture_output_region(screencopy_, 0, target->output,
                                                               region.left, region.top,
                                                               region.width, region.height);
    zwlr_screencopy_frame_v1_add_listener(capture->frame, &Capture::kListener, capture.get());
    captures_.push_back(std::move(capture));
    // Without the flush the request could sit in the client's buffer until the next dispatch.
    wl_display_flush(display_);
}

// A withdrawn copy is destroyed before the compositor makes it.
void WaylandChannel::WithdrawFrame(std::uint64_t serial) {
    // Destroying the capture destroys its frame object, so neither OnFrame nor OnFailed is called
    // for it later.
    captures_.remove_if([serial](const auto& capture) { return capture->serial == serial; });
    WithdrawFromSessions(serial);
    wl_display_flush(display_);
}

// True means that some event was handled, not that a frame has arrived, so the caller has to look
// and perhaps wait again.
bool WaylandChannel::WaitUntil(Clock::time_point deadline) {
    if (DispatchPending() > 0)
        return true;
    // libwayland lets a thread prepare to read only while its queue is empty, so queued events are
    // dispatched first. Each successful prepare must be matched by one read or one cancel, as
    // below.
    while (wl_display_prepare_read(display_) != 0) {
        if (DispatchPending() > 0)
            return true;
    }
    // The compositor must have the requests before the wait for its answers begins.
    wl_display_flush(display_);
    // Rounded down to whole milliseconds: with 2.7 ms left it waits 2. A deadline already past
    // gives 0, which only checks the socket.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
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
    // Looks again without waiting, as WaitUntil may already have read what the notifier announced.
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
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
    // Each path that reads events comes through here, so a lost connection is noticed wherever it
    // shows up first.
    if (Broken())
        FailAll();
    return dispatched;
}

bool WaylandChannel::Broken() { return wl_display_get_error(display_) != 0; }

void WaylandChannel::TellOutputsChanged() {
    // Outputs can settle during Connect's round trips, before the caller holds the channel and can
    // set the callback.
    if (OnOutputsChanged)
        OnOutputsChanged();
}

void WaylandChannel::FailAll() {
    // A closed socket stays readable, so the notifier would otherwise fire without end.
    if (notifier_)
        notifier_->setEnabled(false);
    // Each capture leaves the list before its failure is told, so the handler may withdraw or
    // request frames meanwhile. The loop still ends, because RequestFrame adds no capture on a
    // broken connection.
    while (!captures_.empty()) {
        const std::uint64_t serial = captures_.front()->serial;
        captures_.pop_front();
        OnFailed(serial, kBroken);
    }
}

void WaylandChannel::Finish(Capture* capture, bool ready) {
    const auto found = std::find_if(captures_.begin(), captures_.end(),
                                    [capture](const auto& c) { return c.get() == capture; });
    if (found == captures_.end())
        return;
    // Taken off the list before the callback, which may change captures_. It lives until this
    // function returns, so its buffer stays marked busy while OnFrame runs.
    std::unique_ptr<Capture> finished = std::move(*found);
    captures_.erase(found);
    if (ready)
        OnFrame(finished->TakeFrame());
    else
        OnFailed(finished->serial, kRefused);
}

WaylandChannel::Buffer* WaylandChannel::BufferFor(std::uint32_t format, int width, int height,
                                                  int stride) {
    // Reuse needs an exact match, stride included, since the compositor refuses a buffer that
    // differs from what it described.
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
    // The readable formats all take 4 bytes a pixel, so a row of 1920 pixels needs a stride of at
    // least 7680; less would let a reader run past the row. Null makes Copy fail the capture.
    if (stride < width * 4 || !buffer->Create(shm_))
        return nullptr;
    buffer->busy = true;
    buffers_.push_back(std::move(buffer));
    // The list holds pointers, so this address stays valid while other buffers come and go;
    // removal skips busy ones.
    return buffers_.back().get();
}
