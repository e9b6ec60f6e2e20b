/*
 * Runs a small Wayland server on a thread of its own, so that tests can drive a screen-capture
 * client through made-up outputs, pixels and pointer positions. A client makes a source from an
 * output, opens a session on it and asks for frames, which are filled with a computed pattern once
 * there is content the session has not seen. Test calls that change or read the capture state are
 * queued as commands, and an eventfd wakes the server's event loop to run them. That keeps
 * protocol objects and the lists of sessions, frames and cursors on one thread, so only the queue
 * and the stop flag need a lock. Destroy handlers take objects out of those lists before freeing
 * them.
 */
#include "tests/e2e/wayland/FakeCopyCompositor.h"

#include "ext-image-capture-source-v1-server-protocol.h"
#include "ext-image-copy-capture-v1-server-protocol.h"
#include "xdg-output-unstable-v1-server-protocol.h"

#include <wayland-server.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Session;
struct Frame;
struct Cursor;

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

} // namespace

struct FakeCopyCompositor::State {
    // Grows only: an output's index is its identity for sources, sessions and cursors, so a
    // removed output keeps its entry here.
    std::vector<Output> outputs;
    // Each output's global; null once it went.
    std::vector<wl_global*> outputGlobals;
    std::string folder;
    std::string socket;
    wl_display* display = nullptr;
    // The eventfd that wakes the event loop. The test's thread writes to it after queueing a
    // command or setting the stop flag.
    int wake = -1;
    std::thread thread;
    bool running = false;

    // Changed by the test's thread, taken in by the compositor's.
    std::mutex mutex;
    std::vector<std::function<void()>> commands;
    bool stopping = false;

    // The compositor's own, on its thread.
    int generation = 0;
    // Makes the next Copy() report a failure, which clears it again, so one request fails one
    // capture.
    bool failNext = false;
    // -1 matches no output, so cursors then count as outside.
    int pointerOutput = -1;
    int pointerX = 0;
    int pointerY = 0;
    // The formats named to new sessions, and also the ones Copy() accepts. Replacing the list does
    // not tell sessions already open, so a buffer in a format dropped since then fails.
    std::vector<std::uint32_t> formats = {WL_SHM_FORMAT_XRGB8888};
    // Stays 0 until the first successful copy; 0 is also the value of WL_SHM_FORMAT_ARGB8888.
    std::uint32_t copiedFormat = 0;
    // Captures waiting for new content, oldest first. The pointers do not own the frames, and a
    // frame in here has a session: SessionGone() takes its frames out before it clears their link.
    std::vector<Frame*> held;
    std::vector<Cursor*> cursors;

    // Runs `command` on the compositor's thread and waits until it ran, so
    // that whatever the test does next comes after it.
    void Post(std::function<void()> command) {
        // The promise and the command are captured by reference, which holds only because this
        // call does not return before the command ran. Calling it on the compositor's own thread
        // would wait for itself, and without a running loop nothing would ever end the wait.
        std::promise<void> done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back([&] {
                command();
                done.set_value();
            });
        }
        // The write comes after the push, so a loop woken by it finds the command in the queue.
        const std::uint64_t one = 1;
        (void)!write(wake, &one, sizeof one);
        done.get_future().wait();
    }
    static int Wake(int fd, std::uint32_t, void* data) {
        auto* self = static_cast<State*>(data);
        // Reading resets the eventfd's counter, without which the loop would be woken again and
        // again. Several writes may add up to one wake-up, so the whole queue is taken below
        // rather than one command.
        std::uint64_t count = 0;
        (void)!read(fd, &count, sizeof count);
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // Swapping the queue out lets the commands run without the lock, so other threads can
            // queue more in the meantime.
            taken.swap(self->commands);
            if (self->stopping)
                wl_display_terminate(self->display);
        }
        for (auto& command : taken)
            command();
        // Sends the events the commands queued without waiting for the loop's next round. Post()
        // may return before this, so its caller knows that the command ran, not that the client
        // has seen the result.
        wl_display_flush_clients(self->display);
        return 0;
    }
};

namespace {

// The managers' resources carry the state.
FakeCopyCompositor::State* StateOf(wl_resource* resource) {
    return static_cast<FakeCopyCompositor::State*>(wl_resource_get_user_data(resource));
}

// Globals carry the state; each output global carries its index too.
struct OutputGlobal {
    FakeCopyCompositor::State* state;
    int index;
};

// Copied from when a session or cursor is made and not referred to afterwards, so the client may
// destroy the source first.
struct Source {
    FakeCopyCompositor::State* state;
    int output;
};

struct Session {
    FakeCopyCompositor::State* state;
    int output;
    int copied = -1; // the generation of the last frame copied; -1 before the first
    // Not owned: each frame belongs to its resource. The list is there so that SessionGone() can
    // clear the frames' links to the session.
    std::vector<Frame*> frames;
};

struct Frame {
    FakeCopyCompositor::State* state;
    // Null once the client destroyed the session first.
    Session* session;
    wl_resource* resource = nullptr;
    wl_resource* buffer = nullptr;
};

struct Cursor {
    FakeCopyCompositor::State* state;
    wl_resource* resource;
    int output;
    // What the client was last told, so that enter and leave are sent only on a change.
    bool inside = false;
};

// Where a shared-memory format puts each channel in its little-endian
// 32-bit word: how wide each is, and its lowest bit.
struct WordLayout {
    int bits, red, green, blue;
};

const WordLayout* LayoutOf(std::uint32_t format) {
    static const WordLayout xrgb{8, 16, 8, 0}, xbgr{8, 0, 8, 16}, xrgb10{10, 20, 10, 0},
        xbgr10{10, 0, 10, 20};
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        return &xrgb;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return &xbgr;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
        return &xrgb10;
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
        return &xbgr10;
    default:
        return nullptr;
    }
}

// The pixel's word: a 10-bit level has two more bits below the 8-bit one,
// 11 where it ends in 00, and the unused bits are set.
std::uint32_t WordOf(const WordLayout& at, std::uint32_t pixel) {
    const auto level = [&](int shift) {
        // For 10 bits, 0x80 becomes 512 | 3 = 515 and 0x29 becomes 164 | 2 = 166. Dropping the two
        // low bits gives the 8-bit level back, while a reader that takes the wrong bits gets a
        // different value.
        const std::uint32_t high = pixel >> shift & 0xFF;
        return at.bits == 8 ? high : high << 2 | (3 - (high & 3));
    };
    const std::uint32_t mask = (1u << at.bits) - 1;
    // The bits outside the three channels: 0xFF000000 for the 8-bit layouts and 0xC0000000 for the
    // 10-bit ones.
    const std::uint32_t unused = ~(mask << at.red | mask << at.green | mask << at.blue);
    return unused | level(16) << at.red | level(8) << at.green | level(0) << at.blue;
}

bool Offered(const FakeCopyCompositor::State& state, std::uint32_t format) {
    return std::find(state.formats.begin(), state.formats.end(), format) != state.formats.end();
}

// Answers a capture with either failed or ready. The frame must still have its session. A missing
// buffer, one that is not shared memory, a format not offered or a size other than the output's
// all end in a failure, as does a failure the test asked for.
void Copy(Frame* frame) {
    FakeCopyCompositor::State& state = *frame->state;
    wl_shm_buffer* shm = frame->buffer ? wl_shm_buffer_get(frame->buffer) : nullptr;
    const FakeCopyCompositor::Output& output = state.outputs[std::size_t(frame->session->output)];
    const WordLayout* layout = shm ? LayoutOf(wl_shm_buffer_get_format(shm)) : nullptr;
    if (state.failNext || !layout || !Offered(state, wl_shm_buffer_get_format(shm)) ||
        wl_shm_buffer_get_width(shm) != output.pixelWidth ||
        wl_shm_buffer_get_height(shm) != output.pixelHeight) {
        // Cleared whatever the cause, so a capture that fails for a bad buffer also uses up a
        // failure the test asked for.
        state.failNext = false;
        ext_image_copy_capture_frame_v1_send_failed(
            frame->resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
        return;
    }
    // Between begin and end, libwayland catches the fault raised when the client has shrunk the
    // memory behind the buffer, which would otherwise kill the test process.
    wl_shm_buffer_begin_access(shm);
    auto* bytes = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(shm));
    const int stride = wl_shm_buffer_get_stride(shm);
    for (int y = 0; y < output.pixelHeight; ++y) {
        // Rows start at multiples of the stride, which the client chooses and which may be more
        // than four bytes per pixel.
        std::uint8_t* pixel = bytes + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < output.pixelWidth; ++x, pixel += 4) {
            const std::uint32_t word = WordOf(
                *layout, FakeCopyCompositor::Pixel(frame->session->output, state.generation, x, y));
            // Writes the lowest byte first whatever the machine's byte order: 0xFF54056B is stored
            // as 6B 05 54 FF.
            for (int byte = 0; byte < 4; ++byte)
                pixel[byte] = std::uint8_t(word >> (8 * byte));
        }
    }
    wl_shm_buffer_end_access(shm);
    state.copiedFormat = wl_shm_buffer_get_format(shm);
    // From here on the session has seen this generation, so its next capture is held until
    // ChangeContent() raises the number.
    frame->session->copied = state.generation;
    ext_image_copy_capture_frame_v1_send_transform(frame->resource, WL_OUTPUT_TRANSFORM_NORMAL);
    ext_image_copy_capture_frame_v1_send_damage(frame->resource, 0, 0, output.pixelWidth,
                                                output.pixelHeight);
    ext_image_copy_capture_frame_v1_send_ready(frame->resource);
}

// Does nothing when the frame is not held, so the destroy handlers call it without checking.
void Unhold(Frame* frame) {
    auto& held = frame->state->held;
    held.erase(std::remove(held.begin(), held.end(), frame), held.end());
}

void FrameAttach(wl_client*, wl_resource* resource, wl_resource* buffer) {
    static_cast<Frame*>(wl_resource_get_user_data(resource))->buffer = buffer;
}
void FrameDamage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// The first frame of a session is copied at once; later ones wait until the
// content changes, or until the test makes captures fail.
void FrameCapture(wl_client*, wl_resource* resource) {
    auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
    // The client destroyed the session but kept the frame, so there is no output left to copy
    // from.
    if (!frame->session) {
        ext_image_copy_capture_frame_v1_send_failed(
            resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
        return;
    }
    FakeCopyCompositor::State& state = *frame->state;
    // With generation 2 and a last copy of 2 the frame is held; after ChangeContent() makes it 3,
    // a capture is copied at once. A pending failure also goes straight to Copy(), which reports
    // it.
    if (frame->session->copied < 0 || frame->session->copied < state.generation || state.failNext)
        Copy(frame);
    else
        state.held.push_back(frame);
}
const struct ext_image_copy_capture_frame_v1_interface kFrameImplementation = {
    DestroyResource, FrameAttach, FrameDamage, FrameCapture};

// Runs when the resource goes, by the client's request or with its connection. Both lists must
// drop the frame before the delete, or a later content change would reach freed memory.
void FrameGone(wl_resource* resource) {
    auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
    Unhold(frame);
    if (frame->session) {
        auto& frames = frame->session->frames;
        frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
    }
    delete frame;
}

void SessionCreateFrame(wl_client* client, wl_resource* resource, std::uint32_t id) {
    auto* session = static_cast<Session*>(wl_resource_get_user_data(resource));
    auto* frame = new Frame{session->state, session};
    session->frames.push_back(frame);
    frame->resource = wl_resource_create(client, &ext_image_copy_capture_frame_v1_interface, 1, id);
    wl_resource_set_implementation(frame->resource, &kFrameImplementation, frame, FrameGone);
}
// These tables are filled by position, in the order of the protocol's requests, which is why the
// destroy handler is not in the same place in each.
const struct ext_image_copy_capture_session_v1_interface kSessionImplementation = {
    SessionCreateFrame, DestroyResource};

// Session and frames can go in either order, as happens when a client disconnects. Frames that
// outlive the session lose their place among the held ones and their link to it, so FrameGone()
// does not touch the deleted session.
void SessionGone(wl_resource* resource) {
    auto* session = static_cast<Session*>(wl_resource_get_user_data(resource));
    for (Frame* frame : session->frames) {
        Unhold(frame);
        frame->session = nullptr;
    }
    delete session;
}

// Opens a session for an output or for a cursor on it, and tells the client which buffers will do.
// The size and formats come first and done closes the set, so the client can allocate once it has
// them all.
void StartSession(wl_client* client, std::uint32_t id, FakeCopyCompositor::State* state,
                  int output) {
    wl_resource* resource =
        wl_resource_create(client, &ext_image_copy_capture_session_v1_interface, 1, id);
    wl_resource_set_implementation(resource, &kSessionImplementation,
                                   new Session{state, output, -1, {}}, SessionGone);
    const FakeCopyCompositor::Output& shape = state->outputs[std::size_t(output)];
    ext_image_copy_capture_session_v1_send_buffer_size(resource, std::uint32_t(shape.pixelWidth),
                                                       std::uint32_t(shape.pixelHeight));
    for (const std::uint32_t format : state->formats)
        ext_image_copy_capture_session_v1_send_shm_format(resource, format);
    ext_image_copy_capture_session_v1_send_done(resource);
}

// Brings one client's view up to date with the pointer. When the pointer goes from output 0 to
// output 1, the cursor session on 0 gets leave and the one on 1 gets enter and a position; a move
// within an output sends the position without a new enter.
void TellCursor(Cursor* cursor) {
    FakeCopyCompositor::State& state = *cursor->state;
    const bool inside = state.pointerOutput == cursor->output;
    if (inside && !cursor->inside)
        ext_image_copy_capture_cursor_session_v1_send_enter(cursor->resource);
    if (!inside && cursor->inside)
        ext_image_copy_capture_cursor_session_v1_send_leave(cursor->resource);
    cursor->inside = inside;
    if (inside) {
        ext_image_copy_capture_cursor_session_v1_send_position(cursor->resource, state.pointerX,
                                                               state.pointerY);
        ext_image_copy_capture_cursor_session_v1_send_hotspot(cursor->resource, 0, 0);
    }
}

// The session copies the output's own pattern at the output's full size, not a separate cursor
// picture.
void CursorGetSession(wl_client* client, wl_resource* resource, std::uint32_t id) {
    auto* cursor = static_cast<Cursor*>(wl_resource_get_user_data(resource));
    StartSession(client, id, cursor->state, cursor->output);
}
const struct ext_image_copy_capture_cursor_session_v1_interface kCursorImplementation = {
    DestroyResource, CursorGetSession};

void CursorGone(wl_resource* resource) {
    auto* cursor = static_cast<Cursor*>(wl_resource_get_user_data(resource));
    auto& cursors = cursor->state->cursors;
    cursors.erase(std::remove(cursors.begin(), cursors.end(), cursor), cursors.end());
    delete cursor;
}

void ManagerCreateSession(wl_client* client, wl_resource* resource, std::uint32_t id,
                          wl_resource* source, std::uint32_t) {
    const auto* from = static_cast<Source*>(wl_resource_get_user_data(source));
    StartSession(client, id, StateOf(resource), from->output);
}
void ManagerCreateCursor(wl_client* client, wl_resource*, std::uint32_t id, wl_resource* source,
                         wl_resource*) {
    const auto* from = static_cast<Source*>(wl_resource_get_user_data(source));
    // The resource is filled in afterwards, because it takes the cursor as its user data and the
    // cursor needs the resource to send events.
    auto* cursor = new Cursor{from->state, nullptr, from->output};
    cursor->resource =
        wl_resource_create(client, &ext_image_copy_capture_cursor_session_v1_interface, 1, id);
    wl_resource_set_implementation(cursor->resource, &kCursorImplementation, cursor, CursorGone);
    from->state->cursors.push_back(cursor);
    // Without this, a client that starts while the pointer is already on the output would hear
    // nothing until the next move.
    TellCursor(cursor);
}
const struct ext_image_copy_capture_manager_v1_interface kManagerImplementation = {
    ManagerCreateSession, ManagerCreateCursor, DestroyResource};

void SourceGone(wl_resource* resource) {
    delete static_cast<Source*>(wl_resource_get_user_data(resource));
}
const struct ext_image_capture_source_v1_interface kSourceImplementation = {DestroyResource};

void SourcesCreate(wl_client* client, wl_resource* resource, std::uint32_t id,
                   wl_resource* output) {
    const auto* global = static_cast<OutputGlobal*>(wl_resource_get_user_data(output));
    wl_resource* source = wl_resource_create(client, &ext_image_capture_source_v1_interface, 1, id);
    wl_resource_set_implementation(source, &kSourceImplementation,
                                   new Source{StateOf(resource), global->index}, SourceGone);
}
const struct ext_output_image_capture_source_manager_v1_interface kSourcesImplementation = {
    SourcesCreate, DestroyResource};

const struct zxdg_output_v1_interface kXdgOutputImplementation = {DestroyResource};
void XdgGetOutput(wl_client* client, wl_resource*, std::uint32_t id, wl_resource* output) {
    const auto* global = static_cast<OutputGlobal*>(wl_resource_get_user_data(output));
    const FakeCopyCompositor::Output& shape = global->state->outputs[std::size_t(global->index)];
    wl_resource* xdg = wl_resource_create(client, &zxdg_output_v1_interface, 2, id);
    wl_resource_set_implementation(xdg, &kXdgOutputImplementation, nullptr, nullptr);
    zxdg_output_v1_send_logical_position(xdg, shape.x, shape.y);
    zxdg_output_v1_send_logical_size(xdg, shape.logicalWidth, shape.logicalHeight);
    zxdg_output_v1_send_done(xdg);
}
const struct zxdg_output_manager_v1_interface kXdgManagerImplementation = {DestroyResource,
                                                                            XdgGetOutput};

void OutputRelease(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
const struct wl_output_interface kOutputImplementation = {OutputRelease};

void PointerSetCursor(wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t,
                      std::int32_t) {}
const struct wl_pointer_interface kPointerImplementation = {PointerSetCursor, DestroyResource};
void SeatGetPointer(wl_client* client, wl_resource* resource, std::uint32_t id) {
    wl_resource* pointer =
        wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(pointer, &kPointerImplementation, nullptr, nullptr);
}
// Serves both the keyboard and the touch request. The protocol error ends the client's connection,
// so a client that ignores the announced capabilities is noticed.
void SeatGetNothing(wl_client*, wl_resource* resource, std::uint32_t) {
    wl_resource_post_error(resource, WL_SEAT_ERROR_MISSING_CAPABILITY, "pointer only");
}
const struct wl_seat_interface kSeatImplementation = {SeatGetPointer, SeatGetNothing,
                                                      SeatGetNothing, DestroyResource};

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* output = static_cast<OutputGlobal*>(data);
    const FakeCopyCompositor::Output& shape = output->state->outputs[std::size_t(output->index)];
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, int(version), id);
    wl_resource_set_implementation(resource, &kOutputImplementation, output, nullptr);
    wl_output_send_geometry(resource, shape.x, shape.y, 0, 0, 0, "fake", "fake",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, shape.pixelWidth, shape.pixelHeight,
                        60000);
    // The scale event carries whole numbers only, so a fractional scale is rounded up: 1920 pixels
    // over 1280 logical units is 1.5 and is sent as 2. The exact logical size goes out through
    // xdg-output.
    wl_output_send_scale(resource, int(std::ceil(double(shape.pixelWidth) / shape.logicalWidth)));
    wl_output_send_done(resource);
}

// Must run on the compositor's thread, or before that thread starts, as in the constructor.
// Outputs and globals are appended together so that one index fits both lists.
void AnnounceOutput(FakeCopyCompositor::State& state, FakeCopyCompositor::Output output) {
    state.outputs.push_back(output);
    auto* global = new OutputGlobal{&state, int(state.outputs.size() - 1)};
    state.outputGlobals.push_back(
        wl_global_create(state.display, &wl_output_interface, 3, global, BindOutput));
}

// Binds a global that has nothing to announce. No destroy handler is set, since the data is the
// shared state or null and not the resource's to free.
template <typename Implementation>
void Bind(wl_client* client, const wl_interface* interface, std::uint32_t version, std::uint32_t id,
          const Implementation* implementation, void* data) {
    wl_resource* resource = wl_resource_create(client, interface, int(version), id);
    wl_resource_set_implementation(resource, implementation, data, nullptr);
}

} // namespace

// Sets up everything before the thread starts, so no locking is needed here. An early return
// leaves Running() false, and the methods that post commands must not be called then.
FakeCopyCompositor::FakeCopyCompositor(std::vector<Output> outputs)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    std::string folder = "/tmp/veltro-fake-XXXXXX";
    // mkdtemp() writes the chosen name over the X's in place. The folder is recorded only after it
    // succeeded, so the destructor has nothing to remove otherwise.
    if (!mkdtemp(folder.data()))
        return;
    state.folder = folder;
    state.display = wl_display_create();
    wl_display_init_shm(state.display);
    // wl_display_init_shm() already announces XRGB8888 and ARGB8888; these are the others
    // LayoutOf() knows. Being allowed for buffers does not make a format acceptable for captures,
    // which the state's own list decides.
    for (const std::uint32_t format :
         {WL_SHM_FORMAT_XBGR8888, WL_SHM_FORMAT_ABGR8888, WL_SHM_FORMAT_XRGB2101010,
          WL_SHM_FORMAT_ARGB2101010, WL_SHM_FORMAT_XBGR2101010, WL_SHM_FORMAT_ABGR2101010})
        wl_display_add_shm_format(state.display, format);
    state.socket = folder + "/wayland-fake";
    // An absolute name puts the socket in the folder whatever XDG_RUNTIME_DIR says.
    if (wl_display_add_socket(state.display, state.socket.c_str()) != 0)
        return;
    for (const Output& output : outputs)
        AnnounceOutput(state, output);
    wl_global_create(state.display, &zxdg_output_manager_v1_interface, 2, &state,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         Bind(client, &zxdg_output_manager_v1_interface, version, id,
                              &kXdgManagerImplementation, nullptr);
                     });
    wl_global_create(state.display, &wl_seat_interface, 5, &state,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         wl_resource* seat =
                             wl_resource_create(client, &wl_seat_interface, int(version), id);
                         wl_resource_set_implementation(seat, &kSeatImplementation, nullptr,
                                                        nullptr);
                         wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_POINTER);
                     });
    wl_global_create(
        state.display, &ext_output_image_capture_source_manager_v1_interface, 1, &state,
        [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
            Bind(client, &ext_output_image_capture_source_manager_v1_interface, version, id,
                 &kSourcesImplementation, data);
        });
    wl_global_create(
        state.display, &ext_image_copy_capture_manager_v1_interface, 1, &state,
        [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
            Bind(client, &ext_image_copy_capture_manager_v1_interface, version, id,
                 &kManagerImplementation, data);
        });
    // Non-blocking, so that a read with nothing to fetch cannot stall the event loop.
    state.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wl_event_loop_add_fd(wl_display_get_event_loop(state.display), state.wake, WL_EVENT_READABLE,
                         &State::Wake, &state);
    state.running = true;
    state.thread = std::thread([display = state.display] { wl_display_run(display); });
}

FakeCopyCompositor::~FakeCopyCompositor() {
    State& state = *state_;
    if (state.running) {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.stopping = true;
        }
        const std::uint64_t one = 1;
        (void)!write(state.wake, &one, sizeof one);
        // The thread has to be out of the event loop before the display is taken apart. Destroying
        // the clients then runs the destroy handlers on this thread, and they still use the
        // state's lists.
        state.thread.join();
        wl_display_destroy_clients(state.display);
        wl_display_destroy(state.display);
        close(state.wake);
    }
    if (!state.folder.empty()) {
        // With an error code remove_all() reports trouble here instead of throwing, and an
        // exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(state.folder, ignored);
    }
}

bool FakeCopyCompositor::Running() const { return state_->running; }
const std::string& FakeCopyCompositor::RuntimeFolder() const { return state_->folder; }
const std::string& FakeCopyCompositor::SocketName() const { return state_->socket; }

void FakeCopyCompositor::MovePointer(int output, int x, int y) {
    State* state = state_.get();
    state->Post([state, output, x, y] {
        state->pointerOutput = output;
        state->pointerX = x;
        state->pointerY = y;
        for (Cursor* cursor : state->cursors)
            TellCursor(cursor);
    });
}

void FakeCopyCompositor::AddOutput(Output output) {
    State* state = state_.get();
    state->Post([state, output] { AnnounceOutput(*state, output); });
}

// The index must name an output whose global still exists. Only the global goes: the slot stays as
// null so that later outputs keep their numbers, and sessions on the removed output can still
// copy.
void FakeCopyCompositor::RemoveOutput(int index) {
    State* state = state_.get();
    state->Post([state, index] {
        wl_global_destroy(std::exchange(state->outputGlobals[std::size_t(index)], nullptr));
    });
}

void FakeCopyCompositor::ChangeContent() {
    State* state = state_.get();
    state->Post([state] {
        ++state->generation;
        // Loops over a copy of the list, since Unhold() erases from the original.
        for (Frame* frame : std::vector<Frame*>(state->held)) {
            Unhold(frame);
            Copy(frame);
        }
    });
}

// With captures waiting, the first one fails and uses up the request, and the others are completed
// with the current content. With none waiting, the next capture fails.
void FakeCopyCompositor::FailCapture() {
    State* state = state_.get();
    state->Post([state] {
        state->failNext = true;
        for (Frame* frame : std::vector<Frame*>(state->held)) {
            Unhold(frame);
            Copy(frame);
        }
    });
}

void FakeCopyCompositor::OfferFormats(std::vector<std::uint32_t> formats) {
    State* state = state_.get();
    state->Post([state, &formats] { state->formats = std::move(formats); });
}

std::uint32_t FakeCopyCompositor::CopiedFormat() {
    State* state = state_.get();
    std::uint32_t format = 0;
    state->Post([state, &format] { format = state->copiedFormat; });
    return format;
}

// The pattern a test can compute for itself and compare with what was captured. Output 1,
// generation 2, x 300, y 5 gives red 340 & 255 = 84, green 5 and blue 100 + 7 = 107, so
// 0xFF54056B. Red repeats every 256 columns, and the step of 7 in blue tells the repeats apart;
// the step of 50 does the same for successive generations.
std::uint32_t FakeCopyCompositor::Pixel(int output, int generation, int x, int y) {
    return 0xFF000000u | std::uint32_t((x + 40 * output) & 0xFF) << 16 |
           std::uint32_t(y & 0xFF) << 8 | std::uint32_t((generation * 50 + x / 256 * 7) & 0xFF);
}
