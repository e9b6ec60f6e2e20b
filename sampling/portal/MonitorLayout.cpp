/*
 * Converts between desktop units, the pixels of a monitor's frames and positions inside a window.
 * A window position becomes a desktop point through WindowPlacement, MonitorAt finds the monitor
 * holding it, and FramePixelAt gives the pixel to read there.
 */
#include "sampling/portal/MonitorLayout.h"

#include <algorithm>
#include <cmath>

// At a scale of 1.5, a point 1 unit right of the monitor's edge is at 1.5 and picks frame pixel 1.
ScreenPoint FramePixelAt(const MonitorGeometry& monitor, DesktopPoint point) {
    return {int(std::floor((point.x - monitor.x) * monitor.ScaleX())),
            int(std::floor((point.y - monitor.y) * monitor.ScaleY()))};
}

DesktopPoint DesktopPointOf(const MonitorGeometry& monitor, int frameX, int frameY) {
    return {monitor.x + frameX / monitor.ScaleX(), monitor.y + frameY / monitor.ScaleY()};
}

std::optional<std::size_t> MonitorAt(const std::vector<MonitorGeometry>& monitors,
                                     DesktopPoint point) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].Holds(point))
            return i;
    }
    return std::nullopt;
}

double DesktopUnitsPerWindowUnit(const std::vector<MonitorGeometry>& monitors,
                                 double windowRatio) {
    // With no monitors, no frame counts as scaled and windowRatio is returned.
    const bool anyScaledFrame = std::any_of(monitors.begin(), monitors.end(), [](const auto& m) {
        return m.frameWidth != m.width || m.frameHeight != m.height;
    });
    return anyScaledFrame ? 1.0 : windowRatio;
}

WindowPlacement WindowPlacement::FromPointer(DesktopPoint cursor, double windowX, double windowY,
                                             double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
    // A cursor at 500.67 and a window position of 100 at one unit each give 400.67, so the origin
    // becomes 401.
    placement.originX_ = std::round(cursor.x - windowX * unitsPerWindowUnit);
    placement.originY_ = std::round(cursor.y - windowY * unitsPerWindowUnit);
    return placement;
}

DesktopPoint WindowPlacement::DesktopPointOf(double windowX, double windowY) const {
    return {originX_ + windowX * units_, originY_ + windowY * units_};
}
