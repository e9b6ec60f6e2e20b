// End to end on a headless mutter: the program as a native Wayland client,
// the fake portal casting mutter's monitor through mutter's own screen-cast
// interface, a full-screen window showing the test pattern, and the pointer
// moved through mutter's remote-desktop interface. The test watches the
// screen through a cast of its own.
#include "model/Colour.h"
#include "screen/portal/PipeWireCapture.h"
#include "tests/portal/support/Mutter.h"
#include "tests/portal/support/Pattern.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

class MutterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.Start()) << session.Error();
        ASSERT_TRUE(mutter.Start(session, kWidth, kHeight)) << mutter.Error();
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

    // Waits until the screen, as the test's own cast shows it, satisfies
    // `condition`.
    bool WaitForScreen(const std::function<bool(const Frame&)>& condition) {
        return WaitFor([&] {
            view->TakeNewest(0, screen);
            return !screen.Empty() && condition(screen);
        });
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> environment = session.Environment();
        environment.push_back("WAYLAND_DISPLAY=" + mutter.WaylandDisplay());
        environment.push_back("QT_QPA_PLATFORM=wayland");
        environment.push_back("XDG_SESSION_TYPE=wayland");
        return environment;
    }

    PrivateSession session;
    HeadlessMutter mutter;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<MutterPointer> pointer;
    std::shared_ptr<FrameStore> view;
    std::unique_ptr<PipeWireCapture> viewCapture;
    Frame screen;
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

// The slots' colours, none of which the pattern has (its red stays low).
constexpr std::uint32_t kSlot1 = 0x90F030;
const char* const kSettings =
    "[settings]\r\noptions=0,0,1,0,0,0,1,1,0\r\nothers=40,50,2105536,3207312,14696608\r\n";

struct Point {
    int x = 0;
    int y = 0;
};

// The program on mutter over the full-screen pattern, with the fake portal
// that grants every request.
class VeltroOnMutterTest : public MutterTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MutterTest::SetUp());
        portalLog = session.Folder() + "/fake-portal.out";
        ASSERT_TRUE(fakePortal.Start({FAKE_PORTAL}, Environment(),
                                     session.Folder() + "/fake-portal.log", Output(portalLog)));
        ASSERT_TRUE(PollUntil([&] { return PortalEvents("ready") == 1; }));
        ASSERT_TRUE(patternWindow.Start({PATTERN_WINDOW}, Environment(),
                                        session.Folder() + "/pattern.log"));
        ASSERT_TRUE(WaitForScreen([](const Frame& frame) {
            return frame.Pixel(3, 3) == (0xFF000000u | MonitorPattern(3, 3)) &&
                   frame.Pixel(kWidth - 4, kHeight - 4) ==
                       (0xFF000000u | MonitorPattern(kWidth - 4, kHeight - 4));
        })) << "the pattern window did not show";
        folder = session.Folder() + "/program";
        fs::create_directories(folder);
        fs::copy_file(VELTRO_BINARY, folder + "/veltro");
        std::ofstream(folder + "/settings.ini", std::ios::binary) << kSettings;
    }
    void TearDown() override {
        // What the helpers said, to tell why a test failed.
        if (HasFailure())
            for (const std::string& log :
                 {portalLog, session.Folder() + "/fake-portal.log", folder + "/veltro.log",
                  session.Folder() + "/mutter.log"}) {
                std::ifstream in(log);
                std::stringstream text;
                text << in.rdbuf();
                std::cerr << "---- " << log << "\n" << text.str() << "\n";
            }
        veltro.Stop();
        patternWindow.Stop();
        fakePortal.Stop();
        if (outputFd >= 0)
            ::close(outputFd);
        MutterTest::TearDown();
    }

    int Output(const std::string& path) {
        outputFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return outputFd;
    }

    // How often the fake portal told `event`.
    int PortalEvents(const std::string& event) const {
        std::ifstream log(portalLog);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line == event;
        return count;
    }

    std::string TokenPath() const {
        return session.StateFolder() + "/veltro/screencast-restore-token";
    }

    // Starts the program and finds its window on the screen by the area of
    // slot 1, whose visible part starts at (152, 40) of the client area.
    void StartVeltro() {
        ASSERT_TRUE(veltro.Start({folder + "/veltro"}, Environment(), folder + "/veltro.log"));
        ASSERT_TRUE(WaitForScreen([&](const Frame& frame) {
            Point first{kWidth, kHeight};
            int count = 0;
            for (int y = 0; y < frame.rect.height; ++y)
                for (int x = 0; x < frame.rect.width; ++x)
                    if (frame.Pixel(x, y) == (0xFF000000u | kSlot1)) {
                        first = {std::min(first.x, x), std::min(first.y, y)};
                        ++count;
                    }
            client = {first.x - 152, first.y - 40};
            // 65 x 57 less the 41 x 41 under slot 2.
            return count == 65 * 57 - 41 * 41;
        })) << "the program's window did not show; see "
            << folder << "/veltro.log";
    }

    Point ClientPoint(int x, int y) const { return {client.x + x, client.y + y}; }
    // A place on the pattern away from the program's window.
    Point Target(int dx, int dy) const {
        return {(client.x < kWidth / 2 ? kWidth - 200 : 60) + dx,
                (client.y < kHeight / 2 ? kHeight - 150 : 60) + dy};
    }

    // The program's capture runs: its stream is linked to a node.
    bool CaptureLinked() {
        const std::string links = RunTool({"pw-link", "--links"}, session.Environment());
        return links.find("|-> veltro:") != std::string::npos;
    }

    // A drag from `from` to `to` in uneven steps, as a hand moves; the
    // release comes once the program's capture runs.
    void Drag(Point from, Point to) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(from.x, from.y));
        pointer->Button(true);
        ASSERT_TRUE(PollUntil([&] { return CaptureLinked(); }));
        const double steps[] = {0.05, 0.2, 0.33, 0.5, 0.71, 0.8, 0.93, 1.0};
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            const double jitter = i + 1 < std::size(steps) ? double(i % 3) - 1 : 0;
            ASSERT_NO_FATAL_FAILURE(MovePointer(from.x + (to.x - from.x) * steps[i] + jitter,
                                                from.y + (to.y - from.y) * steps[i] - jitter));
        }
        pointer->Button(false);
    }

    // Moves the pointer and waits until mutter has it there.
    void MovePointer(double x, double y) {
        pointer->MoveTo(x, y);
        ASSERT_TRUE(WaitFor([&] {
            const CursorReport report = view->Cursor(0);
            return report.onMonitor && report.x == int(std::lround(x)) &&
                   report.y == int(std::lround(y));
        })) << x
            << "," << y;
    }

    // The first drag of a run without a kept permission asks; the fake
    // portal grants at once and the permission is kept.
    void AskFirst() {
        const int dialogs = PortalEvents("dialog");
        ASSERT_NO_FATAL_FAILURE(MovePointer(ClientPoint(60, 44).x, ClientPoint(60, 44).y));
        // A click at once after the window first shows may reach mutter
        // before the window takes input on a loaded machine: click again
        // then (the zoom viewer knows no double-click).
        bool asked = false;
        for (int click = 0; click < 3 && !asked; ++click) {
            pointer->Button(true);
            pointer->Button(false);
            asked = PollUntil([&] { return PortalEvents("dialog") > dialogs; }, 10000);
        }
        ASSERT_TRUE(asked) << "no drag asked for the screen";
        ASSERT_TRUE(PollUntil([&] { return fs::exists(TokenPath()); }));
        ASSERT_TRUE(PollUntil([&] { return PortalEvents("closed") == PortalEvents("open"); }));
        EXPECT_EQ(PortalEvents("dialog"), dialogs + 1);
    }

    bool ScreenShows(Point at, std::uint32_t colour) {
        return WaitForScreen([&](const Frame& frame) {
            return frame.Pixel(at.x, at.y) == (0xFF000000u | colour);
        });
    }

    ChildProcess fakePortal;
    ChildProcess patternWindow;
    ChildProcess veltro;
    std::string portalLog;
    std::string folder;
    int outputFd = -1;
    Point client;
};

TEST_F(VeltroOnMutterTest, AColourDragPicksTheColourUnderThePointerAtTheRelease) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    const Point target = Target(17, 23);
    ASSERT_TRUE(ScreenShows(target, MonitorPattern(target.x, target.y)));
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
    EXPECT_TRUE(ScreenShows(ClientPoint(205, 60), MonitorPattern(target.x, target.y)))
        << "slot 1 shows " << std::hex << screen.Pixel(client.x + 205, client.y + 60)
        << ", the pattern there is " << MonitorPattern(target.x, target.y);
    EXPECT_TRUE(PollUntil([&] { return PortalEvents("closed") == PortalEvents("open"); }))
        << "the cast ends with the drag";
    EXPECT_EQ(PortalEvents("dialog"), 1);
}

TEST_F(VeltroOnMutterTest, AZoomDragShowsThePatternAroundTheReleaseEnlargedFourTimes) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    const Point target = Target(-31, 9);
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(60, 44), target));
    // Viewer pixel (u, v) shows image pixel ((u + 157) / 4, (v + 109) / 4),
    // and image pixel (52, 36) is the one under the pointer.
    const auto expected = [&](int u, int v) {
        return 0xFF000000u |
               MonitorPattern(target.x + (u + 157) / 4 - 52, target.y + (v + 109) / 4 - 36);
    };
    const bool shown = WaitForScreen([&](const Frame& frame) {
        for (int v = 0; v < 73; ++v)
            for (int u = 0; u < 105; ++u)
                if (frame.Pixel(client.x + 8 + u, client.y + 8 + v) != expected(u, v))
                    return false;
        return true;
    });
    EXPECT_TRUE(shown) << "viewer centre shows " << std::hex
                       << screen.Pixel(client.x + 8 + 52, client.y + 8 + 36) << ", expected "
                       << expected(52, 36);
}

TEST_F(VeltroOnMutterTest, TheRestoreTokenSparesTheDialogInTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(AskFirst());
    veltro.Stop();
    ASSERT_TRUE(WaitForScreen([](const Frame& frame) {
        for (int y = 0; y < frame.rect.height; ++y)
            for (int x = 0; x < frame.rect.width; ++x)
                if (frame.Pixel(x, y) == (0xFF000000u | kSlot1))
                    return false;
        return true;
    })) << "the first run's window stayed";
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    const Point target = Target(5, -7);
    ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
    EXPECT_TRUE(ScreenShows(ClientPoint(205, 60), MonitorPattern(target.x, target.y)));
    EXPECT_EQ(PortalEvents("dialog"), 1);

    // Closed as a user closes it (Alt+F4), the program writes its settings:
    // the picked colour in slot 1 and nothing else new.
    constexpr std::uint32_t kAlt = 0xFFE9;
    constexpr std::uint32_t kF4 = 0xFFC1;
    for (const auto& [key, pressed] : {std::pair{kAlt, true}, std::pair{kF4, true},
                                       std::pair{kF4, false}, std::pair{kAlt, false}})
        pointer->Key(key, pressed);
    ASSERT_TRUE(PollUntil([&] { return !veltro.Running(); }));
    std::ifstream settings(folder + "/settings.ini", std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    // A Wayland window is never told its place: the stored one stays.
    const TColor picked = ColourFromPixel(0xFF000000u | MonitorPattern(target.x, target.y));
    const std::string written = text.str();
    EXPECT_EQ(written, "[settings]\r\noptions=0,0,1,0,0,0,1,1,0\r\nothers=40,50,2105536," +
                           std::to_string(picked) + ",14696608\r\n");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3) << written;
    EXPECT_TRUE(fs::exists(TokenPath()));
}

} // namespace
