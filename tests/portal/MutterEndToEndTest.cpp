// End to end on a headless mutter: the program as a native Wayland client,
// the fake portal casting mutter's monitor through mutter's own screen-cast
// interface, and the pointer moved through mutter's remote-desktop
// interface.
#include "sampling/portal/PipeWireCapture.h"
#include "tests/portal/support/Mutter.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class MutterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.Start()) << session.Error();
        ASSERT_TRUE(mutter.Start(session, 800, 600)) << mutter.Error();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), QStringLiteral("test")));
        ASSERT_TRUE(bus->isConnected());
        pointer = std::make_unique<MutterPointer>(*bus);
        ASSERT_TRUE(pointer->Start());
        view = std::make_shared<FrameStore>(1);
        viewCapture = PipeWireCapture::Open(-1, {pointer->CastNode()}, view);
        ASSERT_TRUE(viewCapture);
    }
    void TearDown() override {
        viewCapture.reset();
        pointer.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 30000);
    }

    PrivateSession session;
    HeadlessMutter mutter;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<MutterPointer> pointer;
    std::shared_ptr<FrameStore> view;
    std::unique_ptr<PipeWireCapture> viewCapture;
    FramePixels frame;
};

TEST_F(MutterTest, MutterReportsThePointerInItsCast) {
    ASSERT_TRUE(WaitFor([&] { return view->TakeNewest(0, frame); }));
    EXPECT_EQ(frame.width, 800);
    for (const auto& [x, y] : {std::pair{100, 120}, std::pair{401, 333}}) {
        pointer->MoveTo(x, y);
        EXPECT_TRUE(WaitFor([&] {
            const CursorReport report = view->Cursor(0);
            return report.onMonitor && report.x == x && report.y == y;
        })) << view->Cursor(0).onMonitor << " " << view->Cursor(0).x << "," << view->Cursor(0).y;
    }
}

} // namespace
