/*
 * Gives a monitor one frame-to-desktop ratio per axis and divides by them to turn frame pixels
 * back into desktop units.
 */
#include "screen/portal/CastMonitor.h"

#include <algorithm>

OutputLayout LayoutOfMonitor(DesktopRect logical, int frameWidth, int frameHeight) {
    const OutputScale scale =
        logical.width > 0 ? OutputScale{frameWidth, logical.width} : OutputScale{};
    const OutputScale heightScale =
        logical.height > 0 ? OutputScale{frameHeight, logical.height} : OutputScale{};
    return {logical, frameWidth, frameHeight, scale, heightScale};
}

// At left 1500 and scale 1.5, frame column 300 is desktop 1500 + 300 / 1.5 = 1700.
LogicalPoint DesktopPointOf(const OutputLayout& monitor, int frameX, int frameY) {
    return {monitor.logical.left + frameX / monitor.scale.Value(),
            monitor.logical.top + frameY / monitor.ScaleY()};
}

double DesktopUnitsPerWindowUnit(const std::vector<OutputLayout>& monitors, double windowRatio) {
    // One frame that differs from its rectangle decides for all monitors.
    const bool anyScaledFrame = std::any_of(monitors.begin(), monitors.end(), [](const auto& m) {
        return m.pixelWidth != m.logical.width || m.pixelHeight != m.logical.height;
    });
    return anyScaledFrame ? 1.0 : windowRatio;
}
