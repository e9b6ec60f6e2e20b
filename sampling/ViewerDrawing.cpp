#include "ViewerDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

int ZoomFactor(bool zoomOption) { return zoomOption ? 6 : 4; }

PixelRect ZoomTargetRect(int width, int height, int factor) {
    PixelRect r;
    r.left = (width - factor * width) / 2;
    r.top = (height - factor * height) / 2;
    r.right = r.left + factor * width;
    r.bottom = r.top + factor * height;
    return r;
}

void StretchCentred(const Image& source, Image& target, double scale) {
    if (source.Empty() || target.Empty())
        return;
    const int left = int((target.Width() - scale * source.Width()) / 2);
    const int top = int((target.Height() - scale * source.Height()) / 2);
    std::vector<int> column(std::size_t(target.Width()));
    for (int x = 0; x < target.Width(); ++x)
        column[std::size_t(x)] = std::clamp(int(std::floor((x - left) / scale)), 0, source.Width() - 1);
    for (int y = 0; y < target.Height(); ++y) {
        const int row = std::clamp(int(std::floor((y - top) / scale)), 0, source.Height() - 1);
        const std::uint32_t* from = source.Row(row);
        std::uint32_t* to = target.Row(y);
        for (int x = 0; x < target.Width(); ++x)
            to[x] = from[column[std::size_t(x)]];
    }
}

void ToggleCentrePixel(Image& image) {
    if (image.Empty())
        return;
    const int x = image.Width() / 2;
    const int y = image.Height() / 2;
    image.SetPixel(x, y, image.Pixel(x, y) ^ 0x00FFFFFFu);
}

void DrawSwatches(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                  const std::array<TColor, 3>& colours) {
    for (int slot = 0; slot < 3; ++slot) {
        const PixelRect& r = slotRects[slot];
        swatches.FillRect(r.left, r.top, r.right, r.bottom, PixelFromColour(colours[slot]));
    }
}

int BarLength(int component, int fullLength) { return component * fullLength / 255; }

void DrawGraph(Image& graph, TColor colour, TColor background) {
    const int w = graph.Width();
    const int h = graph.Height();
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
