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
double DesktopUnitsPerWindowUnit(const std::vector<MonitorGeometry>& monitors, double windowRatio);

// Where the window's client area lies on the desktop during one drag: the
// cast's pointer position minus the window's own event position at the same
// moment, in desktop units.
class WindowPlacement {
  public:
    // Windows lie at whole desktop units, so the origin is rounded: that
    // absorbs the rounding of the reported pointer position to whole frame
    // pixels.
    static WindowPlacement FromPointer(DesktopPoint cursor, double windowX, double windowY,
                                       double unitsPerWindowUnit);
    static WindowPlacement AtOrigin(DesktopPoint origin, double unitsPerWindowUnit);

    DesktopPoint DesktopPointOf(double windowX, double windowY) const;
    DesktopPoint Origin() const { return {originX_, originY_}; }

  private:
    double originX_ = 0;
    double originY_ = 0;
    double units_ = 1;
};

// Finds the window's place from the drag's recent pointer events and the
// cast's recent pointer reports. Which event a report belongs to is not
// known: the cast's thread may see a move before the window does, and a
// cast reports the pointer at its own rate. But the window does not move
// during a drag, so every report lies at the one true origin plus the
// position of some event: each pairing of a report with an event proposes
// an origin, and the origin that explains the most reports wins. A pointer
// moving in exactly equal steps explains as well one step off; such a tie
// keeps the place found so far, or else the one of the first report with
// the window's newest event when it came: the press, when the pointer was
// held still while the cast started.
class WindowLocator {
  public:
    void AddEvent(double windowX, double windowY);
    void AddReport(DesktopPoint cursor);
    std::optional<WindowPlacement> Locate(double unitsPerWindowUnit,
                                          const std::optional<WindowPlacement>& current) const;

  private:
    static constexpr std::size_t kHistory = 16;
    std::optional<DesktopPoint> firstReport_;
    std::optional<DesktopPoint> eventAtFirstReport_;
    std::vector<DesktopPoint> events_;
    std::vector<DesktopPoint> reports_;
};
