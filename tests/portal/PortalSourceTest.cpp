// The portal source against the fake portal and test producers: when the
// user is asked, what a grant, a refusal and a revocation do, what the
// portal is asked for, and the pixels a drag reads on monitors at scales 1
// and 1.5 side by side.
#include "PortalFixture.h"

#include <cmath>
#include <filesystem>

namespace {

TEST_F(PortalTest, TheFirstDragAsksAndAGrantServesLaterDragsLiveWithoutAsking) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    EXPECT_EQ(source->State(), CaptureState::Ready);
    EXPECT_FALSE(source->HasSession());

    ASSERT_NO_FATAL_FAILURE(Grant());
    const std::string firstToken = StoredToken();
    EXPECT_EQ(portal->DialogsShown(), 1);
    // Nothing is captured between drags.
    EXPECT_FALSE(source->HasSession());

    // The window's client area at (100, 50): the press at (30, 40) in it is
    // where the cast reports the pointer, (130, 90).
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    EXPECT_EQ(portal->LastSelectOptions().value("restore_token").toString().toStdString(),
              firstToken);
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
    EXPECT_EQ(portal->DialogsShown(), 1);
    EXPECT_EQ(portal->SessionsOpen(), 1);

    source->TrackPointer(WindowEvent(10.5, 20.75));
    const auto pointer = source->PointerPosition(PointerFrom::LastEvent);
    ASSERT_EQ(pointer, (ScreenPoint{110, 70}));
    EXPECT_EQ(source->ReadPixel(110, 70), MonitorColour(110, 70));
    Image zoom(105, 73);
    ASSERT_TRUE(source->CopyRect(110 - 52, 70 - 36, zoom, 0xFF000000u));
    for (int y = 0; y < 73; ++y)
        for (int x = 0; x < 105; ++x)
            ASSERT_EQ(zoom.Pixel(x, y), 0xFF000000u | MonitorPattern(58 + x, 34 + y))
                << x << "," << y;

    source->EndDrag();
    EXPECT_FALSE(source->Capturing());
    EXPECT_TRUE(WaitFor([&] { return portal->SessionsOpen() == 0; }));
    // Each session hands back a new token for the next.
    EXPECT_NE(StoredToken(), firstToken);
    EXPECT_TRUE(portal->ValidTokens().contains(QString::fromStdString(StoredToken())));
}

// The cast's thread may see a move before the window does: reports run
// one step ahead of the window's events from the first frame on.
TEST_F(PortalTest, PointerReportsAheadOfTheWindowsEventsStillPlaceTheWindowExactly) {
    TestProducer& monitor = AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    const std::pair<double, double> path[] = {{30, 40}, {36.5, 41},  {41, 47.25},
                                              {49, 50}, {50.75, 58}, {61, 60}};
    // The window's client area at (100, 50).
    const auto report = [&](std::size_t step) {
        return TestProducer::Cursor{int(std::lround(100 + path[step].first)),
                                    int(std::lround(50 + path[step].second))};
    };
    ASSERT_TRUE(WaitFor([&] {
        monitor.SendFrame([](int x, int y) { return MonitorPattern(x, y); }, report(1));
        return source->EveryMonitorShown();
    }));
    for (std::size_t step = 1; step + 1 < std::size(path); ++step) {
        ASSERT_TRUE(monitor.SendCursorOnly(report(step + 1)));
        source->TrackPointer(WindowEvent(path[step].first, path[step].second));
    }
    source->TrackPointer(WindowEvent(path[5].first, path[5].second));
    EXPECT_TRUE(WaitFor([&] {
        return source->PointerPosition(PointerFrom::LastEvent) == ScreenPoint{161, 110};
    })) << "the pointer at rest";
    EXPECT_EQ(source->ReadPixel(161, 110), MonitorColour(161, 110));
    source->EndDrag();
}

TEST_F(PortalTest, TheCastIsAskedForEveryMonitorThePointerAsMetadataAndAPermissionUntilRevoked) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Grant));
    const QVariantMap options = portal->LastSelectOptions();
    EXPECT_EQ(options.value("types").toUInt(), 1u);
    EXPECT_EQ(options.value("multiple").toBool(), true);
    EXPECT_EQ(options.value("cursor_mode").toUInt(), 4u);
    EXPECT_EQ(options.value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(options.contains("restore_token"));
}

TEST_F(PortalTest, ARefusalIsToldByTheNextDragAndTheDragAfterAsksAgain) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Refuse));
    ASSERT_TRUE(WaitFor([&] { return portal->SessionsOpen() == 0 && !portal->DialogOpen(); }));

    source->BeginDrag(WindowEvent(1, 1));
    ASSERT_TRUE(WaitFor([&] { return source->State() == CaptureState::Unavailable; }));
    EXPECT_EQ(source->UnavailableReason(), "The permission to share the screen was refused.");
    source->EndDrag();
    EXPECT_EQ(portal->DialogsShown(), 1);

    ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Grant));
    EXPECT_EQ(portal->DialogsShown(), 2);
    EXPECT_TRUE(WaitFor([&] { return !StoredToken().empty(); }));
}

TEST_F(PortalTest, AFailedStartIsToldLikeARefusal) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Fail));
    ASSERT_TRUE(WaitFor([&] { return !portal->DialogOpen() && portal->SessionsOpen() == 0; }));
    source->BeginDrag(WindowEvent(1, 1));
    EXPECT_EQ(source->State(), CaptureState::Unavailable);
    EXPECT_EQ(source->UnavailableReason(), "The desktop could not start a screen cast.");
    source->EndDrag();
}

TEST_F(PortalTest, SharingStoppedByTheDesktopMidDragIsToldAndThePermissionForgotten) {
    TestProducer& monitor = AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));

    portal->CloseSessionsByDesktop();
    ASSERT_TRUE(WaitFor([&] { return source->State() == CaptureState::Unavailable; }));
    EXPECT_EQ(source->UnavailableReason(), "The desktop stopped sharing the screen.");
    EXPECT_EQ(StoredToken(), "");
    source->EndDrag();
    (void)monitor;

    // The next drag asks again.
    source->BeginDrag(WindowEvent(1, 1));
    EXPECT_EQ(source->State(), CaptureState::Asking);
    source->EndDrag();
    EXPECT_TRUE(WaitFor([&] { return portal->DialogOpen(); }));
    EXPECT_EQ(portal->DialogsShown(), 2);
}

TEST_F(PortalTest, APortalWithoutScreenCastOrWithoutPointerMetadataMakesTheScreenUnavailable) {
    struct Case {
        bool offerScreenCast;
        uint cursorModes;
        std::string reason;
    };
    const Case cases[] = {
        {false, 7, "The desktop portal offers no screen cast."},
        {true, 3, "The desktop's screen cast does not report the pointer position."},
    };
    for (const Case& c : cases) {
        portal->offerScreenCast = c.offerScreenCast;
        portal->cursorModes = c.cursorModes;
        ASSERT_NO_FATAL_FAILURE(StartSource());
        source->BeginDrag(WindowEvent(1, 1));
        EXPECT_EQ(source->State(), CaptureState::Unavailable);
        EXPECT_EQ(source->UnavailableReason(), c.reason);
        source->EndDrag();
        EXPECT_EQ(portal->SessionsStarted(), 0);
    }
}

TEST_F(PortalTest, TheRestoreTokenSurvivesARestartAndSparesTheDialog) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_TRUE(std::filesystem::exists(TokenPath()));

    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
    EXPECT_EQ(source->ReadPixel(130, 90), MonitorColour(130, 90));
    source->EndDrag();
    EXPECT_EQ(portal->DialogsShown(), 1);
}

TEST_F(PortalTest, WithoutATokenHandedBackTheGrantedSessionIsKeptForTheRun) {
    AddMonitor(0, 0, 800, 600);
    portal->handBackTokens = false;
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Grant));
    ASSERT_TRUE(WaitFor([&] { return !portal->DialogOpen(); }));
    EXPECT_TRUE(WaitFor([&] { return source->HasSession(); }));
    for (int drag = 0; drag < 2; ++drag) {
        ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
        ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
        EXPECT_EQ(source->ReadPixel(130, 90), MonitorColour(130, 90));
        source->EndDrag();
        EXPECT_FALSE(source->Capturing());
    }
    EXPECT_EQ(portal->DialogsShown(), 1);
    EXPECT_EQ(portal->SessionsStarted(), 1);
    EXPECT_EQ(StoredToken(), "");
}

// A monitor at scale 1 at (0, 0) and one at scale 1.5 to its right, 800 x
// 600 units each; the window's client area at (700, 50), across both.
class SideBySideTest : public PortalTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PortalTest::SetUp());
        AddMonitor(0, 0, 800, 600);
        AddMonitor(800, 0, 800, 600, 1.5);
        ASSERT_NO_FATAL_FAILURE(StartSource());
        ASSERT_NO_FATAL_FAILURE(Grant());
    }

    struct Pick {
        double windowX, windowY;
        int monitor;
        int frameX, frameY;
    };
    void ExpectPicks(const std::vector<Pick>& picks) {
        for (const Pick& p : picks) {
            source->TrackPointer(WindowEvent(p.windowX, p.windowY));
            const auto pointer = source->PointerPosition(PointerFrom::LastEvent);
            ASSERT_TRUE(pointer) << p.windowX << "," << p.windowY;
            const int originX = p.monitor == 0 ? 0 : 800;
            EXPECT_EQ(*pointer, (ScreenPoint{originX + p.frameX, p.frameY}))
                << p.windowX << "," << p.windowY;
            EXPECT_EQ(source->ReadPixel(pointer->x, pointer->y),
                      MonitorColour(p.frameX, p.frameY, p.monitor))
                << p.windowX << "," << p.windowY;
        }
    }

    const std::vector<Pick> picks = {
        {0, 0, 0, 700, 50},       {99.99, 549.99, 0, 799, 599},   {100, 0, 1, 0, 75},
        {100.66, 0.66, 1, 0, 75}, {100.67, 0.67, 1, 1, 76},       {150.5, 10, 1, 75, 90},
        {151, 10.7, 1, 76, 91},   {899.99, 549.99, 1, 1199, 899}, {-700, -50, 0, 0, 0},
    };
};

TEST_F(SideBySideTest, PicksOnBothMonitorsAreExactWhenThePressIsOnTheMonitorAtScale1) {
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {730, 90}));
    ExpectPicks(picks);
    source->EndDrag();
}

// The press at (130.4, 40.2) is at (830.4, 90.2) on the desktop: physical
// (45.6, 135.3) on the scaled monitor, reported rounded as (46, 135).
TEST_F(SideBySideTest, PicksOnBothMonitorsAreExactWhenThePressIsOnTheMonitorAtScale1Point5) {
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(130.4, 40.2, 2));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(1, {46, 135}));
    ExpectPicks(picks);
    source->EndDrag();
}

TEST_F(SideBySideTest, APointerOffEveryMonitorPicksNothing) {
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {730, 90}));
    for (const auto& [x, y] :
         {std::pair{900.0, 10.0}, std::pair{10.0, 560.0}, std::pair{-701.0, 0.0}}) {
        source->TrackPointer(WindowEvent(x, y));
        EXPECT_EQ(source->PointerPosition(PointerFrom::LastEvent), std::nullopt) << x << "," << y;
        Image image(5, 5, 0xFF123456u);
        EXPECT_FALSE(source->CopyRect(0, 0, image, 0xFF000000u));
        EXPECT_EQ(source->ReadPixel(0, 0), std::nullopt);
    }
    source->EndDrag();
}

TEST_F(SideBySideTest, AZoomAtAMonitorsEdgeKeepsTheFillBeyondIt) {
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {730, 90}));
    source->TrackPointer(WindowEvent(99, 10));
    const auto pointer = source->PointerPosition(PointerFrom::LastEvent);
    ASSERT_EQ(pointer, (ScreenPoint{799, 60}));
    Image zoom(105, 73);
    ASSERT_TRUE(source->CopyRect(pointer->x - 52, pointer->y - 36, zoom, 0xFF000000u));
    for (int y = 0; y < 73; ++y) {
        for (int x = 0; x < 105; ++x) {
            const int frameX = 799 - 52 + x;
            const std::uint32_t want =
                frameX < 800 ? 0xFF000000u | MonitorPattern(frameX, 24 + y) : 0xFF000000u;
            ASSERT_EQ(zoom.Pixel(x, y), want) << x << "," << y;
        }
    }
    source->EndDrag();
}

} // namespace
