// The drag's X11 motion route, fed XInput 2 events as the X server sends
// them: which it takes and hands to the pressed box, and which it leaves to
// Qt so that nothing overtakes a press or a release that Qt still holds.
#include "ui/TPaintBox.h"
#include "ui/X11MotionRoute.h"

#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr std::uint8_t kInputOpcode = 131;
constexpr std::uint16_t kMasterPointer = 2;
constexpr std::uint16_t kSlavePointer = 6;
constexpr std::uint16_t kOtherMaster = 9;

xcb_input_fp1616_t Fixed(double value) { return xcb_input_fp1616_t(value * 65536); }

struct Received {
    PointerEvent at;
    Qt::KeyboardModifiers shift;
};

class MotionRouteTest : public ::testing::Test {
  protected:
    MotionRouteTest() {
        window_.resize(200, 100);
        box_->setGeometry(10, 10, 50, 50);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        box_->OnMouseMove = [this](TPaintBox*, Qt::KeyboardModifiers shift, const PointerEvent& at) {
            received_.push_back({at, shift});
        };
    }

    xcb_input_button_press_event_t Event(std::uint16_t type, std::uint16_t device,
                                         std::uint16_t source, double rootX = 0,
                                         double rootY = 0) const {
        xcb_input_button_press_event_t event{};
        event.response_type = XCB_GE_GENERIC;
        event.extension = kInputOpcode;
        event.event_type = type;
        event.deviceid = device;
        event.sourceid = source;
        event.event = xcb_window_t(window_.winId());
        event.root_x = Fixed(rootX);
        event.root_y = Fixed(rootY);
        event.event_x = Fixed(rootX - 100);
        event.event_y = Fixed(rootY - 50);
        return event;
    }

    // Whether the route took the event from Qt.
    bool Send(xcb_input_button_press_event_t event) {
        return route_.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    }
    bool Motion(double rootX, double rootY, std::uint16_t device = kMasterPointer) {
        return Send(Event(XCB_INPUT_MOTION, device, kSlavePointer, rootX, rootY));
    }

    // The press as the server reports it to Qt, from the master pointer and
    // from the slave behind it, then the drag that Qt's press starts.
    void PressAndFollow() {
        EXPECT_FALSE(Send(Event(XCB_INPUT_BUTTON_PRESS, kMasterPointer, kSlavePointer)));
        EXPECT_FALSE(Send(Event(XCB_INPUT_BUTTON_PRESS, kSlavePointer, kSlavePointer)));
        route_.Follow(box_);
    }

    QWidget window_;
    TPaintBox* box_ = new TPaintBox(&window_);
    X11MotionRoute route_{kInputOpcode};
    std::vector<Received> received_;
};

TEST_F(MotionRouteTest, TheDragsMovesReachTheBoxWithTheirExactPixel) {
    PressAndFollow();
    ASSERT_TRUE(Motion(601.75, 403.25));
    auto shifted = Event(XCB_INPUT_MOTION, kMasterPointer, kSlavePointer, 602, 404);
    shifted.mods.effective = XCB_MOD_MASK_SHIFT;
    ASSERT_TRUE(Send(shifted));

    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].at.physicalPixel, (ScreenPoint{601, 403}));
    EXPECT_EQ(PhysicalPixelOf(received_[0].at), (ScreenPoint{601, 403}));
    EXPECT_DOUBLE_EQ(received_[0].at.windowX, 501.75 / received_[0].at.ratio);
    EXPECT_EQ(received_[0].shift, Qt::KeyboardModifiers());
    EXPECT_EQ(received_[1].at.physicalPixel, (ScreenPoint{602, 404}));
    EXPECT_EQ(received_[1].shift, Qt::ShiftModifier);
}

TEST_F(MotionRouteTest, EventsThatAreNotTheDragsOwnMovesAreLeftToQt) {
    // Before any drag.
    EXPECT_FALSE(Motion(5, 5));
    PressAndFollow();
    EXPECT_FALSE(Motion(5, 5, kSlavePointer));
    EXPECT_FALSE(Motion(5, 5, kOtherMaster));
    auto emulated = Event(XCB_INPUT_MOTION, kMasterPointer, kSlavePointer, 5, 5);
    emulated.flags = XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED;
    EXPECT_FALSE(Send(emulated));
    auto elsewhere = Event(XCB_INPUT_MOTION, kMasterPointer, kSlavePointer, 5, 5);
    elsewhere.event = xcb_window_t(window_.winId()) + 1;
    EXPECT_FALSE(Send(elsewhere));
    auto otherExtension = Event(XCB_INPUT_MOTION, kMasterPointer, kSlavePointer, 5, 5);
    otherExtension.extension = kInputOpcode + 1;
    EXPECT_FALSE(Send(otherExtension));
    EXPECT_FALSE(route_.nativeEventFilter("windows_generic_MSG", nullptr, nullptr));
    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(Motion(5, 5));
}

// Qt delivers a press or a release after the events it has queued; a move
// that came after it must wait behind it, so the rest of the drag goes
// through Qt. So do the moves after the drag ended.
TEST_F(MotionRouteTest, AfterAButtonChangesOrTheDragEndsMovesGoThroughQt) {
    for (const std::uint16_t change :
         {std::uint16_t(XCB_INPUT_BUTTON_RELEASE), std::uint16_t(XCB_INPUT_BUTTON_PRESS)}) {
        SCOPED_TRACE(change);
        PressAndFollow();
        ASSERT_TRUE(Motion(5, 5));
        EXPECT_FALSE(Send(Event(change, kMasterPointer, kSlavePointer)));
        EXPECT_FALSE(Motion(6, 6));
    }
    PressAndFollow();
    route_.Stop();
    EXPECT_FALSE(Motion(7, 7));
    EXPECT_EQ(received_.size(), 2u);
}

TEST_F(MotionRouteTest, ABoxWithoutAMoveHandlerOrGoneLeavesItsMovesToQt) {
    PressAndFollow();
    box_->OnMouseMove = nullptr;
    EXPECT_FALSE(Motion(5, 5));
    delete box_;
    box_ = nullptr;
    EXPECT_FALSE(Motion(5, 5));
}

TEST(MotionRouteWithoutInput, RoutesNothing) {
    QWidget window;
    auto* box = new TPaintBox(&window);
    window.show();
    int moves = 0;
    box->OnMouseMove = [&](TPaintBox*, Qt::KeyboardModifiers, const PointerEvent&) { ++moves; };
    X11MotionRoute route;
    route.Follow(box);
    xcb_input_button_press_event_t motion{};
    motion.response_type = XCB_GE_GENERIC;
    motion.event_type = XCB_INPUT_MOTION;
    motion.event = xcb_window_t(window.winId());
    EXPECT_FALSE(route.nativeEventFilter("xcb_generic_event_t", &motion, nullptr));
    EXPECT_EQ(moves, 0);
}

} // namespace
