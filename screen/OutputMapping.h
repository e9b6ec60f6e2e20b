#pragma once
// How a desktop of outputs with their own scales maps logical positions to
// physical pixels. Plain C++: the screen sources that read outputs' frames
// (a compositor's capture protocols, the portal's screen cast) and their
// tests share it.
#include <optional>
#include <vector>

struct LogicalPoint {
    double x = 0;
    double y = 0;
};

// A rectangle of whole pixels, logical or physical as its user says.
struct DesktopRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int x, int y) const { return x >= left && y >= top && x < Right() && y < Bottom(); }
    bool operator==(const DesktopRect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// The part that both rectangles cover; empty (of no size) where they do not meet.
DesktopRect Intersection(DesktopRect a, DesktopRect b);

// An output's physical pixels per logical pixel as a fraction, so that the
// mapping stays exact at scales such as 1.5.
struct OutputScale {
    int numerator = 1;
    int denominator = 1;
    double Value() const { return double(numerator) / denominator; }
    bool operator==(const OutputScale& o) const {
        return numerator == o.numerator && denominator == o.denominator;
    }
};

struct OutputLayout {
    // The output's place and size on the desktop, logical.
    DesktopRect logical;
    // Its size in physical pixels.
    int pixelWidth = 0;
    int pixelHeight = 0;
    OutputScale scale;
    // Where the desktop made the logical height from the physical one on its
    // own (a screen cast may round each side), the height's scale; otherwise
    // `scale` serves both sides.
    std::optional<OutputScale> heightScale = std::nullopt;

    double ScaleY() const { return (heightScale ? *heightScale : scale).Value(); }
};

// The simplest fraction (smallest denominator up to 120) that turns the
// physical size into the logical one as compositors do, truncating; the
// plain ratio of the widths when none does.
OutputScale ScaleOfOutput(int pixelWidth, int pixelHeight, int logicalWidth, int logicalHeight);

// The physical pixel under a logical desktop position: which output holds
// it and where on that output, floored.
struct OutputPixel {
    int output = -1;
    int x = 0;
    int y = 0;
    bool operator==(const OutputPixel& o) const {
        return output == o.output && x == o.x && y == o.y;
    }
};
std::optional<OutputPixel> OutputPixelAt(const std::vector<OutputLayout>& outputs, LogicalPoint at);

// The logical region of `output` to ask a compositor for so that it covers
// the physical rectangle `pixels` (clipped to the output) and its corner
// falls on a whole physical pixel: the region's corner is a multiple of the
// scale's denominator. Empty when nothing of `pixels` lies on the output.
DesktopRect LogicalRegionCovering(const OutputLayout& output, DesktopRect pixels);

// The pixels of output `to` under the part of the desktop that the physical
// rectangle `pixels` of output `from` covers, `pixels` going on beyond the
// edges of `from` at its scale; empty where they do not meet. For `from`
// itself, `pixels` clipped to it.
DesktopRect PixelsReached(const OutputLayout& from, DesktopRect pixels, const OutputLayout& to);

// Where the corner of a logical region of `output` lies in physical pixels.
int PhysicalOf(const OutputLayout& output, int logical);
