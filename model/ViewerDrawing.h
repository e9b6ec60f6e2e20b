#pragma once
#include "model/Colour.h"
#include "model/Image.h"

#include <array>
#include <optional>
#include <vector>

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

// Which source pixel each view pixel shows when a source is stretched into
// `rect` (in viewer pixels) on a view that holds the viewer at `ratio` view
// pixels per viewer pixel: the one under the view pixel's centre, so pixels
// repeat without smoothing; -1 where the view pixel lies outside the rect.
struct StretchTable {
    std::vector<int> columns;
    std::vector<int> rows;

    static StretchTable For(int sourceWidth, int sourceHeight, const PixelRect& rect,
                            int viewWidth, int viewHeight, double ratio);
};

// Draws the whole source stretched by the table, which was made for the
// source's and the view's sizes; view pixels outside the rect are left.
void StretchDraw(const Image& source, const StretchTable& table, Image& view);
void StretchDraw(const Image& source, const PixelRect& rect, Image& view, double ratio = 1.0);

// The zoom viewer's picture at the screen's resolution: the source
// enlarged and centred (ZoomTargetRect). The view and its table are kept
// until the sizes, the factor or the ratio change, so a paint only copies
// pixels.
class ZoomPicture {
  public:
    const Image& Draw(const Image& source, int viewerWidth, int viewerHeight, int factor,
                      double ratio);

  private:
    struct Geometry {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int viewerWidth = 0;
        int viewerHeight = 0;
        int factor = 0;
        double ratio = 0;
        bool operator==(const Geometry& o) const {
            return sourceWidth == o.sourceWidth && sourceHeight == o.sourceHeight &&
                   viewerWidth == o.viewerWidth && viewerHeight == o.viewerHeight &&
                   factor == o.factor && ratio == o.ratio;
        }
    };

    Geometry geometry_;
    StretchTable table_;
    Image view_;
};

// Inverts the red, green and blue bytes of the image's centre pixel.
void ToggleCentrePixel(Image& image);

// Slot 0, then 1, then 2, each over the ones before.
void DrawSwatches(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                  const std::array<TColor, 3>& colours);

// The swatches as last drawn, so that a change repaints only the slots
// whose colour or rectangle changed.
class SwatchPicture {
  public:
    // Draws the swatches (DrawSwatches) and returns the part of the image
    // that changed: the rectangles of the slots whose colour changed, or
    // the whole image when it is the first drawing or a rectangle moved.
    PixelRect Draw(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                   const std::array<TColor, 3>& colours);

  private:
    std::optional<std::array<PixelRect, 3>> rects_;
    std::array<TColor, 3> colours_{};
};

constexpr std::array<TColor, 3> BarColours = {0x0000FF, 0x00FF00, 0xFF0000};

// Length in pixels of a bar showing `component` (0..255) on a full length.
int BarLength(int component, int fullLength);

// Three horizontal bars (red, green, blue) of the colour on white tracks
// over the background.
void DrawGraph(Image& graph, TColor colour, TColor background);
