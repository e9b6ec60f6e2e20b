// The pointer is a cross while a drag runs and the normal one after every
// way a drag ends.
#include "DragFixture.h"

#include <QColorDialog>
#include <QMenu>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace {
// The drag's cross, drawn at the viewer's ratio: its hot spot, taken in
// the picture's logical pixels as Qt takes it away from X11, is the middle
// of a clear square three logical pixels to each side, and a dark arm in a
// light rim runs out on each of the four sides.
testing::AssertionResult ShowsCross(const QWidget* viewer) {
    // A widget without a cursor of its own reports its parent's, so the attribute is needed to
    // tell whether the viewer set this one itself.
    if (!viewer->testAttribute(Qt::WA_SetCursor) || viewer->cursor().shape() != Qt::BitmapCursor)
        return testing::AssertionFailure() << "the viewer shows no picture of its own";
    const QCursor cursor = viewer->cursor();
    const double ratio = cursor.pixmap().devicePixelRatio();
    if (ratio != viewer->devicePixelRatioF())
        return testing::AssertionFailure() << "the picture is drawn at ratio " << ratio;
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Turns the hot spot from logical into picture pixels. The checks below all count in picture
    // pixels from here.
    const QPoint hot = cursor.hotSpot() * ratio;
    // Rounded up so a fractional ratio cannot shrink the clear square: ratio 1 gives 3, ratio 1.5
    // gives 5 (from 4.5) and ratio 2 gives 6.
    const int clear = int(std::ceil(3 * ratio));
    for (int dy = -clear; dy <= clear; ++dy) {
        for (int dx = -clear; dx <= clear; ++dx) {
            const QPoint at = hot + QPoint(dx, dy);
            // A place outside the picture counts as a failure, which also catches a hot spot too
            // near the border. The bounds check must come first, because pixel() is not valid out
            // there.
            if (!picture.rect().contains(at) || qAlpha(picture.pixel(at)) != 0)
                return testing::AssertionFailure() << "not clear at " << dx << "," << dy;
        }
    }
    for (const QPoint side : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        bool dark = false;
        bool light = false;
        // Starts just past the clear square: 4 to 9 at ratio 1 and 7 to 19 at ratio 2. The arm and
        // its rim must both show within that stretch.
        for (int d = clear + 1; d < int(10 * ratio); ++d) {
            const QPoint at = hot + side * d;
            // Beyond the picture 0 stands for a transparent pixel, which counts as neither dark
            // nor light.
            const QRgb pixel = picture.rect().contains(at) ? picture.pixel(at) : 0;
            // Half-transparent pixels and middle greys from smoothed edges count for neither side.
            dark = dark || (qAlpha(pixel) == 255 && qGray(pixel) < 64);
            light = light || (qAlpha(pixel) == 255 && qGray(pixel) > 192);
        }
        if (!dark || !light)
            return testing::AssertionFailure()
                   << "no dark arm in a light rim towards " << side.x() << "," << side.y();
    }
    return testing::AssertionSuccess();
}

// No viewer sets a pointer of its own, so the window's arrow shows.
bool ShowsNormalPointer(const std::vector<TPaintBox*>& viewers) {
    // Both conditions are needed: the attribute rules out a viewer's own arrow, and the shape
    // rules out another cursor inherited from the window.
    for (const TPaintBox* viewer : viewers)
        if (viewer->testAttribute(Qt::WA_SetCursor) || viewer->cursor().shape() != Qt::ArrowCursor)
            return false;
    return true;
}
} // namespace

// Adds nothing to the fixture but gives the pointer tests a suite name of their own.
class DragPointerTest : public DragTest {};

TEST_F(DragPointerTest, APressOnAnyViewerShowsTheCrossOnThatViewerOnly) {
    for (TPaintBox* viewer : Viewers()) {
        SCOPED_TRACE(viewer->accessibleName().toStdString());
        Press(viewer);
        EXPECT_TRUE(ShowsCross(viewer));
        // The pressed viewer is in this loop too, so the attribute must be set on it and clear on
        // the other three.
        for (TPaintBox* other : Viewers())
            EXPECT_EQ(other->testAttribute(Qt::WA_SetCursor), other == viewer);
        Release(viewer);
        EXPECT_TRUE(ShowsNormalPointer(Viewers()));
    }
}

// Each entry ends a drag started on PaintBox3 in a different way, and the loop then checks that no
// source is left and no viewer keeps the cross.
TEST_F(DragPointerTest, EveryEndOfADragGivesTheNormalPointerBack) {
    struct End {
        const char* how;
        std::function<void()> act;
    };
    const End ends[] = {
        {"left release, Snap on", [&] { Release(form->PaintBox3); }},
        {"left release, Snap off",
         [&] {
             // Snap is switched off while the drag is already running, so the release ends it
             // without a sample.
             SetSnap(false);
             Release(form->PaintBox3);
         }},
        {"Escape", [&] { KeyDown(Qt::Key_Escape); }},
        {"Random by its shortcut", [&] { KeyDown(Qt::Key_R, Qt::ControlModifier); }},
        {"a command of the context menu", [&] { TForm1::Click(form->Popup_Random_MItem); }},
        {"the context menu opening",
         [&] {
             form->PopupMenu1->popup(form->PaintBox3->mapToGlobal(QPoint(2, 2)));
             form->PopupMenu1->close();
         }},
        {"the double-click notification", [&] { form->PaintBoxDblClick(form->PaintBox3); }},
        {"closing the window", [&] { form->close(); }},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.how);
        Press(form->PaintBox3);
        // Makes sure there is a cross to lose, since otherwise the check after the action would
        // pass without a drag.
        ASSERT_TRUE(ShowsCross(form->PaintBox3));
        end.act();
        EXPECT_EQ(form->DragSource, nullptr);
        EXPECT_TRUE(ShowsNormalPointer(Viewers()));
        // Undoes what an action may have left behind: Snap switched off, or the window closed.
        SetSnap(true);
        form->show();
    }
}

// The first drag gets no release. The second press has to take the cross off the old source as
// well as set the new one.
TEST_F(DragPointerTest, APressOnAnotherViewerMovesTheCrossThere) {
    Press(form->PaintBox3);
    Press(form->PaintBox1);
    EXPECT_FALSE(form->PaintBox3->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(ShowsCross(form->PaintBox1));
    Release(form->PaintBox1);
    EXPECT_TRUE(ShowsNormalPointer(Viewers()));
}

TEST_F(DragPointerTest, TheColourDialogOfADoubleClickOpensWithTheNormalPointer) {
    bool normalWhileOpen = false;
    // Set up beforehand, because the dialog runs inside DoubleClick, which returns once it is
    // closed. If no dialog came, the flag would stay false and the test would fail.
    OnNextModal([&](QWidget* modal) {
        normalWhileOpen = ShowsNormalPointer(Viewers());
        static_cast<QColorDialog*>(modal)->reject();
    });
    DoubleClick(form->PaintBox3);
    EXPECT_TRUE(normalWhileOpen);
    EXPECT_TRUE(ShowsNormalPointer(Viewers()));
}

TEST_F(DragPointerTest, ADragWhoseReleaseWentAstrayKeepsTheCrossUntilItEnds) {
    Press(form->PaintBox4);
    // A right release stands in for the lost left one. It does not end the drag, so the cross
    // stays until Escape.
    Release(form->PaintBox4, Qt::RightButton);
    EXPECT_TRUE(ShowsCross(form->PaintBox4));
    KeyDown(Qt::Key_Escape);
    EXPECT_TRUE(ShowsNormalPointer(Viewers()));
}
