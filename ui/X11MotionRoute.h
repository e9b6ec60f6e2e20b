#pragma once
#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>
#include <memory>

class TPaintBox;
class X11PointerGrab;
struct xcb_input_button_press_event_t;
using xcb_input_motion_event_t = xcb_input_button_press_event_t;

// During a drag on X11, takes the pressed box's pointer motion from the X
// server's events ahead of Qt's own delivery and hands it straight to the
// box's move handler. Qt's queueing and widget delivery cost more per move
// than the sample itself, and Qt rounds the position to whole logical
// pixels where the event holds the root position to 1/65536 of a physical
// pixel. Any event the route does not take, and every event on other
// platforms or servers without XInput 2, Qt delivers as usual. On the X11
// platform the drag also takes the pointer over from Qt (X11PointerGrab), so
// that its moves skip Qt's event reader thread too.
class X11MotionRoute final : public QAbstractNativeEventFilter {
  public:
    // On the X11 platform, routes the events of Qt's own connection.
    X11MotionRoute();
    // Takes the events of the XInput extension whose major opcode is
    // `inputOpcode` from Qt only, without a grab of its own; 0 routes nothing.
    explicit X11MotionRoute(std::uint8_t inputOpcode);
    ~X11MotionRoute() override;
    X11MotionRoute(const X11MotionRoute&) = delete;
    X11MotionRoute& operator=(const X11MotionRoute&) = delete;

    // Routes the motion of the device that pressed `box` until `Stop`.
    void Follow(TPaintBox* box);
    void Stop();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    // Whether the route took the event, which came through Qt or the grab.
    bool Route(const xcb_input_button_press_event_t& event, bool grabbed);
    void NotePress(const xcb_input_button_press_event_t& press);
    bool TakeMotion(const xcb_input_motion_event_t& motion, bool grabbed);

    // Zero where the X server has no XInput, or the platform is not X11.
    std::uint8_t inputOpcode_ = 0;
    std::uint16_t pressDevice_ = 0;
    std::uint16_t pressSource_ = 0;
    QPointer<TPaintBox> box_;
    std::uint32_t window_ = 0;
    double ratio_ = 1;
    double screenLeft_ = 0;
    double screenTop_ = 0;
    // Only on the X11 platform.
    std::unique_ptr<X11PointerGrab> grab_;
    bool grabbedMoveTaken_ = false;
};
