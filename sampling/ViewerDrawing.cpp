/*
 * Computes where the enlarged picture lies and paints viewers, swatches and colour bars straight
 * into images. A zoom paint takes its factor from ZoomFactor, turns it into a rectangle with
 * ZoomTargetRect and hands that to StretchDraw, which looks up source columns and rows once and
 * then copies pixels. The functions keep no state between calls, so the result depends on the
 * arguments alone.
 */
#include "ViewerDrawing.h"

#include <cmath>
#include <vector>

int ZoomFactor(bool zoomOption) {
    return zoomOption ? 6 : 4;
}

// For width 105 and factor 4, left is -315 / 2 = -157 and right is -157 + 420 = 263. Right and
// bottom are built from left and top, so the size stays an exact multiple of the factor whatever
// the halving drops.
PixelRect ZoomTargetRect(int width, int height, int factor) {
    PixelRect r;
    r.left = (width - factor * width) / 2;
    r.top = (height - factor * height) / 2;
    r.right = r.left + factor * width;
    r.bottom = r.top + factor * height;
    return r;
}

namespace {
// The source index under the centre of each view pixel along one axis, or -1
// where the view pixel lies outside the stretched image.
std::vector<int> SourceIndices(int viewLength, int sourceLength, int from, int to, double ratio) {
    std::vector<int> indices(static_cast<std::size_t>(viewLength));
    for (int v = 0; v < viewLength; ++v) {
        // Flooring before the range test matters: a plain cast would turn -0.3 into 0 and smear
        // the first source pixel beyond the edge.
        const double position =
            std::floor(((v + 0.5) / ratio - from) * sourceLength / double(to - from));
        indices[std::size_t(v)] = position >= 0 && position < sourceLength ? int(position) : -1;
    }
    return indices;
}
} // namespace

void StretchDraw(const Image& source, const PixelRect& rect, Image& view, double ratio) {
    if (source.Empty() || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const auto columns = SourceIndices(view.Width(), source.Width(), rect.left, rect.right, ratio);
    const auto rows = SourceIndices(view.Height(), source.Height(), rect.top, rect.bottom, ratio);
    for (int y = 0; y < view.Height(); ++y) {
        if (rows[std::size_t(y)] < 0)
            continue;
        const std::uint32_t* from = source.Row(rows[std::size_t(y)]);
        std::uint32_t* to = view.Row(y);
        for (int x = 0; x < view.Width(); ++x)
            if (columns[std::size_t(x)] >= 0)
                to[x] = from[columns[std::size_t(x)]];
    }
}

void ToggleCentrePixel(Image& image) {
    if (image.Empty())
        return;
    const int x = image.Width() / 2;
    const int y = image.Height() / 2;
    // The exclusive or keeps the top byte and undoes itself when applied a second time.
    image.SetPixel(x, y, image.Pixel(x, y) ^ 0x00FFFFFFu);
}

void DrawSwatches(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                  const std::array<TColor, 3>& colours) {
    for (int slot = 0; slot < 3; ++slot) {
        const PixelRect& r = slotRects[slot];
        swatches.FillRect(r.left, r.top, r.right, r.bottom, PixelFromColour(colours[slot]));
    }
}

int BarLength(int component, int fullLength) {
    return component * fullLength / 255;
}

void DrawGraph(Image& graph, TColor colour, TColor background) {
    const int w = graph.Width();
    const int h = graph.Height();
    // The height is split into six units, a gap above each of three bars, and the same unit is the
    // side margin. A height of 60 gives bars 10 high at 10, 30 and 50.
    const int unit = h / 6;
    const int fullLength = w - 2 * unit;
    const auto c = SplitColour(colour);
    const int components[3] = {c.red, c.green, c.blue};
    graph.Fill(PixelFromColour(background));
    for (int bar = 0; bar < 3; ++bar) {
        const int y = unit + 2 * unit * bar;
        graph.FillRect(unit, y, unit + fullLength, y + unit, PixelFromColour(clWhite));
        graph.FillRect(unit, y, unit + BarLength(components[bar], fullLength), y + unit,
                       PixelFromColour(BarColours[bar]));
    }
}
