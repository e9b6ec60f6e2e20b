#pragma once
#include "screen/ScreenSource.h"

#include <memory>
#include <string>

// The screen of an X server, read over a connection of its own. It connects
// on first use and again after the connection broke, so a server that comes
// and goes only makes single operations fail.
class X11ScreenSource final : public ScreenSource {
  public:
    // An empty display name means the DISPLAY of the environment.
    explicit X11ScreenSource(std::string displayName = {});
    ~X11ScreenSource() override;
    X11ScreenSource(const X11ScreenSource&) = delete;
    X11ScreenSource& operator=(const X11ScreenSource&) = delete;

    // Whether the X server is Xwayland, whose screen cannot be read.
    bool IsXwayland();

    void BeginDrag(const PointerEvent& press) override;
    void TrackPointer(const PointerEvent& event) override;
    CaptureState State() const override;
    std::string UnavailableReason() const override;
    std::optional<ScreenPoint> PointerPosition(PointerFrom from) override;
    bool CopyRect(int left, int top, Image& image, std::uint32_t fill) override;
    std::optional<TColor> ReadPixel(int x, int y) override;

  private:
    struct Server;

    Server* Connected();
    std::optional<ScreenPoint> QueryPointer();
    std::string ProbeScreen();

    std::string displayName_;
    std::unique_ptr<Server> server_;
    std::optional<ScreenPoint> lastEvent_;
    // Why the last drag found the screen unreadable; empty when it could read.
    std::string unavailableReason_;
};
