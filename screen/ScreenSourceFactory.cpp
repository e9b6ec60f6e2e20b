#include "screen/ScreenSource.h"
#include "screen/X11ScreenSource.h"
#include "screen/portal/PortalSource.h"
#include "screen/wayland/WlrScreenSource.h"

namespace {

// Stands in where no source can read the screen: every drag finds it
// unavailable, and every operation fails.
class UnavailableScreenSource final : public ScreenSource {
  public:
    explicit UnavailableScreenSource(std::string reason) : reason_(std::move(reason)) {}
    CaptureState State() const override { return CaptureState::Unavailable; }
    std::string UnavailableReason() const override { return reason_; }
    std::optional<ScreenPoint> PointerPosition(PointerFrom) override { return std::nullopt; }
    bool CopyRect(int, int, Image&, std::uint32_t) override { return false; }
    std::optional<TColor> ReadPixel(int, int) override { return std::nullopt; }

  private:
    std::string reason_;
};

// The sources of a Wayland session in the order they are tried: the
// compositor's own screen copy protocols first (wlroots desktops), then the
// desktop portal's screen cast (GNOME, KDE Plasma); `whyNot` says why the
// compositor cannot serve when neither can.
std::unique_ptr<ScreenSource> WaylandSource(TokenStore& permission, std::string& whyNot) {
    if (auto wlroots = CreateWlrScreenSource(whyNot))
        return wlroots;
    return CreatePortalScreenSource(std::move(permission));
}

} // namespace

// An X server that is Xwayland shows programs nothing of the screen, so its
// session is read through Wayland where the compositor can be reached; the
// X11 source says why not otherwise.
std::unique_ptr<ScreenSource> CreatePlatformScreenSource(std::string_view platformName,
                                                         TokenStore permission) {
    std::string whyNot;
    if (platformName == "xcb") {
        auto x11 = std::make_unique<X11ScreenSource>();
        if (!x11->IsXwayland())
            return x11;
        if (auto wayland = WaylandSource(permission, whyNot))
            return wayland;
        return x11;
    }
    if (platformName.rfind("wayland", 0) == 0) {
        if (auto wayland = WaylandSource(permission, whyNot))
            return wayland;
        return std::make_unique<UnavailableScreenSource>(whyNot);
    }
    return std::make_unique<UnavailableScreenSource>(
        "This desktop offers no way for programs to read the screen.");
}
