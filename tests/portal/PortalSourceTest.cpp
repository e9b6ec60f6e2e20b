// The portal source against the fake portal and test producers: when the
// user is asked, what a grant, a refusal and a revocation do, what the
// portal is asked for, the pixels a drag reads on monitors at scales 1 and
// 1.5 side by side and on a turned one, when a running drag is told of
// news, a cast without pictures, and a click quicker than the cast's start.
#include "PortalFixture.h"

#include <QTimer>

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

// Beyond the edge of the pointer's monitor a zoom pixel shows the pixel of
// whichever monitor holds its centre, and the fill only beyond the desktop.
TEST_F(SideBySideTest, AZoomAtAMonitorsEdgeShowsTheNeighboursPixelsAndTheFillBeyondTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {730, 90}));
    const double scales[] = {1, 1.5};
    const auto desktopPixel = [&](int home, double x, double y) -> std::uint32_t {
        const double centreX = 800 * home + (x + 0.5) / scales[home];
        const double centreY = (y + 0.5) / scales[home];
        const int monitor = centreX < 800 ? 0 : 1;
        if (centreX < 0 || centreX >= 1600 || centreY >= 600)
            return 0xFF000000u;
        const double scale = scales[monitor];
        return 0xFF000000u | MonitorPattern(int((centreX - 800 * monitor) * scale),
                                            int(centreY * scale), monitor);
    };
    struct Case {
        double windowX, windowY;
        int home;
        ScreenPoint pointer;
    };
    // Near the bottom right corner of the monitor at scale 1, and near the
    // left edge of the one at 1.5, whose pixel (1, 90) is at (801, 90).
    for (const Case& c : {Case{99, 539, 0, {799, 589}}, Case{100.67, 10, 1, {801, 90}}}) {
        source->TrackPointer(WindowEvent(c.windowX, c.windowY));
        ASSERT_EQ(source->PointerPosition(PointerFrom::LastEvent), c.pointer);
        Image zoom(105, 73);
        ASSERT_TRUE(source->CopyRect(c.pointer.x - 52, c.pointer.y - 36, zoom, 0xFF000000u));
        const int left = c.pointer.x - 800 * c.home - 52;
        const int top = c.pointer.y - 36;
        for (int y = 0; y < 73; ++y)
            for (int x = 0; x < 105; ++x)
                ASSERT_EQ(zoom.Pixel(x, y), desktopPixel(c.home, left + x, top + y))
                    << c.home << ": " << x << "," << y;
    }
    source->EndDrag();
}

// Serves a drag as the window does: the source's news is taken up from the
// event loop with a sample.
class NewsTest : public PortalTest {
  protected:
    void Listen() {
        source->OnUpdate = [this] {
            ++updates;
            QTimer::singleShot(0, &window, [this] { Sample(); });
        };
    }
    std::optional<TColor> Sample() {
        const auto pointer = source->PointerPosition(PointerFrom::LastEvent);
        return pointer ? source->ReadPixel(pointer->x, pointer->y) : std::nullopt;
    }
    // Sends a frame of `pattern` with the pointer at `cursor` until a sample
    // shows the pattern at (x, y) of the monitor; a frame is sent again only
    // when one was lost, so that none is on its way after.
    void SendUntilShown(TestProducer& monitor, const TestProducer::Pattern& pattern,
                        TestProducer::Cursor cursor, int x, int y) {
        const TColor colour = ColourFromPixel(0xFF000000u | pattern(x, y));
        ASSERT_TRUE(WaitFor([&] {
            monitor.SendFrame(pattern, cursor);
            return QTest::qWaitFor([&] { return Sample() == colour; }, 2000);
        }));
    }
    // The news posted so far has been delivered.
    static void Settle() { QCoreApplication::processEvents(); }

    int updates = 0;
    // Its samples end with the test.
    QObject window;
};

std::uint32_t Tinted(int x, int y, std::uint32_t tint) {
    return MonitorPattern(x, y) ^ tint;
}

TEST_F(NewsTest, AFrameThatCatchesUpWithAMoveIsToldOnceAndFramesAtRestAreNot) {
    TestProducer& monitor = AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
    const auto tint = [](std::uint32_t tint) {
        return [tint](int x, int y) { return Tinted(x, y, tint); };
    };
    ASSERT_NO_FATAL_FAILURE(SendUntilShown(monitor, tint(0x010101), {130, 90}, 130, 90));
    Listen();

    // The move's sample reads the frame from before it.
    source->TrackPointer(WindowEvent(60, 70));
    EXPECT_EQ(Sample(), ColourFromPixel(0xFF000000u | Tinted(160, 120, 0x010101)));
    ASSERT_TRUE(monitor.SendFrame(tint(0x020202), TestProducer::Cursor{160, 120}));
    ASSERT_TRUE(WaitFor([&] { return updates == 1; }));
    EXPECT_EQ(Sample(), ColourFromPixel(0xFF000000u | Tinted(160, 120, 0x020202)));

    // At rest: frames, pointer reports and a last frame that a sample shows.
    for (std::uint32_t t : {0x030303u, 0x040404u}) {
        ASSERT_TRUE(monitor.SendFrame(tint(t), TestProducer::Cursor{160, 120}));
        ASSERT_TRUE(monitor.SendCursorOnly(TestProducer::Cursor{160, 120}));
    }
    ASSERT_NO_FATAL_FAILURE(SendUntilShown(monitor, tint(0x050505), {160, 120}, 160, 120));
    Settle();
    EXPECT_EQ(updates, 1);

    source->TrackPointer(WindowEvent(61, 70));
    ASSERT_TRUE(monitor.SendFrame(tint(0x060606), TestProducer::Cursor{161, 120}));
    ASSERT_TRUE(WaitFor([&] { return updates == 2; }));
    source->EndDrag();
}

// Frames at 60 a second while the pointer rests, each one a repaint of the
// desktop: once the drag's view is current, none of them wakes it.
TEST_F(NewsTest, AStreamOfFramesWakesARestingDragOnlyUntilItsViewIsCurrent) {
    TestProducer& monitor = AddMonitor(0, 0, 320, 240);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    Listen();
    monitor.Tick([](int x, int y, int frame) { return MonitorPattern(x, y) ^ (frame & 0xFF); },
                 TestProducer::Cursor{130, 90});
    for (const auto& [x, y] : {std::pair{30.0, 40.0}, std::pair{50.0, 45.0}}) {
        SCOPED_TRACE(x);
        source->TrackPointer(WindowEvent(x, y));
        ASSERT_TRUE(WaitFor([&] { return updates > 0 && Sample(); }));
        Settle();
        const int caughtUp = updates;
        const int frames = monitor.FramesSent();
        ASSERT_TRUE(WaitFor([&] { return monitor.FramesSent() >= frames + 30; }));
        Settle();
        EXPECT_EQ(updates, caughtUp);
        updates = 0;
    }
    monitor.Tick(nullptr);
    source->EndDrag();
}

TEST_F(NewsTest, ACastThatSendsOnlyPointerReportsMakesTheScreenUnavailableAndTellsTheDragOnce) {
    TestProducer& monitor = AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    std::vector<CaptureState> told;
    source->OnUpdate = [&] { told.push_back(source->State()); };
    ASSERT_TRUE(WaitFor([&] {
        monitor.SendCursorOnly(TestProducer::Cursor{130, 90});
        return !told.empty();
    }));
    EXPECT_EQ(told, std::vector{CaptureState::Unavailable});
    EXPECT_EQ(source->UnavailableReason(), "The desktop sends no picture of the screen.");
    EXPECT_EQ(source->PointerPosition(PointerFrom::LastEvent), std::nullopt);
    source->EndDrag();
}

// A later run beside it, whose cast sends nothing either, tells when the
// bound has passed for both.
TEST_F(NewsTest, ARunWhoseCastShowedAPictureIsNotToldOfALaterSilence) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
    source->EndDrag();
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    Listen();

    AddMonitor(0, 0, 800, 600);
    portal->monitors.erase(portal->monitors.begin());
    const auto later = NewSource();
    later->BeginDrag(WindowEvent(30, 40));
    ASSERT_TRUE(WaitFor([&] { return later->State() == CaptureState::Unavailable; }));
    EXPECT_EQ(later->UnavailableReason(), "The desktop sends no picture of the screen.");
    Settle();
    EXPECT_EQ(source->State(), CaptureState::Ready);
    EXPECT_EQ(source->UnavailableReason(), "");
    later->EndDrag();
    source->EndDrag();
}

// The release of a click quicker than the session's start: the portal's
// answers, the stream and its first frames come while the sample waits.
TEST_F(NewsTest, AQuickClickWaitsForTheSessionAndItsFirstPicture) {
    TestProducer& monitor = AddMonitor(0, 0, 320, 240);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    monitor.Tick([](int x, int y, int) { return MonitorPattern(x, y); },
                 TestProducer::Cursor{130, 90});
    Listen();
    source->BeginDrag(WindowEvent(30, 40));
    source->TrackPointer(WindowEvent(30, 40));
    source->AwaitFreshFrame(FrameWanted::SinceLastMove);
    ASSERT_EQ(source->PointerPosition(PointerFrom::LastEvent), (ScreenPoint{130, 90}));
    EXPECT_EQ(source->ReadPixel(130, 90), MonitorColour(130, 90));
    monitor.Tick(nullptr);
    source->EndDrag();
}

TEST_F(NewsTest, ADragEndedWhileTheSampleWaitsEndsTheWait) {
    AddMonitor(0, 0, 800, 600);
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    source->BeginDrag(WindowEvent(30, 40));
    bool ended = false;
    QTimer::singleShot(0, &window, [&] {
        source->EndDrag();
        ended = true;
    });
    source->AwaitFreshFrame(FrameWanted::SinceLastMove);
    EXPECT_TRUE(ended) << "the sample waited in the event loop";
    EXPECT_EQ(source->PointerPosition(PointerFrom::LastEvent), std::nullopt);
    EXPECT_FALSE(source->Capturing());
    EXPECT_TRUE(WaitFor([&] { return portal->SessionsOpen() == 0; }));
}

// A monitor turned by 90 degrees: its buffers lie as the panel's rows, 800
// x 600, while the desktop shows it 600 x 800; the buffer's bottom row is
// the monitor's left column.
TEST_F(PortalTest, ATurnedMonitorIsReadAsTheDesktopShowsIt) {
    producers.push_back(std::make_unique<TestProducer>(800, 600));
    producers.back()->SetTransform(SPA_META_TRANSFORMATION_90);
    const auto node = producers.back()->NodeId();
    ASSERT_TRUE(node);
    portal->monitors.push_back({*node, 0, 0, 600, 800});
    ASSERT_NO_FATAL_FAILURE(StartSource());
    ASSERT_NO_FATAL_FAILURE(Grant());
    ASSERT_NO_FATAL_FAILURE(BeginLiveDrag(30, 40));
    ASSERT_NO_FATAL_FAILURE(SendUntilPlaced(0, {130, 90}));
    source->TrackPointer(WindowEvent(10.5, 720.75));
    const auto pointer = source->PointerPosition(PointerFrom::LastEvent);
    ASSERT_EQ(pointer, (ScreenPoint{110, 770}));
    EXPECT_EQ(source->ReadPixel(110, 770), MonitorColour(770, 599 - 110));
    source->EndDrag();
}

} // namespace
