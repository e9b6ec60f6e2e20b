// The window paints at most once per frame, and nothing waits for longer.
#include "ui/FramePacer.h"
#include "DragFixture.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr qint64 kHour = 3600LL * 1000 * 1000 * 1000;
constexpr qint64 kShortFrame = 20LL * 1000 * 1000;

// A shown window with a child whose paints are counted; its pacer starts
// after the window's first paint.
class PacedWindow {
  public:
    explicit PacedWindow(qint64 frame) {
        window_.resize(60, 40);
        child_->setGeometry(0, 0, 30, 20);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        Painted();
        pacer_ = std::make_unique<FramePacer>(&window_, frame);
    }

    // Changes the child and delivers the window's update request.
    void Change() {
        child_->update();
        QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
    }
    // Paints since the last call.
    int Painted() {
        QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
        const int paints = spy_.paints;
        spy_.paints = 0;
        return paints;
    }
    FramePacer& Pacer() { return *pacer_; }
    QWidget* Child() { return child_; }

  private:
    QWidget window_;
    QWidget* child_ = new QWidget(&window_);
    EventSpy spy_{child_};
    std::unique_ptr<FramePacer> pacer_;
};

TEST(FramePacerTest, AChangeAfterAQuietFrameIsPaintedAtOnce) {
    PacedWindow window(kHour);
    window.Change();
    EXPECT_EQ(window.Painted(), 1);
}

TEST(FramePacerTest, ChangesWithinAFrameWaitAndArePaintedTogether) {
    PacedWindow window(kHour);
    window.Change();
    ASSERT_EQ(window.Painted(), 1);
    window.Change();
    window.Change();
    EXPECT_EQ(window.Painted(), 0);
    window.Pacer().PaintHeld();
    EXPECT_EQ(window.Painted(), 1);
    window.Pacer().PaintHeld();
    EXPECT_EQ(window.Painted(), 0);
}

// The last change of a drag shows without any later event, whether its
// frame had ended already or not.
TEST(FramePacerTest, TheLastChangeIsPaintedWithoutAnotherEvent) {
    PacedWindow window(kShortFrame);
    window.Change();
    ASSERT_EQ(window.Painted(), 1);
    window.Change();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Painted() == 1; }));
}

// Work that a pass draws runs once per pass, however often it was asked
// for, and what it marks dirty is painted in that same pass.
TEST(FramePacerTest, ARequestedPassDrawsItsChangesOncePerFrame) {
    PacedWindow window(kHour);
    int drawn = 0;
    window.Pacer().BeforePass = [&] {
        ++drawn;
        window.Child()->update();
    };
    window.Pacer().RequestPass();
    EXPECT_EQ(window.Painted(), 1);
    EXPECT_EQ(drawn, 1);

    window.Pacer().RequestPass();
    window.Pacer().RequestPass();
    EXPECT_EQ(window.Painted(), 0);
    EXPECT_EQ(drawn, 1);
    window.Pacer().PaintHeld();
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(window.Painted(), 1);

    window.Pacer().PaintHeld();
    window.Change();
    window.Pacer().PaintHeld();
    EXPECT_EQ(drawn, 2);
}

} // namespace
