// The drag over a screen that comes as frames from a compositor: moves are
// served from the newest frame without waiting, the release waits a bounded
// time for a fresh one, a capture refused during the drag is reported, and
// outputs plugged or unplugged during the drag are followed.
#include "BoxRecorder.h"
#include "DragFixture.h"
#include "FakeFrameChannel.h"

#include <QTest>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Output 0: the pattern at scale 1. Output 1, right of it: its own pattern
// at scale 1.5, 480 x 360 pixels, 320 x 240 logical.
std::vector<FakeFrameChannel::Screen> Outputs() {
    Image scaled(480, 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x)
            scaled.SetPixel(x, y, PixelFromColour(PatternColour(x + 7, y + 3) ^ 0x808080));
    return {{{{0, 0, kWidth, kHeight}, kWidth, kHeight, {1, 1}}, PatternDesktop(kWidth, kHeight)},
            {{{kWidth, 0, 320, 240}, 480, 360, {3, 2}}, scaled}};
}

// An output below output 0 at scale 1 that continues the pattern.
FakeFrameChannel::Screen Below() {
    Image pixels(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.SetPixel(x, y, PixelFromColour(PatternColour(x, kHeight + y)));
    return {{{0, kHeight, kWidth, kHeight}, kWidth, kHeight, {1, 1}}, pixels};
}

class FrameSourceTest : public DragTest {
  protected:
    void SetUp() override {
        DragTest::SetUp();
        form.reset();
        auto fake = std::make_unique<FakeFrameChannel>();
        channel = fake.get();
        channel->screens = Outputs();
        form = std::make_unique<TForm1>(std::make_unique<FrameScreenSource>(std::move(fake)));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The window's client area starts at the desktop's corner.
        channel->place = {LogicalPoint{0, 0}, {}};
    }

    // Mouse events at desktop position (x, y), as the pressed viewer gets them.
    void Send(QWidget* viewer, QEvent::Type type, double x, double y, Qt::MouseButton button,
              Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF inWindow(x, y);
        const QPointF local = inWindow - viewer->mapTo(form.get(), QPointF(0, 0));
        QMouseEvent event(type, local, inWindow, viewer->mapToGlobal(local), button, buttons,
                          modifiers);
        QApplication::sendEvent(viewer, &event);
    }
    void PressAt(QWidget* viewer, double x, double y) {
        Send(viewer, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    void MoveTo(QWidget* viewer, double x, double y, Qt::KeyboardModifiers modifiers = {}) {
        Send(viewer, QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void ReleaseAt(QWidget* viewer, double x, double y) {
        Send(viewer, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    QPoint Inside(QWidget* viewer) const {
        return viewer->mapTo(form.get(), QPoint(viewer->width() / 2, viewer->height() / 2));
    }
    void PaintDesktop(int x, int y, TColor colour) {
        channel->screens[0].pixels.SetPixel(x, y, PixelFromColour(colour));
    }
    // A live drag's move, and the frames it asked for taken up.
    void MoveAndCatchUp(QWidget* viewer, double x, double y) {
        MoveTo(viewer, x, y);
        channel->DeliverAll();
        QCoreApplication::processEvents();
    }
    // The capture around (x, y) where output 0 is all there is.
    Image CaptureOfOutput0Around(int x, int y) const {
        Image capture = CaptureAround(x, y);
        for (int row = 0; row < capture.Height(); ++row)
            for (int column = 0; column < capture.Width(); ++column)
                if (!QRect(0, 0, kWidth, kHeight).contains(x - 52 + column, y - 36 + row))
                    capture.SetPixel(column, row, PixelFromColour(0));
        return capture;
    }

    FakeFrameChannel* channel = nullptr;
    BoxRecorder recorder;
};

TEST_F(FrameSourceTest, MovesBeforeTheFirstFrameChangeNothingAndLaterMovesShowTheNewestFrame) {
    SetSnap(false);
    const RecordState before = CurrentState();
    const QPoint press = Inside(form->PaintBox1);
    PressAt(form->PaintBox1, press.x(), press.y());
    MoveTo(form->PaintBox1, 300, 200);
    MoveTo(form->PaintBox1, 301, 200);
    EXPECT_EQ(CurrentState(), before);
    EXPECT_EQ(channel->pending.size(), std::size_t(FrameScreenSource::kMaxInFlight));

    channel->DeliverAll();
    MoveTo(form->PaintBox1, 305, 210);
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(305, 210)));
    EXPECT_EQ(channel->waits, 0);
    ReleaseAt(form->PaintBox1, 305, 210);
    EXPECT_EQ(form->Current->GetBitmap(), CaptureAround(305, 210));
    EXPECT_TRUE(UndoEnabled());
}

// A desktop that paints the pointer into its frames paints the arrow of the
// surface under it once the button is up: the release takes the frame asked
// for since the last move, while the drag's pointer still showed.
TEST_F(FrameSourceTest, AReleaseTakesTheFrameAskedForSinceTheLastMove) {
    SetSnap(true);
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    MoveTo(form->PaintBox3, 400, 300);
    // The frame asked for at the move is still on its way; it shows this.
    PaintDesktop(400, 300, 0x123456);
    channel->answerWhileWaiting = true;
    ReleaseAt(form->PaintBox3, 400, 300);
    EXPECT_EQ(form->Current->GetColour(1), 0x123456u);
    EXPECT_GE(channel->waits, 1);
    EXPECT_LE(channel->longestWait, FrameScreenSource::kFreshFrameWait);

    // Once that frame is there, the release asks for none and waits for none,
    // even where the screen changed since (the pointer's arrow came back).
    channel->waits = 0;
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    MoveTo(form->PaintBox3, 410, 300);
    channel->DeliverAll();
    PaintDesktop(410, 300, 0x654321);
    ReleaseAt(form->PaintBox3, 410, 300);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(410, 300));
    EXPECT_EQ(channel->waits, 0);
    EXPECT_TRUE(channel->pending.empty());
}

// Moves quicker than the frames: each is asked for at once, the newest
// request in flight giving way, so that the last position's frame is taken
// before the release rather than asked for once an older frame came.
TEST_F(FrameSourceTest, EveryMoveIsAskedForAtOnceAndTheNewestRequestGivesWay) {
    SetSnap(true);
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    for (const int x : {200, 300, 400, 500})
        MoveTo(form->PaintBox3, x, 300);
    ASSERT_EQ(channel->pending.size(), std::size_t(FrameScreenSource::kMaxInFlight));
    EXPECT_TRUE(channel->pending.back().rect.Contains(500, 300));
    EXPECT_FALSE(channel->pending.front().rect.Contains(500, 300));
    channel->DeliverAll();
    ReleaseAt(form->PaintBox3, 500, 300);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(500, 300));
    EXPECT_EQ(channel->waits, 0);
}

TEST_F(FrameSourceTest, AKeyWaitsForAFrameAskedForAfterIt) {
    SetSnap(true);
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    MoveTo(form->PaintBox3, 400, 300);
    channel->DeliverAll();
    PaintDesktop(400, 300, 0x123456);
    channel->answerWhileWaiting = true;
    QTest::keyPress(form->windowHandle(), Qt::Key_Control);
    EXPECT_EQ(form->Current->GetColour(1), 0x123456u);
    EXPECT_GE(channel->waits, 1);
}

TEST_F(FrameSourceTest, AFrameThatNeverComesEndsTheWaitAndTheNewestFrameIsUsed) {
    SetSnap(true);
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    MoveTo(form->PaintBox3, 400, 300);
    channel->DeliverAll();
    MoveTo(form->PaintBox3, 401, 300);
    ReleaseAt(form->PaintBox3, 401, 300);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(401, 300));
    EXPECT_EQ(channel->waits, 1);
    EXPECT_LE(channel->longestWait, FrameScreenSource::kFreshFrameWait);
    ExpectRestHandlers();
    EXPECT_TRUE(recorder.boxes.empty());
}

// The pointer outran the frames: the one that shows where it came to rest
// arrives after its last move, and a live drag takes it then. Once the view
// is current, frames and rest cost nothing more.
TEST_F(FrameSourceTest, ALiveDragCatchesUpWithTheFrameThatArrivesAfterTheLastMove) {
    SetSnap(false);
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    MoveTo(form->PaintBox3, 100, 100);
    channel->DeliverAll();
    MoveTo(form->PaintBox3, 500, 400);
    EXPECT_NE(form->Current->GetColour(1), PatternColour(500, 400));
    channel->DeliverAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(500, 400));

    EXPECT_TRUE(channel->pending.empty());
    const TColor shown = form->Current->GetColour(1);
    PaintDesktop(500, 400, 0x123456);
    QCoreApplication::processEvents();
    EXPECT_TRUE(channel->pending.empty());
    EXPECT_EQ(form->Current->GetColour(1), shown);
}

TEST_F(FrameSourceTest, TheZoomCatchesUpAndIsNeverLeftWhite) {
    SetSnap(false);
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveTo(form->PaintBox1, 300, 200);
    channel->DeliverAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(300, 200)));
}

// Shift holds the view, and Snap samples only where it says.
TEST_F(FrameSourceTest, AFrozenOrSnappingDragDoesNotCatchUp) {
    for (const bool snap : {true, false}) {
        SetSnap(snap);
        PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
        const TColor before = form->Current->GetColour(1);
        const Qt::KeyboardModifiers held = snap ? Qt::NoModifier : Qt::ShiftModifier;
        if (!snap)
            QTest::keyPress(form->windowHandle(), Qt::Key_Shift);
        MoveTo(form->PaintBox3, 500, 400, held);
        channel->DeliverAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Current->GetColour(1), before) << snap;
        QTest::keyPress(form->windowHandle(), Qt::Key_Escape);
    }
}

// Near an output's edge the zoom shows the neighbour where it continues the
// desktop: the pointer output's pixels on its side, the neighbour's pixel at
// each pixel centre's logical position on the other; the fill only beyond
// the desktop.
TEST_F(FrameSourceTest, TheZoomSpansTheOutputsItReaches) {
    SetSnap(true);
    const Image& scaled = channel->screens[1].pixels;
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveTo(form->PaintBox1, kWidth - 10, 200);
    channel->answerWhileWaiting = true;
    ReleaseAt(form->PaintBox1, kWidth - 10, 200);
    const Image& zoom = form->Current->GetBitmap();
    const int left = kWidth - 10 - zoom.Width() / 2;
    const int top = 200 - zoom.Height() / 2;
    for (int row = 0; row < zoom.Height(); row += 9)
        for (int column = 0; column < zoom.Width(); column += 3) {
            const int x = left + column;
            const int y = top + row;
            const std::uint32_t want =
                x < kWidth ? PixelFromColour(PatternColour(x, y))
                : y < 240  ? scaled.Pixel(int((x - kWidth + 0.5) * 1.5), int((y + 0.5) * 1.5))
                           : PixelFromColour(0);
            ASSERT_EQ(zoom.Pixel(column, row), want) << x << "," << y;
        }
}

TEST_F(FrameSourceTest, AFramesPixelsAreThoseOfThePointersOutputAtItsScale) {
    SetSnap(true);
    const Image& scaled = channel->screens[1].pixels;
    struct Case {
        double x, y;
        int pixelX, pixelY;
    };
    const Case cases[] = {
        {kWidth + 100, 50, 150, 75},
        {kWidth + 100.75, 50.5, 151, 75},
        {kWidth + 101.5, 51.25, 152, 76},
        {kWidth + 319.75, 239.75, 479, 359},
    };
    for (const Case& c : cases) {
        PressAt(form->PaintBox4, Inside(form->PaintBox4).x(), Inside(form->PaintBox4).y());
        MoveTo(form->PaintBox4, c.x, c.y);
        channel->answerWhileWaiting = true;
        ReleaseAt(form->PaintBox4, c.x, c.y);
        channel->answerWhileWaiting = false;
        channel->DeliverAll();
        EXPECT_EQ(form->Current->GetColour(2),
                  ColourFromPixel(scaled.Pixel(c.pixelX, c.pixelY)))
            << c.x << "," << c.y;
    }
}

TEST_F(FrameSourceTest, ACaptureRefusedDuringTheDragIsReportedOnceAndTheDragCancelled) {
    SetSnap(false);
    const RecordState before = CurrentState();
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveTo(form->PaintBox1, 200, 100);
    channel->DeliverAll();
    MoveTo(form->PaintBox1, 202, 100);
    ASSERT_NE(CurrentState(), before);
    ASSERT_FALSE(channel->pending.empty());
    channel->FailOldest("The desktop refused to copy the screen.");
    MoveTo(form->PaintBox1, 204, 100);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Screen sampling is not available on this desktop.\n"
                                      "The desktop refused to copy the screen.");
    EXPECT_EQ(CurrentState(), before);
    ExpectRestHandlers();

    // Later drags try again; the box is not shown twice in a run.
    channel->DeliverAll();
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveTo(form->PaintBox1, 250, 120);
    channel->FailOldest("The desktop refused to copy the screen.");
    MoveTo(form->PaintBox1, 251, 120);
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

// Docking a laptop during a drag: the new output is captured as soon as the
// pointer is over it, here resting on it already, across its edge with the
// old one too, and then wherever the same drag goes on it.
TEST_F(FrameSourceTest, AnOutputPluggedDuringALiveDragIsShownOnceThePointerIsOverIt) {
    SetSnap(false);
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveAndCatchUp(form->PaintBox1, 300, 200);
    MoveAndCatchUp(form->PaintBox1, 300, 490);
    ASSERT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(300, 200)));

    channel->Plug(Below());
    channel->DeliverAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(300, 490)));
    MoveAndCatchUp(form->PaintBox1, 200, 800);
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(200, 800)));
    ReleaseAt(form->PaintBox1, 200, 800);
    EXPECT_EQ(form->Current->GetBitmap(), CaptureAround(200, 800));
    EXPECT_TRUE(recorder.boxes.empty());
}

// An output unplugged while its part of the zoom is on its way: the failed
// copy is no reason to stop, the zoom shows the fill where the output was,
// and where it was the drag samples nothing until the pointer is back on an
// output.
TEST_F(FrameSourceTest, AnOutputUnpluggedDuringALiveDragIsShownNoMore) {
    SetSnap(false);
    PressAt(form->PaintBox1, Inside(form->PaintBox1).x(), Inside(form->PaintBox1).y());
    MoveAndCatchUp(form->PaintBox1, kWidth - 10, 100);
    ASSERT_FALSE(form->Current->GetBitmap() == WithMark(CaptureOfOutput0Around(kWidth - 10, 100)))
        << "the zoom does not show output 1";

    MoveTo(form->PaintBox1, kWidth - 12, 100);
    channel->Unplug(1);
    channel->DeliverAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureOfOutput0Around(kWidth - 12, 100)));
    MoveAndCatchUp(form->PaintBox1, kWidth + 100, 100);
    EXPECT_TRUE(channel->pending.empty());
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureOfOutput0Around(kWidth - 12, 100)));
    MoveAndCatchUp(form->PaintBox1, 300, 200);
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(300, 200)));
    ReleaseAt(form->PaintBox1, 300, 200);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(UndoEnabled());
}

TEST_F(FrameSourceTest, AWindowThatCannotBeFoundIsReportedAtThePress) {
    channel->place = {std::nullopt, "This desktop does not tell programs where their windows are."};
    const RecordState before = CurrentState();
    PressAt(form->PaintBox3, Inside(form->PaintBox3).x(), Inside(form->PaintBox3).y());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text,
              "Screen sampling is not available on this desktop.\n"
              "This desktop does not tell programs where their windows are.");
    EXPECT_EQ(CurrentState(), before);
    EXPECT_TRUE(channel->pending.empty());
    ExpectRestHandlers();
}

} // namespace
