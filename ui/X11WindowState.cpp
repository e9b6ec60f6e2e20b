/*
 * Sends the window manager a client message that adds or removes the "above" state of one window,
 * over Qt's own X connection. The atoms and the root window are fetched first, each with a
 * blocking round trip, and a failure in any of them ends the request with false. The caller can
 * then fall back to Qt's window flags.
 */
#include "ui/X11WindowState.h"
#include "screen/XcbOwned.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

namespace {
template <typename T> using Owned = XcbOwned<T>;

constexpr std::uint32_t StateRemove = 0;
constexpr std::uint32_t StateAdd = 1;
// Marks the request as coming from an ordinary application.
constexpr std::uint32_t SourceApplication = 1;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a name it does not know yet, so no atom means the request
    // itself failed.
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Asked of the server for this very window, so the root is right on a display with several screens
// too.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    const Owned<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}
} // namespace

bool RequestStaysAbove(const QWindow& window, bool above) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t stateAbove = Atom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_window_t root = RootOf(connection, id);
    if (state == XCB_ATOM_NONE || stateAbove == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return false;

    // Zeroed first, as the slots left unset must be 0: slot 2 could name a second state to change,
    // and here there is none.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = above ? StateAdd : StateRemove;
    message.data.data32[1] = stateAbove;
    message.data.data32[3] = SourceApplication;
    // A window manager listens for state requests on the root window.
    const auto cookie = xcb_send_event_checked(connection, 0, root,
                                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                               reinterpret_cast<const char*>(&message));
    const Owned<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    // The check waits for the server's answer. True means the message was accepted for sending,
    // not that the window manager has acted on it.
    return !error;
}
