#pragma once
#include "model/Colour.h"
#include "model/Image.h"

#include <array>

// Pure geometry and drawing of the viewers, kept apart from any widget so
// that every rectangle and bar can be checked directly.

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PixelRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

int ZoomFactor(bool zoomOption);

// Where the whole zoom image is stretched so that its middle fills a viewer
// of the same size; the halving truncates toward zero (-315 / 2 is -157).
PixelRect ZoomTargetRect(int width, int height, int factor);

// Draws the whole source stretched into `rect` (in viewer pixels) onto
// `view`, which holds the viewer at `ratio` view pixels per viewer pixel.
// Each view pixel takes the source pixel under its centre, so pixels repeat
// without smoothing; what falls outside the view is dropped.
void StretchDraw(const Image& source, const PixelRect& rect, Image& view, double ratio = 1.0);

// Inverts the red, green and blue bytes of the image's centre pixel.
void ToggleCentrePixel(Image& image);

// Slot 0, then 1, then 2, each over the ones before.
void DrawSwatches(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                  const std::array<TColor, 3>& colours);

constexpr std::array<TColor, 3> BarColours = {0x0000FF, 0x00FF00, 0xFF0000};

// Length in pixels of a bar showing `component` (0..255) on a full length.
int BarLength(int component, int fullLength);

// Three horizontal bars (red, green, blue) of the colour on white tracks
// over the background.
void DrawGraph(Image& graph, TColor colour, TColor background);
