// Copy and Copy All of the real program on a private X server: a colour
// picked from the desktop goes onto the clipboard, read back with xclip, and
// stays pasteable through a clipboard manager after the program has ended.
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
// The desktop's colour, and the three slots once slot 2 has picked it.
constexpr const char* kDesktop = "#1A2B3C";
// kDesktop in decimal: 0x1A is 26, 0x2B is 43 and 0x3C is 60. A change to kDesktop has to be
// carried into this text and the two below.
constexpr const char* kPicked = "26, 43, 60";
constexpr const char* kPickedHex = "0x1A, 0x2B, 0x3C";
// The last line ends in CR LF as well, and the comparison is exact.
constexpr const char* kAllPicked = "26, 43, 60\r\n255, 255, 0\r\n255, 255, 255\r\n";
// A desktop point that the window does not cover.
constexpr int kDesktopX = 700;
constexpr int kDesktopY = 500;

// The centre of the red slot 2 in root coordinates, found from its pixels.
std::optional<std::pair<int, int>> RedSlotCentre(VeltroProcess& veltro) {
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    if (!window)
        return std::nullopt;
    const Image shown = veltro.GrabWindow();
    // Starts as an empty box, with left and top past the image and right and bottom before it, so
    // the first red pixel sets all four edges. right is still -1 when there was none.
    int left = shown.Width(), top = shown.Height(), right = -1, bottom = -1;
    for (int y = 0; y < shown.Height(); ++y) {
        for (int x = 0; x < shown.Width(); ++x) {
            if (shown.Pixel(x, y) != kRed)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    // Window position plus the middle of the box: with the window at x 100 and red from 40 to 59,
    // the result is 100 + 49 = 149.
    return std::make_pair(window->x + (left + right) / 2, window->y + (top + bottom) / 2);
}

// Waits for the server's reply. The 0 has the atom created when no client has used the name yet,
// so the order in which programs start does not matter. A failed request gives XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A minimal clipboard manager after the freedesktop.org convention: it owns
// CLIPBOARD_MANAGER; asked for SAVE_TARGETS it fetches the clipboard's text,
// takes over the clipboard and serves that text from then on.
class ClipboardManager {
  public:
    // xcb_connect returns an object even when it fails, so the error is left for Start to find and
    // the destructor can disconnect in either case.
    explicit ClipboardManager(const XvfbServer& server)
        : connection_(xcb_connect(server.DisplayName().c_str(), nullptr)) {}
    ~ClipboardManager() {
        // The thread has to end before the connection does, since Serve uses it up to its last
        // round. After a failed Start there is no thread to join.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        xcb_disconnect(connection_);
    }
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    bool Start() {
        if (xcb_connection_has_error(connection_))
            return false;
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // Never mapped: the window only owns the selections and receives the fetched text as a
        // property.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        manager_ = InternAtom(connection_, "CLIPBOARD_MANAGER");
        clipboard_ = InternAtom(connection_, "CLIPBOARD");
        saveTargets_ = InternAtom(connection_, "SAVE_TARGETS");
        targets_ = InternAtom(connection_, "TARGETS");
        utf8_ = InternAtom(connection_, "UTF8_STRING");
        fetched_ = InternAtom(connection_, "FETCHED_CLIPBOARD");
        xcb_set_selection_owner(connection_, window_, manager_, XCB_CURRENT_TIME);
        // Setting an owner reports nothing by itself. Asking back sends the buffered requests and
        // shows whether the claim held, so a program started after Start finds the manager in
        // place.
        if (Owner(manager_) != window_)
            return false;
        // Started last, so that the window and the atoms are set before the thread reads them and
        // need no lock.
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    // The text handed over by the last clipboard owner, once it was.
    std::optional<std::string> Saved() {
        // The serving thread may be storing the text at this moment, so the copy is made under the
        // lock.
        std::lock_guard<std::mutex> lock(mutex_);
        return saved_;
    }

  private:
    xcb_window_t Owner(xcb_atom_t selection) {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        std::free(reply);
        return owner;
    }

    void Serve() {
        const int fd = xcb_get_file_descriptor(connection_);
        while (!stop_ && !xcb_connection_has_error(connection_)) {
            pollfd readable{fd, POLLIN, 0};
            // The 50 ms limit lets the loop notice stop_ when no event arrives.
            poll(&readable, 1, 50);
            // Runs after a timeout too and empties the queue: xcb may already have taken several
            // events off the socket, and poll would not report those.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                Handle(event);
                std::free(event);
            }
        }
    }

    void Handle(xcb_generic_event_t* event) {
        // The top bit marks an event sent by another client, as the answer to a selection request
        // is. Without the mask such an answer would match no case.
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST:
            Request(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_NOTIFY:
            Fetched(*reinterpret_cast<xcb_selection_notify_event_t*>(event));
            break;
        default:
            break;
        }
    }

    void Request(const xcb_selection_request_event_t& request) {
        if (request.selection == manager_ && request.target == saveTargets_) {
            // No answer goes out yet, because the text has to be fetched from the clipboard's
            // owner first; Fetched sends the answer later. The request is copied since Serve frees
            // the event after Handle.
            pending_ = request;
            xcb_convert_selection(connection_, window_, clipboard_, utf8_, fetched_, request.time);
            xcb_flush(connection_);
            return;
        }
        // Stays XCB_NONE, which tells the requestor that it was refused, for any other selection
        // or target and as long as no text is saved.
        xcb_atom_t property = XCB_NONE;
        std::lock_guard<std::mutex> lock(mutex_);
        if (request.selection == clipboard_ && saved_ && request.target == utf8_) {
            // The 8 is the unit size in bits, so the length counts bytes; the list of atoms below
            // is sent as two units of 32.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, utf8_, 8, std::uint32_t(saved_->size()),
                                saved_->data());
            property = request.property;
        } else if (request.selection == clipboard_ && saved_ && request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, utf8_};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, XCB_ATOM_ATOM, 32, 2, offered);
            property = request.property;
        }
        Notify(request, property);
    }

    // Second half of a SAVE_TARGETS request: stores the text that Request asked for, takes over
    // the clipboard and only then answers the program that is waiting.
    void Fetched(const xcb_selection_notify_event_t& notify) {
        if (notify.requestor != window_ || !pending_)
            return;
        // XCB_NONE means that the clipboard's owner could not deliver UTF-8 text; the waiting
        // request is then refused as well.
        if (notify.property != XCB_NONE) {
            // The 1 deletes the property once it has been read to its end. The length counts
            // four-byte units, so 1 << 16 reads at most 262,144 bytes.
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 1, window_, fetched_,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                       nullptr);
            if (reply) {
                std::lock_guard<std::mutex> lock(mutex_);
                saved_.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                               std::size_t(xcb_get_property_value_length(reply)));
            }
            std::free(reply);
            // Comes before the answer, because the old owner may end as soon as it hears that its
            // text is saved, and from then on pastes must reach this window.
            xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        }
        Notify(*pending_, notify.property == XCB_NONE ? xcb_atom_t(XCB_NONE) : pending_->property);
        pending_.reset();
    }

    // Time, selection and target repeat those of the request, which lets the requestor match the
    // answer to its question.
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // With an empty event mask the server delivers the event to the client that created the
        // requestor's window.
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t manager_ = 0, clipboard_ = 0, saveTargets_ = 0, targets_ = 0, utf8_ = 0,
               fetched_ = 0;
    // The SAVE_TARGETS request still to be answered. Only the serving thread touches it, so it
    // needs no lock.
    std::optional<xcb_selection_request_event_t> pending_;
    // Guards saved_, which the serving thread writes and the test reads through Saved.
    std::mutex mutex_;
    std::optional<std::string> saved_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// SetUp starts a server for each test but not the program: the tests do that through StartAndPick,
// so one of them can set up a clipboard manager first.
class ClipboardEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << server.Error();
        // Gives the desktop a known colour, from which the expected clipboard texts follow.
        ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", kDesktop}).status, 0);
    }

    // Starts the program and picks the desktop's colour into slot 2 by
    // dragging from its swatch onto the desktop.
    void StartAndPick() {
        ASSERT_TRUE(veltro.Start()) << veltro.Error();
        std::optional<std::pair<int, int>> slot;
        // The window takes time to appear and paint, so the search is repeated until the red
        // shows.
        ASSERT_TRUE(WaitUntil([&] { return (slot = RedSlotCentre(veltro)).has_value(); }))
            << "slot 2 never showed red";
        ASSERT_TRUE(veltro.Focus());
        // A single xdotool run makes the whole drag: press on the slot, move with the button held,
        // release over the desktop. --sync waits for the pointer to arrive before the next step.
        ASSERT_EQ(veltro
                      .Run({"xdotool", "mousemove", "--sync", std::to_string(slot->first),
                            std::to_string(slot->second), "mousedown", "1", "mousemove", "--sync",
                            std::to_string(kDesktopX), std::to_string(kDesktopY), "mouseup", "1"})
                      .status,
                  0);
    }

    void Keys(const std::string& keys) {
        ASSERT_EQ(veltro.Run({"xdotool", "key", "--delay", "0", keys}).status, 0);
    }

    std::string Clipboard() {
        return veltro.Run({"xclip", "-o", "-selection", "clipboard"}).output;
    }

    // The clipboard's text once it equals `expected`, else what it held last.
    std::string ClipboardBecomes(const std::string& expected) {
        std::string text;
        // The program handles a key in its own time, so one read could still see the earlier text.
        // The result of the wait is dropped because callers compare the text itself, and a failure
        // then shows what was there.
        WaitUntil([&] { return (text = Clipboard()) == expected; });
        return text;
    }

    // Declared before veltro, which is built from it, and therefore destroyed after it.
    XvfbServer server;
    VeltroProcess veltro{server};
};

TEST_F(ClipboardEndToEndTest, CopyAndCopyAllPutThePickedColourOnTheClipboard) {
    StartAndPick();

    Keys("alt+c");
    EXPECT_EQ(ClipboardBecomes(kPicked), kPicked);

    // Each copy in this test expects a text different from the one before, so a key without effect
    // cannot pass on old content.
    Keys("alt+a");
    EXPECT_EQ(ClipboardBecomes(kAllPicked), kAllPicked);

    // The focus starts on the Sync box and the copy keys leave it there; the
    // notation list is next in tab order.
    Keys("Tab");
    // Selects the notation that kPickedHex is written in.
    Keys("Down");
    Keys("alt+c");
    EXPECT_EQ(ClipboardBecomes(kPickedHex), kPickedHex);
    EXPECT_TRUE(veltro.Running());
}

TEST_F(ClipboardEndToEndTest, ACopiedColourOutlivesTheProgramThroughAClipboardManager) {
    // A local of the test, so it disconnects while the fixture's server still exists.
    ClipboardManager manager(server);
    ASSERT_TRUE(manager.Start());
    StartAndPick();
    Keys("alt+c");
    // The copy has to be in place before the window is closed, or there would be nothing to hand
    // over.
    ASSERT_EQ(ClipboardBecomes(kPicked), kPicked);

    ASSERT_TRUE(veltro.SendDeleteWindow());
    // After this exit the program can no longer own the clipboard, so the text read below has to
    // come from the manager.
    ASSERT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();

    EXPECT_EQ(manager.Saved(), std::optional<std::string>(kPicked));
    EXPECT_EQ(Clipboard(), kPicked);
}

} // namespace
