#pragma once
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct xcb_input_button_press_event_t;

// Holds the pointer during a drag on a connection of its own, which the GUI
// thread reads itself: the drag's moves come straight from the X server's
// socket, with no wake-up of Qt's event reader thread in between. Qt sees
// no pointer event while the grab holds, so every event that the taker does
// not take is passed on to Qt's window as the core event the server would
// have sent it, and Qt keeps knowing which buttons are down. The grab shows
// the window's own cursor, as the implicit grab it replaces does; it ends
// with the last button's release, or as soon as a popup of Qt's opens and
// takes the pointer itself.
class X11PointerGrab final : public QObject {
  public:
    // Offered every event of the grab first; true when it took the event.
    using EventTaker = std::function<bool(const xcb_input_button_press_event_t& event)>;

    // `qtConnection` holds the implicit grab of each press in Qt's windows.
    X11PointerGrab(xcb_connection_t* qtConnection, EventTaker taker);
    ~X11PointerGrab() override;
    X11PointerGrab(const X11PointerGrab&) = delete;
    X11PointerGrab& operator=(const X11PointerGrab&) = delete;

    // Takes the pointer `device` over from the implicit grab of the press in
    // `window`, which came from `slave`. False when the server did not grant it.
    bool Take(std::uint32_t window, std::uint16_t device, std::uint16_t slave);
    bool Holds() const { return holding_; }
    void Release();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Connected();
    void StopHolding();
    void Disconnect();
    void ReadEvents();
    void TakeLater();
    void Dispatch(const xcb_input_button_press_event_t& event);
    // `buttonsBefore`: bit n for each button n held before the event.
    void PassToQt(const xcb_input_button_press_event_t& event, std::uint32_t buttonsBefore);

    xcb_connection_t* qtConnection_;
    EventTaker taker_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::uint8_t inputOpcode_ = 0;
    std::uint16_t device_ = 0;
    bool holding_ = false;
};
