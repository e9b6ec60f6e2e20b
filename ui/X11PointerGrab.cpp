#include "ui/X11PointerGrab.h"
#include "screen/XcbOwned.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {
constexpr int kCoreButtons = 5;
// Drags start with the left button, button 1 of the X server.
constexpr std::uint32_t kDragButton = 1;

void Sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The buttons held before the event, bit n for button n, as the event says.
std::uint32_t ButtonsBefore(const xcb_input_button_press_event_t& event) {
    // The mask follows the event's fixed part, as xcb hands it over.
    const auto* mask = reinterpret_cast<const std::uint32_t*>(&event + 1);
    return event.buttons_len > 0 ? mask[0] : 0;
}

bool ReleasesTheLastButton(const xcb_input_button_press_event_t& event) {
    const std::uint32_t own = event.detail < 32 ? 1u << event.detail : 0;
    return event.event_type == XCB_INPUT_BUTTON_RELEASE && (ButtonsBefore(event) & ~own) == 0;
}

// The core protocol's state: modifiers in the low byte, then buttons 1 to 5.
std::uint16_t CoreState(const xcb_input_modifier_info_t& mods, std::uint32_t buttons) {
    std::uint32_t state = mods.effective & 0xFF;
    for (int button = 1; button <= kCoreButtons; ++button) {
        if (buttons & (1u << button))
            state |= XCB_BUTTON_MASK_1 << (button - 1);
    }
    return std::uint16_t(state);
}

std::uint8_t CoreType(std::uint16_t inputType) {
    switch (inputType) {
    case XCB_INPUT_BUTTON_PRESS:
        return XCB_BUTTON_PRESS;
    case XCB_INPUT_BUTTON_RELEASE:
        return XCB_BUTTON_RELEASE;
    default:
        return XCB_MOTION_NOTIFY;
    }
}

// Ends the grabs that a press gave the client of `connection`, and waits
// until the server has ended them.
void EndImplicitGrabs(xcb_connection_t* connection, std::uint16_t device, std::uint16_t slave) {
    xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, device);
    xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, slave);
    Sync(connection);
}

// The grab of the drag's own moves and buttons, reported to `window`, which
// shows its own cursor.
bool GrabDevice(xcb_connection_t* connection, std::uint32_t window, std::uint16_t device) {
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_MOTION |
                               XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS |
                               XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE;
    const XcbOwned<xcb_input_xi_grab_device_reply_t> reply{xcb_input_xi_grab_device_reply(
        connection,
        xcb_input_xi_grab_device(connection, window, XCB_CURRENT_TIME, XCB_CURSOR_NONE, device,
                                 XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                 XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &mask),
        nullptr)};
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

// The major opcode of XInput on `connection`, once it has said that it
// speaks version 2, without which the server refuses its XInput 2 requests;
// 0 where the server has no XInput 2.
std::uint8_t Input2Opcode(xcb_connection_t* connection) {
    if (xcb_connection_has_error(connection))
        return 0;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present)
        return 0;
    const XcbOwned<xcb_input_xi_query_version_reply_t> version{xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)};
    return version && version->major_version >= 2 ? input->major_opcode : 0;
}

// A release of the drag's button where the pointer is now, unless a button
// is still held: a release that came while neither Qt nor the grab held the
// pointer reached no one.
std::optional<xcb_input_button_release_event_t>
ReleaseSinceTheGrab(xcb_connection_t* connection, std::uint32_t window, std::uint16_t device) {
    const XcbOwned<xcb_input_xi_query_pointer_reply_t> pointer{xcb_input_xi_query_pointer_reply(
        connection, xcb_input_xi_query_pointer(connection, window, device), nullptr)};
    const bool held =
        pointer && pointer->buttons_len > 0 && xcb_input_xi_query_pointer_buttons(pointer.get())[0];
    if (!pointer || held)
        return std::nullopt;
    xcb_input_button_release_event_t release{};
    release.event_type = XCB_INPUT_BUTTON_RELEASE;
    release.detail = kDragButton;
    release.root = pointer->root;
    release.event = window;
    release.child = pointer->child;
    release.root_x = pointer->root_x;
    release.root_y = pointer->root_y;
    release.event_x = pointer->win_x;
    release.event_y = pointer->win_y;
    release.mods = pointer->mods;
    return release;
}

// Positions in 16.16 fixed point, floored to whole pixels.
std::int16_t Whole(xcb_input_fp1616_t value) { return std::int16_t(value >> 16); }
} // namespace

X11PointerGrab::X11PointerGrab(xcb_connection_t* qtConnection, EventTaker taker)
    : qtConnection_(qtConnection), taker_(std::move(taker)) {}

X11PointerGrab::~X11PointerGrab() {
    Release();
    Disconnect();
}

// The server grants no grab while another client holds one, so Qt's
// implicit grab is given up first, and is known to be gone before the grab
// is asked for. Qt also follows the slave device behind the pointer (for
// its scrolling), whose press gave Qt an implicit grab of that device too:
// given up as well, the slave's moves reach Qt only over its window. Should
// the server refuse the grab after all, the drag goes on without one, its
// moves reaching Qt while the pointer stays over the window. A release
// before the grab took hold may have reached no one, so Qt is sent one,
// which is harmless after a release that did reach it.
bool X11PointerGrab::Take(std::uint32_t window, std::uint16_t device, std::uint16_t slave) {
    if (holding_)
        return true;
    if (!Connected())
        return false;
    EndImplicitGrabs(qtConnection_, device, slave);
    if (!GrabDevice(connection_, window, device))
        return false;
    holding_ = true;
    device_ = device;
    QCoreApplication::instance()->installEventFilter(this);
    TakeLater();
    if (const auto release = ReleaseSinceTheGrab(connection_, window, device)) {
        PassToQt(*release, 1u << kDragButton);
        Release();
    }
    return holding_;
}

// A popup of Qt's asks for a grab of its own next, which the server grants
// only once this one is gone.
void X11PointerGrab::Release() {
    if (!holding_)
        return;
    StopHolding();
    xcb_input_xi_ungrab_device(connection_, XCB_CURRENT_TIME, device_);
    Sync(connection_);
    TakeLater();
}

// A popup's show event comes before it grabs the pointer.
bool X11PointerGrab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
        Release();
    return false;
}

// Connects at the first drag, and again after the connection broke.
bool X11PointerGrab::Connected() {
    if (connection_ && xcb_connection_has_error(connection_))
        Disconnect();
    if (connection_)
        return true;
    connection_ = xcb_connect(nullptr, nullptr);
    inputOpcode_ = Input2Opcode(connection_);
    if (inputOpcode_ == 0) {
        Disconnect();
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11PointerGrab::ReadEvents);
    return true;
}

void X11PointerGrab::StopHolding() {
    holding_ = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void X11PointerGrab::Disconnect() {
    StopHolding();
    notifier_.reset();
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

// Events that xcb read while it waited for a reply lie in its queue, where
// the socket's notifier does not see them.
void X11PointerGrab::TakeLater() {
    QMetaObject::invokeMethod(this, &X11PointerGrab::ReadEvents, Qt::QueuedConnection);
}

// A handler may run a modal loop that reads on from here, or end the grab.
void X11PointerGrab::ReadEvents() {
    while (connection_) {
        const XcbOwned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)};
        if (!event)
            break;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if ((event->response_type & 0x7F) == XCB_GE_GENERIC && generic->extension == inputOpcode_)
            Dispatch(*reinterpret_cast<const xcb_input_button_press_event_t*>(event.get()));
    }
    if (connection_ && xcb_connection_has_error(connection_))
        Disconnect();
}

void X11PointerGrab::Dispatch(const xcb_input_button_press_event_t& event) {
    if (event.event_type != XCB_INPUT_MOTION && event.event_type != XCB_INPUT_BUTTON_PRESS &&
        event.event_type != XCB_INPUT_BUTTON_RELEASE)
        return;
    const bool lastRelease = ReleasesTheLastButton(event);
    if (!taker_(event))
        PassToQt(event, ButtonsBefore(event));
    if (lastRelease)
        Release();
}

// The grab reports every event to the window it was taken for, relative to
// it, as the implicit grab did.
void X11PointerGrab::PassToQt(const xcb_input_button_press_event_t& event,
                              std::uint32_t buttonsBefore) {
    xcb_button_press_event_t core{};
    core.response_type = CoreType(event.event_type);
    core.detail = event.event_type == XCB_INPUT_MOTION ? std::uint8_t(XCB_MOTION_NORMAL)
                                                       : std::uint8_t(event.detail);
    core.time = event.time;
    core.root = event.root;
    core.event = event.event;
    core.child = event.child;
    core.root_x = Whole(event.root_x);
    core.root_y = Whole(event.root_y);
    core.event_x = Whole(event.event_x);
    core.event_y = Whole(event.event_y);
    core.state = CoreState(event.mods, buttonsBefore);
    core.same_screen = 1;
    xcb_send_event(connection_, 0, event.event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&core));
    xcb_flush(connection_);
}
