#include "sampling/ScreenSource.h"
#include "sampling/X11ScreenSource.h"

namespace {

// Stands in on platforms whose screen cannot be read: the drag then samples
// nothing, as it does whenever a platform operation fails.
class UnavailableScreenSource final : public ScreenSource {
  public:
    std::optional<ScreenPoint> PointerPosition() override { return std::nullopt; }
    bool CopyRect(int, int, Image&, std::uint32_t) override { return false; }
    std::optional<TColor> ReadPixel(int, int) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<ScreenSource> CreatePlatformScreenSource(std::string_view platformName) {
    if (platformName == "xcb")
        return std::make_unique<X11ScreenSource>();
    return std::make_unique<UnavailableScreenSource>();
}
