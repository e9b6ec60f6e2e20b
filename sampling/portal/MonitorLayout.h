#pragma once
#include "sampling/ScreenSource.h"

#include <cstddef>
#include <optional>
#include <vector>

// Where captured monitors lie and how their frames map to the desktop. A
// screen cast describes each monitor by its place and size in the desktop's
// logical units, while its frames hold physical pixels: the ratio of the two
// is the monitor's own scale.

struct DesktopPoint {
    double x = 0;
    double y = 0;
};

struct MonitorGeometry {
    // The monitor's rectangle in logical desktop units.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The size of its frames in physical pixels.
    int frameWidth = 0;
    int frameHeight = 0;

    double ScaleX() const { return width > 0 ? double(frameWidth) / width : 1.0; }
    double ScaleY() const { return height > 0 ? double(frameHeight) / height : 1.0; }
    bool Holds(DesktopPoint point) const {
        return point.x >= x && point.x < double(x) + width && point.y >= y &&
               point.y < double(y) + height;
    }
};

// The frame pixel that a desktop point lies in: floored, never rounded, so
// that a pointer anywhere inside a physical pixel picks that pixel.
ScreenPoint FramePixelAt(const MonitorGeometry& monitor, DesktopPoint point);

// The desktop point of a position in a monitor's frame, such as the pointer
// position that the cast reports.
DesktopPoint DesktopPointOf(const MonitorGeometry& monitor, int frameX, int frameY);

// The monitor whose rectangle holds the point; none over a gap between
// monitors or over a monitor that is not captured.
std::optional<std::size_t> MonitorAt(const std::vector<MonitorGeometry>& monitors,
                                     DesktopPoint point);

// Desktop units per unit of a window's pointer positions. Where the desktop
// lays monitors out in logical units, a monitor's frames are larger than its
// rectangle when it is scaled, and window positions are desktop units. A
// desktop laid out in physical pixels gives every frame its rectangle's size
// and scales each window by its buffer scale `windowRatio` instead.
double DesktopUnitsPerWindowUnit(const std::vector<MonitorGeometry>& monitors,
                                 double windowRatio);

// Where the window's client area lies on the desktop during one drag, found
// by matching the cast's pointer position with the position of the window's
// own pointer event at the same moment.
class WindowPlacement {
  public:
    // Windows lie at whole desktop units, so the origin is rounded: that
    // absorbs the rounding of the reported pointer position to whole frame
    // pixels.
    static WindowPlacement FromPointer(DesktopPoint cursor, double windowX, double windowY,
                                       double unitsPerWindowUnit);

    DesktopPoint DesktopPointOf(double windowX, double windowY) const;
    DesktopPoint Origin() const { return {originX_, originY_}; }

  private:
    double originX_ = 0;
    double originY_ = 0;
    double units_ = 1;
};
