// What the viewers show, read back from their real paint handlers.
#include "DragFixture.h"
#include "model/ViewerDrawing.h"

#include <QPalette>

namespace {
// Packs red into the low byte, then green, then blue, to compare with TColor values: red 1, green
// 2, blue 3 gives 0x030201.
TColor WindowFace(const QWidget* widget) {
    const QColor face = widget->palette().color(QPalette::Window);
    return TColor(face.red()) | TColor(face.green()) << 8 | TColor(face.blue()) << 16;
}
} // namespace

class ViewerPixelTest : public DragTest {
  protected:
    // A committed capture around (x, y), so no mark is left on it.
    void CaptureAt(int x, int y) {
        Press(form->PaintBox1);
        MovePointerTo(x, y);
        Release(form->PaintBox1);
    }

    void SetColours(TColor slot0, TColor slot1, TColor slot2, int active) {
        form->Current->SetColour(slot0, 0);
        form->Current->SetColour(slot1, 1);
        form->Current->SetColour(slot2, 2);
        form->Current->SetActive(active);
        // Comes last, so the refresh sees all three slots and the active one together.
        form->RefreshColour();
    }

    // The colour viewer as the window shows it, the slot areas above it.
    QImage ShownSwatches() const {
        // Grabs through the parent, because a grab of PaintBox2 alone would leave out sibling
        // widgets lying over it.
        const QRect bounds = form->PaintBox2->geometry();
        return form->PaintBox2->parentWidget()->grab(bounds).toImage();
    }
};

TEST_F(ViewerPixelTest, ZoomViewerShowsTheCaptureEnlargedAtBothFactors) {
    struct Case {
        bool zoom;
        int factor, left, top;
    };
    // left and top centre the enlarged 105 by 73 capture in a viewer of the same size, rounded
    // toward zero: at factor 4, (105 - 420) / 2 gives -157 and (73 - 292) / 2 gives -109. The
    // third row goes back to the first factor, and all three rows use the one capture taken before
    // the loop.
    const Case cases[] = {{false, 4, -157, -109}, {true, 6, -262, -182}, {false, 4, -157, -109}};
    CaptureAt(320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        SetOptions([&c](AppSystemOptions& o) { o.Zoom = c.zoom; });
        const QImage shown = form->PaintBox1->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(105, 73));
        for (int y = 0; y < 73; ++y) {
            for (int x = 0; x < 105; ++x) {
                // left is negative, so the dividend is positive and the division rounds down. At
                // factor 4, x = 52 gives 209 / 4 = 52, which is screen column 320, the pointer's
                // own.
                const int column = (x - c.left) / c.factor;
                const int row = (y - c.top) / c.factor;
                ASSERT_EQ(ColourAt(shown, x, y), PatternColour(320 - 52 + column, 240 - 36 + row))
                    << x << ", " << y;
            }
        }
    }
}

TEST_F(ViewerPixelTest, CentreMarkCoversTheCentreBlockWhileTheDragRuns) {
    struct Case {
        bool zoom;
        int left, right, top, bottom; // the centre block, inclusive
    };
    // The block is captured column 52, row 36 after enlarging: at factor 4 it starts at -157 + 208
    // = 51 and -109 + 144 = 35 and is 4 wide; at factor 6 it starts at 50 and 34 and is 6 wide.
    const Case cases[] = {{false, 51, 54, 35, 38}, {true, 50, 55, 34, 39}};
    SetSnap(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        SetOptions([&c](AppSystemOptions& o) { o.Zoom = c.zoom; });
        Press(form->PaintBox1);
        Move(form->PaintBox1, 200, 100);
        const QImage shown = form->PaintBox1->grab().toImage();
        // Goes one pixel beyond the block on each side, so a mark that is too large fails as well
        // as one too small.
        for (int y = c.top - 1; y <= c.bottom + 1; ++y) {
            for (int x = c.left - 1; x <= c.right + 1; ++x) {
                // Inside the block the picked colour must appear with all 24 bits inverted, which
                // is what XOR with 0xFFFFFF does.
                const bool inBlock = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const TColor under = ColourAt(shown, x, y);
                if (inBlock)
                    EXPECT_EQ(under, PatternColour(200, 100) ^ 0xFFFFFF) << x << ", " << y;
                else
                    EXPECT_NE(under, PatternColour(200, 100) ^ 0xFFFFFF) << x << ", " << y;
            }
        }
        // Ends the drag, so that the next case changes the zoom and presses with none open.
        KeyDown(Qt::Key_Escape);
    }
}

TEST_F(ViewerPixelTest, SwatchesShowTheSlotsOverlappingInBothLayouts) {
    struct Case {
        bool graph;
        int height;
        // Indexed by slot, as left, top, right, bottom, with right and bottom excluded.
        std::array<PixelRect, 3> rects;
    };
    const Case cases[] = {
        {false, 105, {PixelRect{0, 0, 105, 105}, {32, 32, 97, 89}, {8, 16, 73, 73}}},
        {true, 73, {PixelRect{0, 0, 105, 73}, {32, 16, 97, 65}, {8, 8, 73, 57}}},
    };
    const std::array<TColor, 3> colours = {0x302010, 0x605040, 0x908070};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        SetOptions([&c](AppSystemOptions& o) { o.Graph = c.graph; });
        SetColours(colours[0], colours[1], colours[2], 1);
        ASSERT_EQ(form->PaintBox2->height(), c.height);
        const QImage shown = ShownSwatches();
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < 105; ++x) {
                // Slot 0 is the background and a later match wins, so slot 2 lies over slot 1. In
                // the tall layout (40, 40) is in both rectangles and shows slot 2, while (80, 40)
                // is in slot 1 only.
                int slot = 0;
                for (int s = 1; s < 3; ++s) {
                    const PixelRect& r = c.rects[std::size_t(s)];
                    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                        slot = s;
                }
                ASSERT_EQ(ColourAt(shown, x, y), colours[std::size_t(slot)]) << x << ", " << y;
            }
        }
    }
}

TEST_F(ViewerPixelTest, GraphBarsShowTheActiveColour) {
    struct Case {
        TColor colour;
        std::array<int, 3> ends; // first column past each coloured part
    };
    // The ends agree with 4 + value * 97 / 255 rounded down, 97 being the columns from 4 to 100.
    // So 128 gives 4 + 48 = 52, 3 gives 5, 255 gives 101, and 1 or 2 leaves the bar without a
    // coloured column.
    const Case cases[] = {
        {0x800300, {4, 5, 52}},   // red 0, green 3, blue 128
        {0x0080FF, {101, 52, 4}}, // red 255, green 128, blue 0
        {0xFF0201, {4, 4, 101}},  // red 1, green 2, blue 255
    };
    ASSERT_TRUE(form->Options.Graph);
    const TColor face = WindowFace(form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // The other slots are white and black, so bars drawn from the wrong slot would not match.
        SetColours(0xFFFFFF, c.colour, 0x000000, 1);
        const QImage shown = form->PaintBox5->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(105, 25));
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 105; ++x) {
                TColor want = face;
                // Bars fill rows 4 to 7, 12 to 15 and 20 to 23. Rows 0 to 3 also give bar 0, as
                // the division rounds toward zero, so the test of y >= 4 below is needed to keep
                // them out.
                const int bar = (y - 4) / 8;
                if (y >= 4 && (y - 4) % 8 < 4 && bar < 3 && x >= 4 && x <= 100)
                    want = x < c.ends[std::size_t(bar)] ? BarColours[std::size_t(bar)] : clWhite;
                ASSERT_EQ(ColourAt(shown, x, y), want) << x << ", " << y;
            }
        }
    }
}

TEST_F(ViewerPixelTest, HiddenGraphIsLeftAloneAndDrawnWhenShown) {
    SetOptions([](AppSystemOptions& o) { o.Graph = false; });
    const Image graphBefore = *form->GraphBitmap;
    // The colour changes while the graph is hidden: the bitmap must stay as it was, and showing
    // the graph must then draw this colour, not the old one.
    SetColours(0xFFFFFF, 0x0080FF, 0x000000, 1);
    EXPECT_EQ(*form->GraphBitmap, graphBefore);
    SetOptions([](AppSystemOptions& o) { o.Graph = true; });
    const QImage shown = form->PaintBox5->grab().toImage();
    // For red 255, green 128 and blue 0 these points are the last red column, the two sides of
    // green's end at 52, and the first column of a blue bar that is all white.
    EXPECT_EQ(ColourAt(shown, 100, 4), BarColours[0]);
    EXPECT_EQ(ColourAt(shown, 51, 12), BarColours[1]);
    EXPECT_EQ(ColourAt(shown, 52, 12), clWhite);
    EXPECT_EQ(ColourAt(shown, 4, 20), clWhite);
}

TEST_F(ViewerPixelTest, ColourTextIsRewrittenAndSelectedWhole) {
    // Other text with no selection is put in first, so both the new text and its selection must
    // come from the refresh.
    form->Edit1->setText("typed but not applied");
    form->Edit1->deselect();
    SetColours(0xFFFFFF, 0x0080FF, 0x000000, 1);
    EXPECT_EQ(form->Edit1->text(), "255, 128, 0");
    EXPECT_EQ(form->Edit1->selectedText(), "255, 128, 0");
}
