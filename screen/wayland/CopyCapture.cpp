// ext-image-copy-capture: a session per output copies the whole output;
// only the first frame of a session comes at once, later ones when the
// output changes. A cursor session per output says where the pointer is.
#include "screen/wayland/WaylandParts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A request for a rectangle of an output, answered by a session's frame.
struct Wanted {
    int output = -1;
    DesktopRect rect;
    std::uint64_t serial = 0;
};

} // namespace

// Requests pass from waiting to inFlight when a frame is created, and leave inFlight when that
// frame is ready or fails. At most one frame exists at a time. The buffers in capturing and last
// are borrowed from the channel and handed back by clearing their busy mark, so a buffer held here
// must not be released twice or forgotten.
struct WaylandChannel::Session {
    WaylandChannel* channel = nullptr;
    ext_image_capture_source_v1* source = nullptr;
    ext_image_copy_capture_session_v1* session = nullptr;
    ext_image_copy_capture_frame_v1* frame = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    bool formatReadable = false;
    // Set by the first done event. Until then the size and formats are not settled, so Start
    // creates no frame and requests stay in waiting.
    bool constrained = false;
    // A stopped session stays in place until the next request for its output, when
    // RequestFromSession replaces it.
    bool stopped = false;
    Buffer* capturing = nullptr;
    // The last frame copied. A capture after the first is held until the
    // output changes, so while one is held the last frame shows the output
    // as it is: requests are answered from it at once, and the held capture
    // brings the change.
    Buffer* last = nullptr;
    // How the frame being copied, and the last one, are turned.
    OutputTransform transform = OutputTransform::Normal;
    // Kept apart from transform because a new frame can report its turn while requests are still
    // answered from the last one.
    OutputTransform lastTransform = OutputTransform::Normal;
    std::vector<Wanted> inFlight;
    std::vector<Wanted> waiting;

    // The frame goes first, so that its copy is given up before its buffer is marked free for
    // other use.
    ~Session() {
        if (frame)
            ext_image_copy_capture_frame_v1_destroy(frame);
        if (session)
            ext_image_copy_capture_session_v1_destroy(session);
        if (source)
            ext_image_capture_source_v1_destroy(source);
        Release(capturing);
        Release(last);
    }

    static void Release(Buffer* buffer) {
        if (buffer)
            buffer->busy = false;
    }

    // With a last frame the answer is given within this call. The Start that follows may then
    // capture with nobody in flight: that frame just replaces last once the output has changed.
    void Request(const Wanted& wanted) {
        if (last)
            Answer({wanted}, *last);
        else
            waiting.push_back(wanted);
        Start();
    }

    void Start() {
        // The protocol allows a session one undestroyed frame, so a second must not be created.
        // Without a last frame and without requests there is nothing to capture for, as when done
        // arrives before anyone has asked.
        if (frame || !constrained || (waiting.empty() && !last))
            return;
        // A row takes four bytes a pixel, so an output 1920 pixels wide needs a stride of 7680.
        Buffer* buffer = formatReadable ? channel->BufferFor(format, width, height, width * 4)
                                        : nullptr;
        if (!buffer) {
            // Without a readable format or a buffer the requests fail now rather than wait for a
            // frame that cannot be made. The list is emptied before the channel is told.
            Fail(std::exchange(waiting, {}));
            return;
        }
        capturing = buffer;
        inFlight = std::exchange(waiting, {});
        frame = ext_image_copy_capture_session_v1_create_frame(session);
        ext_image_copy_capture_frame_v1_add_listener(frame, &kFrameListener, this);
        ext_image_copy_capture_frame_v1_attach_buffer(frame, buffer->buffer);
        // The whole buffer is marked as damaged because it may hold an older picture: the
        // compositor need only write damaged or changed areas. Buffer and damage must both be set
        // before the capture request.
        ext_image_copy_capture_frame_v1_damage_buffer(frame, 0, 0, width, height);
        ext_image_copy_capture_frame_v1_capture(frame);
    }

    // A session copies the output's whole buffer.
    void Answer(const std::vector<Wanted>& answered, const Buffer& buffer) {
        // Both callers pass the last buffer, the one that lastTransform describes. Any other
        // buffer could be read with the wrong turn.
        const DesktopRect shown = BufferSizeOf(lastTransform, width, height);
        for (const Wanted& wanted : answered)
            channel->OnFrame(buffer.Extract(wanted.output, shown, lastTransform, {0, 0, 0, 0},
                                            wanted.rect, wanted.serial, false));
    }

    // Only the request is dropped. The capture it may have started goes on and still becomes the
    // last frame, for later requests.
    void Withdraw(std::uint64_t serial) {
        for (std::vector<Wanted>* requests : {&inFlight, &waiting})
            requests->erase(std::remove_if(requests->begin(), requests->end(),
                                           [serial](const Wanted& w) { return w.serial == serial; }),
                            requests->end());
    }

    void Fail(const std::vector<Wanted>& failed) {
        for (const Wanted& wanted : failed)
            channel->OnFailed(wanted.serial, kRefused);
    }

    // A frame object serves one capture. Clearing the pointer is also what lets Start create the
    // next.
    void EndFrame() {
        ext_image_copy_capture_frame_v1_destroy(frame);
        frame = nullptr;
    }

    static void OnBufferSize(void* data, ext_image_copy_capture_session_v1*, std::uint32_t width,
                             std::uint32_t height) {
        auto* self = static_cast<Session*>(data);
        self->width = int(width);
        self->height = int(height);
        // A new size opens a new round of constraints, so a format chosen in an earlier round no
        // longer competes.
        self->formatReadable = false;
    }
    static void OnShmFormat(void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
        auto* self = static_cast<Session*>(data);
        // The highest preference wins, whatever the order of the events: ranks 1, 3, 2 leave the
        // second format chosen. A format of rank 0 is not taken, and on a tie the first stays.
        const int current = self->formatReadable ? Preference(self->format) : 0;
        if (Preference(format) > current) {
            self->format = format;
            self->formatReadable = true;
        }
    }
    static void OnDmabufDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) {}
    static void OnDmabufFormat(void*, ext_image_copy_capture_session_v1*, std::uint32_t,
                               wl_array*) {}
    // Comes again whenever the constraints change. Start then does nothing if a frame is still
    // under way.
    static void OnDone(void* data, ext_image_copy_capture_session_v1*) {
        auto* self = static_cast<Session*>(data);
        self->constrained = true;
        self->Start();
    }
    static void OnStopped(void* data, ext_image_copy_capture_session_v1*) {
        auto* self = static_cast<Session*>(data);
        // The session is only marked here, since destroying it would free the object whose event
        // is being handled.
        self->stopped = true;
        self->Fail(std::exchange(self->waiting, {}));
        self->Fail(std::exchange(self->inFlight, {}));
    }
    static constexpr ext_image_copy_capture_session_v1_listener kListener = {
        OnBufferSize, OnShmFormat, OnDmabufDevice, OnDmabufFormat, OnDone, OnStopped};

    static void OnTransform(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
        // Wayland numbers its eight transforms 0 to 7, and the mask keeps the cast within them.
        static_cast<Session*>(data)->transform = OutputTransform(transform & 7);
    }
    static void OnDamage(void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t) {}
    static void OnPresentation(void*, ext_image_copy_capture_frame_v1*, std::uint32_t,
                               std::uint32_t, std::uint32_t) {}
    static void OnReady(void* data, ext_image_copy_capture_frame_v1*) {
        auto* self = static_cast<Session*>(data);
        self->EndFrame();
        // The old buffer is freed before the new one takes its place, and lastTransform is set
        // before Answer, which reads it.
        Release(self->last);
        self->last = std::exchange(self->capturing, nullptr);
        self->lastTransform = self->transform;
        self->Answer(std::exchange(self->inFlight, {}), *self->last);
    }
    // Buffers that no longer fit are made again for the same requests. Any
    // other failure answers the requests that waited for the frame, and the
    // session ends: the last frame may no longer show the output, and the
    // next request opens a new session, whose first frame comes at once.
    static void OnFailed(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
        auto* self = static_cast<Session*>(data);
        self->EndFrame();
        Release(std::exchange(self->capturing, nullptr));
        auto failed = std::exchange(self->inFlight, {});
        if (reason == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS) {
            // Put in front, the older requests keep their turn: 4 and 5 in flight with 6 waiting
            // become 4, 5, 6. Start then takes a buffer by the size and format known by now.
            self->waiting.insert(self->waiting.begin(), failed.begin(), failed.end());
            self->Start();
            return;
        }
        self->stopped = true;
        self->Fail(failed);
    }
    static constexpr ext_image_copy_capture_frame_v1_listener kFrameListener = {
        OnTransform, OnDamage, OnPresentation, OnReady, OnFailed};
};

// A position counts only while inside and known are both set: entering an output does not yet tell
// where the pointer is.
struct WaylandChannel::CursorWatch {
    ext_image_capture_source_v1* source = nullptr;
    ext_image_copy_capture_cursor_session_v1* session = nullptr;
    bool inside = false;
    bool known = false;
    int x = 0;
    int y = 0;

    // Both objects are destroyed without a null check, so a watch must have been given its source
    // and its session before it can be dropped.
    ~CursorWatch() {
        ext_image_copy_capture_cursor_session_v1_destroy(session);
        ext_image_capture_source_v1_destroy(source);
    }

    static void OnEnter(void* data, ext_image_copy_capture_cursor_session_v1*) {
        static_cast<CursorWatch*>(data)->inside = true;
    }
    static void OnLeave(void* data, ext_image_copy_capture_cursor_session_v1*) {
        auto* self = static_cast<CursorWatch*>(data);
        self->inside = false;
        // Forgotten on leaving, so that a return to this output does not show the old position
        // until a new one arrives.
        self->known = false;
    }
    static void OnPosition(void* data, ext_image_copy_capture_cursor_session_v1*, std::int32_t x,
                           std::int32_t y) {
        auto* self = static_cast<CursorWatch*>(data);
        self->x = x;
        self->y = y;
        self->known = true;
    }
    static void OnHotspot(void*, ext_image_copy_capture_cursor_session_v1*, std::int32_t,
                          std::int32_t) {}
    static constexpr ext_image_copy_capture_cursor_session_v1_listener kListener = {
        OnEnter, OnLeave, OnPosition, OnHotspot};
};

// Defined here, where Session and CursorWatch are complete types, as their owning pointers need.
WaylandChannel::Output::Output() = default;

WaylandChannel::Output::~Output() {
    // Members would otherwise outlive this body, and both hold capture sources made from the
    // output, so they are dropped before it is.
    session.reset();
    cursor.reset();
    if (xdg)
        zxdg_output_v1_destroy(xdg);
    wl_output_destroy(output);
}

void WaylandChannel::RequestFromSession(Output& target, int output, DesktopRect rect,
                                        std::uint64_t serial) {
    if (target.session && target.session->stopped)
        target.session.reset();
    if (!target.session) {
        auto session = std::make_unique<Session>();
        session->channel = this;
        session->source =
            ext_output_image_capture_source_manager_v1_create_source(outputSources_, target.output);
        session->session =
            ext_image_copy_capture_manager_v1_create_session(copyCapture_, session->source, 0);
        // The listener keeps the raw address of the session, which stays the same when the owning
        // pointer is moved into the output.
        ext_image_copy_capture_session_v1_add_listener(session->session, &Session::kListener,
                                                       session.get());
        target.session = std::move(session);
    }
    target.session->Request({output, rect, serial});
    // Requests only gather in the client's buffer until a flush sends them.
    wl_display_flush(display_);
}

// A serial does not tell which output it was for, so each open session is asked to drop it.
void WaylandChannel::WithdrawFromSessions(std::uint64_t serial) {
    for (const auto& output : outputs_)
        if (output->session)
            output->session->Withdraw(serial);
}

// May be called again: outputs that have a watch are skipped, so only new ones get one, and the
// pointer object is made once.
void WaylandChannel::WatchCursors() {
    if (!CopiesSources() || !seatHasPointer_)
        return;
    if (!pointer_)
        pointer_ = wl_seat_get_pointer(seat_);
    for (const auto& output : outputs_) {
        if (output->cursor)
            continue;
        auto cursor = std::make_unique<CursorWatch>();
        cursor->source =
            ext_output_image_capture_source_manager_v1_create_source(outputSources_, output->output);
        cursor->session = ext_image_copy_capture_manager_v1_create_pointer_cursor_session(
            copyCapture_, cursor->source, pointer_);
        ext_image_copy_capture_cursor_session_v1_add_listener(cursor->session,
                                                              &CursorWatch::kListener, cursor.get());
        output->cursor = std::move(cursor);
    }
    wl_display_flush(display_);
}

// The cursor's hot spot is a whole physical pixel of its output: the window's
// corner lies within a pixel's width of it, less the press position, and a
// whole logical position is preferred there, as compositors place windows.
std::optional<LogicalPoint> WaylandChannel::WindowFromCursor(LogicalPoint press) {
    // Takes in events that have already arrived, so that the newest known position is used.
    DispatchPending();
    for (Output* output : numbered_) {
        if (!output || !output->cursor || !output->cursor->inside || !output->cursor->known)
            continue;
        const OutputLayout layout = output->Layout();
        const double scale = layout.scale.Value();
        // At origin 1920, scale 1.5, pixel 301 and press 20, the corner lies between 2100.67 and
        // 2101.33, which gives 2101. At origin 0, scale 2, pixel 100 and press 20.75, the range
        // 29.25 to 29.75 holds no whole number, so its middle, 29.5, is taken.
        const auto corner = [&](int origin, int pixel, double pressed) {
            const double low = origin + pixel / scale - pressed;
            const double high = origin + (pixel + 1) / scale - pressed;
            // The small allowance keeps a rounding error just above a whole number from pushing
            // the result up to the next one.
            const double whole = std::ceil(low - 1e-9);
            return whole < high ? whole : (low + high) / 2;
        };
        return LogicalPoint{corner(layout.logical.left, output->cursor->x, press.x),
                            corner(layout.logical.top, output->cursor->y, press.y)};
    }
    return std::nullopt;
}
