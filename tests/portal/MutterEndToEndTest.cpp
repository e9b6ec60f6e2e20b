// End to end on a headless mutter: the program as a native Wayland client
// over a full-screen window showing the test pattern, the pointer moved
// through mutter's remote-desktop interface, the screen watched through a
// cast of the test's own. The program is served by the fake portal, which
// casts mutter's monitor through mutter's own screen-cast interface, and by
// the desktop portal of GNOME, as its users meet it.
#include "VeltroOnDesktop.h"
#include "screen/portal/PipeWireCapture.h"
#include "tests/portal/support/DesktopPortal.h"
#include "tests/portal/support/Mutter.h"
#include "tests/portal/support/Pattern.h"
#include "tests/portal/support/ScreenSearch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// mutter as the desktop: the pointer and keys driven through its
// remote-desktop interface, the screen watched through a cast of the test's
// own.
class MutterTest : public VeltroOnDesktop {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.Start()) << session.Error();
        logs.push_back(session.Folder() + "/mutter.log");
        ASSERT_TRUE(mutter.Start(session, kWidth, kHeight)) << mutter.Error();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), QStringLiteral("test")));
        ASSERT_TRUE(bus->isConnected());
        pointer = std::make_unique<MutterPointer>(*bus);
        ASSERT_TRUE(pointer->Start());
        view = std::make_shared<FrameStore>(1);
        viewCapture = PipeWireCapture::Open(-1, {pointer->CastNode()}, view);
        ASSERT_TRUE(viewCapture);
        ASSERT_NO_FATAL_FAILURE(BringThePointer());
    }

    // mutter adds the remote-desktop session's pointer to the seat at its
    // first motion. mutter 48 then gives the pointer to the surface under
    // it without telling that surface's client, neither once the client
    // takes the pointer nor at later motion within the surface: a window
    // that showed before gets no button. A user's desktop has its pointer
    // before any window shows.
    void BringThePointer() {
        ASSERT_TRUE(WaitForScreen([](const Frame& frame) { return frame.rect.width == kWidth; }));
        ASSERT_NO_FATAL_FAILURE(MovePointer(kWidth / 2, kHeight / 2));
    }
    void TearDown() override {
        VeltroOnDesktop::TearDown();
        viewCapture.reset();
        pointer.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    }

    std::vector<std::string> Environment() const override {
        std::vector<std::string> environment = session.Environment();
        environment.insert(environment.end(),
                           {"WAYLAND_DISPLAY=" + mutter.WaylandDisplay(), "QT_QPA_PLATFORM=wayland",
                            "XDG_SESSION_TYPE=wayland"});
        return environment;
    }

    bool TakeScreen(Frame& frame) override {
        view->TakeNewest(0, frame);
        return !frame.Empty();
    }

    void MovePointer(double x, double y) override {
        pointer->MoveTo(x, y);
        ASSERT_TRUE(WaitFor([&] {
            const CursorReport report = view->Cursor(0);
            return report.onMonitor && report.x == int(std::lround(x)) &&
                   report.y == int(std::lround(y));
        })) << x
            << "," << y;
    }

    void Button(bool pressed) override { pointer->Button(pressed); }

    void CloseWindowKeys() override {
        constexpr std::uint32_t kAlt = 0xFFE9;
        constexpr std::uint32_t kF4 = 0xFFC1;
        for (const auto& [key, pressed] : {std::pair{kAlt, true}, std::pair{kF4, true},
                                           std::pair{kF4, false}, std::pair{kAlt, false}})
            pointer->Key(key, pressed);
    }

    HeadlessMutter mutter;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<MutterPointer> pointer;
    std::shared_ptr<FrameStore> view;
    std::unique_ptr<PipeWireCapture> viewCapture;
};

TEST_F(MutterTest, MutterReportsThePointerInItsCast) {
    ASSERT_TRUE(WaitForScreen([](const Frame& frame) { return frame.rect.width == kWidth; }));
    for (const auto& [x, y] : {std::pair{100, 120}, std::pair{401, 333}}) {
        pointer->MoveTo(x, y);
        EXPECT_TRUE(WaitFor([&] {
            const CursorReport report = view->Cursor(0);
            return report.onMonitor && report.x == x && report.y == y;
        })) << view->Cursor(0).x
            << "," << view->Cursor(0).y;
    }
}

// Which portal serves the program.
enum class Portal {
    // The fake portal, which grants every request at once.
    Fake,
    // The desktop portal that GNOME users meet: the real xdg-desktop-portal,
    // which picks xdg-desktop-portal-gnome for XDG_CURRENT_DESKTOP=GNOME. Its
    // "Screen Share" dialog is found on the test's view of the screen and
    // answered with the pointer, as a user answers it.
    Gnome,
};

void PrintTo(Portal portal, std::ostream* out) {
    *out << (portal == Portal::Fake ? "FakePortal" : "GnomePortal");
}

std::string PortalName(const ::testing::TestParamInfo<Portal>& info) {
    return ::testing::PrintToString(info.param);
}

class VeltroOnMutterTest : public MutterTest, public ::testing::WithParamInterface<Portal> {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MutterTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ShowPatternAndPrepareProgram());
        if (GetParam() == Portal::Fake)
            ASSERT_NO_FATAL_FAILURE(StartFakePortal());
        else
            ASSERT_NO_FATAL_FAILURE(StartGnomePortal());
    }
    void TearDown() override {
        MutterTest::TearDown();
        desktopPortal.Stop();
        fakePortal.Stop();
        if (outputFd >= 0)
            ::close(outputFd);
    }

    void StartFakePortal() {
        portalLog = session.Folder() + "/fake-portal.out";
        logs.insert(logs.end(), {portalLog, session.Folder() + "/fake-portal.log"});
        outputFd = ::open(portalLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_TRUE(fakePortal.Start({FAKE_PORTAL}, Environment(),
                                     session.Folder() + "/fake-portal.log", outputFd));
        ASSERT_TRUE(PollUntil([&] { return PortalEvents("ready") == 1; }));
    }

    void StartGnomePortal() {
        std::vector<std::string> environment = Environment();
        environment.push_back("XDG_CURRENT_DESKTOP=GNOME");
        ASSERT_TRUE(desktopPortal.Start(session, environment, DesktopPortal::kGnome))
            << desktopPortal.Error();
        logs.insert(logs.end(), desktopPortal.Logs().begin(), desktopPortal.Logs().end());
    }

    // How often the fake portal told `event`.
    int PortalEvents(const std::string& event) const {
        std::ifstream log(portalLog);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line == event;
        return count;
    }

    std::optional<GnomeShareDialog> DialogShown(int timeoutMs = 30000) {
        std::optional<GnomeShareDialog> dialog;
        WaitForScreen(
            [&](const Frame& frame) {
                return (dialog = GnomeShareDialog::Find(frame)).has_value();
            },
            timeoutMs);
        return dialog;
    }

    bool NoDialogShown() {
        return WaitForScreen(
            [](const Frame& frame) { return !GnomeShareDialog::Find(frame).has_value(); });
    }

    // The desktop asks for the first time: the fake portal tells it, and
    // GNOME's dialog shows.
    bool Asked(int dialogsBefore) {
        if (GetParam() == Portal::Fake)
            return PollUntil([&] { return PortalEvents("dialog") > dialogsBefore; }, 10000);
        return DialogShown(10000).has_value();
    }

    // The first drag of a run without a kept permission asks and changes
    // nothing; the permission granted, the program keeps it.
    void AskFirst() {
        const int dialogs = PortalEvents("dialog");
        const Point slot = ClientPoint(205, 60);
        const Point target = Target(17, 23);
        ASSERT_NO_FATAL_FAILURE(MovePointer(slot.x, slot.y));
        // A press at once after the window first shows may reach mutter
        // before the window takes input on a loaded machine: press again
        // then.
        bool asked = false;
        for (int press = 0; press < 3 && !asked; ++press) {
            Button(true);
            asked = Asked(dialogs);
            if (!asked)
                Button(false);
        }
        ASSERT_TRUE(asked) << "the drag asked nothing";
        ASSERT_NO_FATAL_FAILURE(MovePointer(target.x, target.y));
        Button(false);
        if (GetParam() == Portal::Gnome) {
            ASSERT_NO_FATAL_FAILURE(AcceptTheDialog());
        }
        ASSERT_TRUE(PollUntil([&] { return fs::exists(TokenPath()); }))
            << "the program kept no permission";
        EXPECT_TRUE(Slot1Shows(kSlot1Colour)) << "the drag that asked changed slot 1";
        EXPECT_TRUE(AskedOnce());
    }

    // Shares the monitor, "Remember this selection" left ticked as it comes.
    // GNOME 43 lists the monitor unchosen; GNOME 48 comes with a lone
    // monitor chosen, which a click would unchoose.
    void AcceptTheDialog() {
        std::optional<GnomeShareDialog> dialog = DialogShown();
        ASSERT_TRUE(dialog) << "no dialog";
        EXPECT_TRUE(dialog->rememberTicked);
        ASSERT_FALSE(dialog->monitor.Empty()) << "the dialog lists no monitor";
        if (!dialog->monitorChosen) {
            ASSERT_NO_FATAL_FAILURE(
                MovePointer(dialog->monitor.CentreX(), dialog->monitor.CentreY()));
            Click();
        }
        ASSERT_TRUE(WaitForScreen([&](const Frame& frame) {
            return (dialog = GnomeShareDialog::Find(frame)) && dialog->shareSensitive;
        })) << "with the monitor chosen, \"Share\" is not sensitive";
        EXPECT_TRUE(dialog->rememberTicked);
        ASSERT_NO_FATAL_FAILURE(MovePointer(dialog->share.CentreX(), dialog->share.CentreY()));
        Click();
        ASSERT_TRUE(NoDialogShown()) << "the dialog stayed";
        ++dialogsAnswered;
    }

    // The desktop asked once in the test, and shows no dialog now.
    ::testing::AssertionResult AskedOnce() {
        const int asked = GetParam() == Portal::Fake ? PortalEvents("dialog") : dialogsAnswered;
        if (asked != 1)
            return ::testing::AssertionFailure() << "the desktop asked " << asked << " times";
        if (GetParam() == Portal::Gnome && !NoDialogShown())
            return ::testing::AssertionFailure() << "a dialog shows";
        return ::testing::AssertionSuccess();
    }

    ChildProcess fakePortal;
    DesktopPortal desktopPortal;
    std::string portalLog;
    int outputFd = -1;
    int dialogsAnswered = 0;
};

TEST_P(VeltroOnMutterTest, AColourDragPicksTheColourUnderThePointerAtTheRelease) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    const Point target = Target(-23, 11);
    ASSERT_TRUE(ScreenShows(target, MonitorPattern(target.x, target.y)));
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
    EXPECT_TRUE(Slot1Shows(MonitorPattern(target.x, target.y)));
    EXPECT_TRUE(PollUntil([&] { return !CaptureLinked(); })) << "the capture ends with the drag";
    if (GetParam() == Portal::Fake) {
        EXPECT_TRUE(PollUntil([&] { return PortalEvents("closed") == PortalEvents("open"); }))
            << "the session ends with the drag";
    }
    EXPECT_TRUE(AskedOnce());
}

TEST_P(VeltroOnMutterTest, AZoomDragShowsThePatternAroundTheReleaseEnlargedFourTimes) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    const Point target = Target(-31, 9);
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(60, 44), target));
    EXPECT_TRUE(ZoomShowsAround(target));
}

TEST_P(VeltroOnMutterTest, TheRestoreTokenSparesTheDialogInTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    veltro.Stop();
    ASSERT_TRUE(WindowGone()) << "the first run's window stayed";
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    const Point target = Target(5, -7);
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
    EXPECT_TRUE(Slot1Shows(MonitorPattern(target.x, target.y)));
    EXPECT_TRUE(AskedOnce());

    // Closed as a user closes it, the program writes its settings: the
    // picked colour in slot 1 and nothing else new.
    const std::string written = CloseAndReadSettings();
    EXPECT_EQ(written, SettingsWithSlot1(MonitorPattern(target.x, target.y)));
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3) << written;
    EXPECT_TRUE(fs::exists(TokenPath()));
}

INSTANTIATE_TEST_SUITE_P(, VeltroOnMutterTest, ::testing::Values(Portal::Fake, Portal::Gnome),
                         PortalName);

// A live drag (Snap off): a press on the zoom viewer or on slot 1, moves
// of exactly 50 px along a line, and the pointer left resting.
struct LiveDrag {
    bool zoom = false;
    Point from;
    Point step;
    int moves = 0;
    Point Rest() const { return {from.x + moves * step.x, from.y + moves * step.y}; }
};

std::ostream& operator<<(std::ostream& out, const LiveDrag& drag) {
    return out << (drag.zoom ? "zoom" : "slot") << " drag from " << drag.from.x << ","
               << drag.from.y << " by " << drag.moves << " x " << drag.step.x << "," << drag.step.y;
}

// `count` live drags, in turn on the zoom viewer and on slot 1, pressed at
// points of the viewer that differ, each resting on a pattern pixel of its
// own, away from the window (the size of its client area and more for its
// frame) with the whole zoom on the pattern. Equal steps are where a
// pointer report paired with an event one move off explains the path as
// well as the right pairing does.
std::vector<LiveDrag> LiveDrags(Point client, std::size_t count) {
    const Point steps[] = {{50, 0},  {0, 50},   {30, 40},  {40, 30},  {-30, 40},  {-40, 30},
                           {-50, 0}, {0, -50},  {30, -40}, {40, -30}, {-30, -40}, {-40, -30},
                           {14, 48}, {-48, 14}, {48, -14}, {-14, -48}};
    const auto clear = [&](Point at) {
        const bool onPattern =
            at.x >= 56 && at.x < kWidth - 56 && at.y >= 40 && at.y < kHeight - 40;
        const bool byWindow = at.x > client.x - 80 && at.x < client.x + 233 + 80 &&
                              at.y > client.y - 110 && at.y < client.y + 185 + 60;
        return onPattern && !byWindow;
    };
    std::vector<LiveDrag> drags;
    std::set<std::pair<int, int>> rests;
    for (int k = 0; drags.size() < count && k < 100000; ++k) {
        LiveDrag drag;
        drag.zoom = drags.size() % 2 == 0;
        const Point offset{k * 7 % 16, k * 11 % 31};
        drag.from = drag.zoom ? Point{client.x + 20 + offset.x, client.y + 20 + offset.y}
                              : Point{client.x + 196 + offset.x, client.y + 44 + offset.y};
        drag.step = steps[k * 5 % std::size(steps)];
        drag.moves = 3 + k % 6;
        const Point rest = drag.Rest();
        if (clear(rest) && rests.insert({rest.x, rest.y}).second)
            drags.push_back(drag);
    }
    return drags;
}

class LiveDragsOnMutterTest : public VeltroOnMutterTest {
  protected:
    // How long a drag's view may take to show where the pointer rests: a
    // bound for a loaded machine; a view that shows it ends the wait at once.
    static constexpr int kSettleMs = 10000;

    void StartLiveVeltro() {
        std::ofstream(folder + "/settings.ini", std::ios::binary) << kLiveSettings;
        ASSERT_NO_FATAL_FAILURE(StartVeltro());
        ASSERT_NO_FATAL_FAILURE(AskFirst());
    }

    // Lets the pointer rest, then releases the drag: nothing when its view
    // showed the pixel where the pointer rests, while it rested and once
    // released; otherwise what it showed.
    std::optional<std::string> RestAndRelease(const LiveDrag& drag) {
        const Point rest = drag.Rest();
        const bool atRest = drag.zoom ? bool(ZoomShowsAround(rest, true, kSettleMs))
                                      : bool(Slot1Shows(MonitorPattern(rest.x, rest.y), kSettleMs));
        const std::optional<Point> shown = drag.zoom ? ZoomCentrePixel() : Slot1Pixel();
        Button(false);
        const bool released = drag.zoom
                                  ? bool(ZoomShowsAround(rest, false, kSettleMs))
                                  : bool(Slot1Shows(MonitorPattern(rest.x, rest.y), kSettleMs));
        if (atRest && released)
            return std::nullopt;
        std::ostringstream told;
        told << drag << (atRest ? ": right at rest, wrong once released" : ": at rest shows ");
        if (!atRest && shown)
            told << shown->x - rest.x << "," << shown->y - rest.y << " off the rest";
        else if (!atRest)
            told << "no pattern pixel";
        return told.str();
    }
};

TEST_P(LiveDragsOnMutterTest, EveryLiveDragShowsThePixelWhereThePointerRests) {
    ASSERT_NO_FATAL_FAILURE(StartLiveVeltro());
    const std::vector<LiveDrag> drags = LiveDrags(client, 300);
    ASSERT_EQ(drags.size(), 300u);
    std::vector<std::string> wrong;
    for (const LiveDrag& drag : drags) {
        SCOPED_TRACE(::testing::PrintToString(drag));
        ASSERT_NO_FATAL_FAILURE(PressAndMove(drag.from, drag.step, drag.moves));
        if (std::optional<std::string> view = RestAndRelease(drag))
            wrong.push_back(*view);
        ASSERT_TRUE(PollUntil([&] { return !CaptureLinked(); }))
            << "the capture ends with the drag";
    }
    std::ostringstream listed;
    for (const std::string& view : wrong)
        listed << "\n  " << view;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << drags.size()
                               << " drags showed another pixel:" << listed.str();
    EXPECT_TRUE(AskedOnce());
}

// Through the desktop portal that GNOME users meet.
INSTANTIATE_TEST_SUITE_P(, LiveDragsOnMutterTest, ::testing::Values(Portal::Gnome), PortalName);

} // namespace
