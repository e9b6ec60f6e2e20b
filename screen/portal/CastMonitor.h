#pragma once
#include "screen/OutputMapping.h"

#include <vector>

// How a screen cast's frames map to the desktop. A screen cast describes each monitor by its place
// and size in the desktop's logical units, while its frames hold physical pixels: a monitor is an
// output like any other, and a desktop point's frame pixel is its `OutputPixelAt`.

// A cast monitor at the ratios of its frames' width and height to its
// rectangle's. The desktop made the one from the other by its scale, which
// need not be a small fraction (2256 pixels at 1.504 are 1500 units), and
// may have rounded each side on its own, so the ratios are taken as they are
// rather than searched for as in `ScaleOfOutput`. Scale 1 along a side of
// no length.
OutputLayout LayoutOfMonitor(DesktopRect logical, int frameWidth, int frameHeight);

// The desktop point of a position in a monitor's frame, such as the pointer
// position that the cast reports.
LogicalPoint DesktopPointOf(const OutputLayout& monitor, int frameX, int frameY);

// Desktop units per unit of a window's pointer positions. Where the desktop
// lays monitors out in logical units, a monitor's frames are larger than its
// rectangle when it is scaled, and window positions are desktop units. A
// desktop laid out in physical pixels gives every frame its rectangle's size
// and scales each window by its buffer scale `windowRatio` instead.
double DesktopUnitsPerWindowUnit(const std::vector<OutputLayout>& monitors, double windowRatio);
