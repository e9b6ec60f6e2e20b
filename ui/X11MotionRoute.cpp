#include "ui/X11MotionRoute.h"
#include "ui/TPaintBox.h"
#include "ui/X11PointerGrab.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cmath>

namespace {
double FromFixed1616(xcb_input_fp1616_t value) { return double(value) / 65536.0; }

Qt::KeyboardModifiers ModifiersOf(const xcb_input_modifier_info_t& mods) {
    Qt::KeyboardModifiers modifiers;
    if (mods.effective & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (mods.effective & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

xcb_connection_t* QtConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The major opcode of the X server's XInput extension, which Qt has asked
// about already; 0 where there is none, or the platform is not X11.
std::uint8_t InputOpcodeOfThisPlatform() {
    if (!QtConnection())
        return 0;
    const xcb_query_extension_reply_t* input =
        xcb_get_extension_data(QtConnection(), &xcb_input_id);
    return input && input->present ? input->major_opcode : 0;
}
} // namespace

X11MotionRoute::X11MotionRoute() : X11MotionRoute(InputOpcodeOfThisPlatform()) {
    if (inputOpcode_ != 0)
        grab_ = std::make_unique<X11PointerGrab>(
            QtConnection(),
            [this](const xcb_input_button_press_event_t& event) { return Route(event, true); });
}

// The filter watches from the start, as it learns each drag's device from
// the press that starts it.
X11MotionRoute::X11MotionRoute(std::uint8_t inputOpcode) : inputOpcode_(inputOpcode) {
    if (inputOpcode_ != 0)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11MotionRoute::~X11MotionRoute() {
    if (inputOpcode_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11MotionRoute::Follow(TPaintBox* box) {
    Stop();
    if (inputOpcode_ == 0 || !box->window()->windowHandle())
        return;
    box_ = box;
    window_ = std::uint32_t(box->window()->winId());
    ratio_ = box->devicePixelRatioF();
    const QScreen* screen = box->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    screenLeft_ = origin.x();
    screenTop_ = origin.y();
    grabbedMoveTaken_ = false;
    if (grab_ && pressDevice_ != 0)
        grab_->Take(window_, pressDevice_, pressSource_);
}

void X11MotionRoute::Stop() { box_.clear(); }

// The press reaches this filter before Qt hands it to the box, so the master
// pointer of the last press is the drag's; Qt makes its mouse events from
// the master pointers' events (a slave's event names itself as its source).
// Once a button changes during the drag, the rest of it goes through Qt, so
// no move overtakes a release that Qt still holds in its queue.
bool X11MotionRoute::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC || event->extension != inputOpcode_)
        return false;
    return Route(*static_cast<const xcb_input_button_press_event_t*>(message), false);
}

// Under the grab every button change is passed on to Qt, after which the
// route leaves the drag to Qt as before.
bool X11MotionRoute::Route(const xcb_input_button_press_event_t& event, bool grabbed) {
    switch (event.event_type) {
    case XCB_INPUT_BUTTON_PRESS:
        if (box_)
            Stop();
        else if (!grabbed)
            NotePress(event);
        return false;
    case XCB_INPUT_BUTTON_RELEASE:
        Stop();
        // A release that still reached Qt came before the grab took hold, so
        // no button of the drag holds the pointer any more.
        if (!grabbed && grab_ && event.deviceid == pressDevice_)
            grab_->Release();
        return false;
    case XCB_INPUT_MOTION:
        return box_ && TakeMotion(event, grabbed);
    default:
        return false;
    }
}

void X11MotionRoute::NotePress(const xcb_input_button_press_event_t& press) {
    if (press.deviceid == press.sourceid)
        return;
    pressDevice_ = press.deviceid;
    pressSource_ = press.sourceid;
}

bool X11MotionRoute::TakeMotion(const xcb_input_motion_event_t& motion, bool grabbed) {
    if (motion.event != window_ || motion.deviceid != pressDevice_ ||
        (motion.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) || !box_->OnMouseMove)
        return false;
    // While the grab holds, a move that still comes through Qt was sent
    // before the grab's first, which is newer: it is dropped.
    if (grabbed)
        grabbedMoveTaken_ = true;
    else if (grabbedMoveTaken_ && grab_->Holds())
        return true;
    const double rootX = FromFixed1616(motion.root_x);
    const double rootY = FromFixed1616(motion.root_y);
    PointerEvent at;
    at.windowX = FromFixed1616(motion.event_x) / ratio_;
    at.windowY = FromFixed1616(motion.event_y) / ratio_;
    at.globalX = screenLeft_ + (rootX - screenLeft_) / ratio_;
    at.globalY = screenTop_ + (rootY - screenTop_) / ratio_;
    at.screenLeft = screenLeft_;
    at.screenTop = screenTop_;
    at.ratio = ratio_;
    at.physicalPixel = ScreenPoint{int(std::floor(rootX)), int(std::floor(rootY))};
    // A handler may end the drag and detach itself.
    const TPaintBox::MoveHandler handler = box_->OnMouseMove;
    handler(box_.data(), ModifiersOf(motion.mods), at);
    return true;
}
