#include "sampling/ScreenSource.h"
#include "sampling/X11ScreenSource.h"
#include "sampling/portal/PortalSource.h"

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

} // namespace

std::unique_ptr<ScreenSource> CreatePlatformScreenSource(std::string_view platformName) {
    if (platformName == "xcb")
        return std::make_unique<X11ScreenSource>();
    // Native Wayland: GNOME and KDE Plasma, through the desktop portal.
    if (platformName.rfind("wayland", 0) == 0) {
        if (auto portal = CreatePortalScreenSource())
            return portal;
    }
    return std::make_unique<UnavailableScreenSource>(
        "This desktop offers no way for programs to read the screen.");
}
