#pragma once
#include "model/Colour.h"
#include "model/Image.h"

#include <memory>
#include <optional>
#include <string_view>

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
};

// The platform seam of the sampling drag: the three screen operations it
// relies on, all in physical screen pixels. Every operation can fail.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    virtual std::optional<ScreenPoint> PointerPosition() = 0;

    // Fills `image` with `fill`, then copies the screen rectangle whose
    // top-left corner is (left, top) and whose size is the image's onto it;
    // parts beyond the screen keep the fill. Returns false, with the image
    // untouched, when the screen cannot be read at all.
    virtual bool CopyRect(int left, int top, Image& image, std::uint32_t fill) = 0;

    virtual std::optional<TColor> ReadPixel(int x, int y) = 0;
};

// The one place that picks the implementation: the X server's screen under
// the "xcb" platform, otherwise a source whose every operation fails.
std::unique_ptr<ScreenSource> CreatePlatformScreenSource(std::string_view platformName);
