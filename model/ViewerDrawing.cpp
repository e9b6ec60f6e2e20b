/*
 * Draws the magnified image, the three colour swatches and the graph of a colour's components. For
 * the zoom, ZoomTargetRect centres an enlarged rectangle on the viewer, StretchTable turns it into
 * a source index per view column and row, and StretchDraw copies pixels by that table. ZoomPicture
 * keeps the table and view between draws and rebuilds them when the geometry changes, while
 * SwatchPicture remembers the last slots and colours to report which area changed.
 */
#include "ViewerDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

int ZoomFactor(bool zoomOption) {
    return zoomOption ? 6 : 4;
}

PixelRect ZoomTargetRect(int width, int height, int factor) {
    PixelRect r;
    // The rectangle overhangs the viewer equally on both sides: width 100 at factor 4 gives left
    // -150 and right 250, so the middle stays at 50.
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
    std::vector<int> indices(static_cast<std::size_t>(std::max(viewLength, 0)), -1);
    if (to <= from)
        return indices;
    for (int v = 0; v < viewLength; ++v) {
        // Dividing by the ratio takes the centre of a device pixel to the rectangle's logical
        // units. With 100 source pixels across -150..250 at ratio 1, v = 0 gives 150.5 * 100 / 400
        // = 37.625, so index 37.
        const double position =
            std::floor(((v + 0.5) / ratio - from) * sourceLength / double(to - from));
        // The floor matters just left of the image: -0.2 becomes -1 and is refused, where a plain
        // cast to int would give 0.
        if (position >= 0 && position < sourceLength)
            indices[std::size_t(v)] = int(position);
    }
    return indices;
}
} // namespace

StretchTable StretchTable::For(int sourceWidth, int sourceHeight, const PixelRect& rect,
                               int viewWidth, int viewHeight, double ratio) {
    return {SourceIndices(viewWidth, sourceWidth, rect.left, rect.right, ratio),
            SourceIndices(viewHeight, sourceHeight, rect.top, rect.bottom, ratio)};
}

// The view pixels inside the rect form one run in every row, so a view row
// that shows the same source row as the one drawn before it copies that
// row's run.
void StretchDraw(const Image& source, const StretchTable& table, Image& view) {
    if (source.Empty())
        return;
    // The smaller of view and table wins, so neither is overrun when their sizes differ. The
    // indices themselves go unchecked, so the table must have been built for this source's size.
    const int width = std::min<int>(view.Width(), int(table.columns.size()));
    const int height = std::min<int>(view.Height(), int(table.rows.size()));
    const auto inside = [](int index) { return index >= 0; };
    const auto first = std::find_if(table.columns.begin(), table.columns.begin() + width, inside);
    const auto end = std::find_if_not(first, table.columns.begin() + width, inside);
    const int runLeft = int(first - table.columns.begin());
    // With no column inside, first and end meet and the run is empty.
    const int runWidth = int(end - first);
    int drawnRow = -1;
    for (int y = 0; y < height; ++y) {
        const int row = table.rows[std::size_t(y)];
        // A row outside the image keeps the pixels the view already holds.
        if (row < 0)
            continue;
        std::uint32_t* to = view.Row(y) + runLeft;
        // At factor 4 and ratio 1, up to four view rows in succession share a source row, and all
        // but the first take this cheaper path.
        if (drawnRow >= 0 && table.rows[std::size_t(drawnRow)] == row) {
            std::copy_n(view.Row(drawnRow) + runLeft, runWidth, to);
        } else {
            const std::uint32_t* from = source.Row(row);
            for (int x = 0; x < runWidth; ++x)
                to[x] = from[table.columns[std::size_t(runLeft + x)]];
        }
        drawnRow = y;
    }
}

void StretchDraw(const Image& source, const PixelRect& rect, Image& view, double ratio) {
    if (source.Empty() || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    StretchDraw(source,
                StretchTable::For(source.Width(), source.Height(), rect, view.Width(),
                                  view.Height(), ratio),
                view);
}

const Image& ZoomPicture::Draw(const Image& source, int viewerWidth, int viewerHeight, int factor,
                            double ratio) {
    const Geometry geometry{source.Width(), source.Height(), viewerWidth,
                            viewerHeight,   factor,          ratio};
    // Only sizes, factor and ratio count here. New pixels in a source of the same size need no new
    // table, as the drawing below runs on each call.
    if (!(geometry == geometry_)) {
        geometry_ = geometry;
        const PixelRect rect = ZoomTargetRect(viewerWidth, viewerHeight, factor);
        // The viewer size is logical and the view is in device pixels, rounded up to cover a
        // fraction: 101 at ratio 1.5 gives 152. Resizing also clears what the old geometry left
        // outside the image.
        view_.Resize(int(std::ceil(viewerWidth * ratio)), int(std::ceil(viewerHeight * ratio)));
        table_ = StretchTable::For(source.Width(), source.Height(), rect, view_.Width(),
                                   view_.Height(), ratio);
    }
    StretchDraw(source, table_, view_);
    return view_;
}

void ToggleCentrePixel(Image& image) {
    if (image.Empty())
        return;
    const int x = image.Width() / 2;
    const int y = image.Height() / 2;
    // Flips red, green and blue but not the top byte, so a second call restores the pixel.
    image.SetPixel(x, y, image.Pixel(x, y) ^ 0x00FFFFFFu);
}

void DrawSwatches(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                  const std::array<TColor, 3>& colours) {
    for (int slot = 0; slot < 3; ++slot) {
        const PixelRect& r = slotRects[slot];
        swatches.FillRect(r.left, r.top, r.right, r.bottom, PixelFromColour(colours[slot]));
    }
}

namespace {
PixelRect Union(const PixelRect& a, const PixelRect& b) {
    // An empty a must not count, or its corners would stretch the result.
    if (a.Width() <= 0 || a.Height() <= 0)
        return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
} // namespace

PixelRect SwatchPicture::Draw(Image& swatches, const std::array<PixelRect, 3>& slotRects,
                              const std::array<TColor, 3>& colours) {
    DrawSwatches(swatches, slotRects, colours);
    PixelRect changed;
    // On the first draw, or once a slot has moved, the whole picture is reported, because
    // comparing colours says nothing about changed positions.
    if (!rects_ || *rects_ != slotRects) {
        changed = {0, 0, swatches.Width(), swatches.Height()};
    } else {
        for (std::size_t slot = 0; slot < colours.size(); ++slot)
            if (colours[slot] != colours_[slot])
                changed = Union(changed, slotRects[slot]);
    }
    rects_ = slotRects;
    colours_ = colours;
    return changed;
}

int BarLength(int component, int fullLength) {
    // Multiplying first keeps the precision: 128 of 255 over 200 pixels gives 25600 / 255 = 100,
    // while dividing first would give 0 for anything below 255.
    return component * fullLength / 255;
}

void DrawGraph(Image& graph, TColor colour, TColor background) {
    const int w = graph.Width();
    const int h = graph.Height();
    // The unit is bar height, gap and side margin in one: at height 60 it is 10, and the bars
    // start at 10, 30 and 50.
    const int unit = h / 6;
    const int fullLength = w - 2 * unit;
    const auto c = SplitColour(colour);
    const int components[3] = {c.red, c.green, c.blue};
    graph.Fill(PixelFromColour(background));
    for (int bar = 0; bar < 3; ++bar) {
        const int y = unit + 2 * unit * bar;
        // The white track spans the full length and must come first, as the coloured bar is
        // painted over its left part.
        graph.FillRect(unit, y, unit + fullLength, y + unit, PixelFromColour(clWhite));
        graph.FillRect(unit, y, unit + BarLength(components[bar], fullLength), y + unit,
                       PixelFromColour(BarColours[bar]));
    }
}
