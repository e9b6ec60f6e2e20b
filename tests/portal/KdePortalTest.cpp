// End to end through the desktop portal that KDE Plasma users meet: the real
// xdg-desktop-portal, which picks xdg-desktop-portal-kde for
// XDG_CURRENT_DESKTOP=KDE, on KWin's virtual backend, with the program as a
// native Wayland client. The pointer and keys come from KWin's fake input
// (wl-drive), the screen from KWin's ScreenShot2 interface, the window list
// from a KWin script. The portal's chooser is found by its window and on the
// screen, and answered with the pointer.
//
// The virtual backend renders with llvmpipe, and its casts send buffers that
// carry the pointer but no picture: a granted cast without a picture tells
// the user once, with the program's information box, and changes nothing.
// Where KWin composites without OpenGL (KWin 6 without a DRM render node)
// it offers neither screen shots nor casts, and the tests are skipped with
// what KWin tells.
#include "VeltroOnDesktop.h"
#include "tests/e2e/WaylandVeltro.h"
#include "tests/portal/support/DesktopPortal.h"
#include "tests/portal/support/KWin.h"
#include "tests/portal/support/ScreenSearch.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// evdev key codes.
constexpr int kLeftAlt = 56;
constexpr int kF4 = 62;

class VeltroOnKWinTest : public VeltroOnDesktop {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.Start()) << session.Error();
        ASSERT_TRUE(kwin.Start(session, kWidth, kHeight)) << kwin.Error();
        logs.push_back(kwin.LogPath());
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), QStringLiteral("test")));
        ASSERT_TRUE(bus->isConnected());
        ASSERT_TRUE(portal.Start(session, Environment(), DesktopPortal::kKde)) << portal.Error();
        logs.insert(logs.end(), portal.Logs().begin(), portal.Logs().end());
        // The portal is started first all the same: where KWin cannot show
        // the screen, its backend still has to come up.
        if (!kwin.WithoutOpenGL().empty())
            GTEST_SKIP() << kwin.WithoutOpenGL();
        ASSERT_NO_FATAL_FAILURE(StartDriver());
        ASSERT_NO_FATAL_FAILURE(ShowPatternAndPrepareProgram());
    }
    void TearDown() override {
        VeltroOnDesktop::TearDown();
        drive.Stop();
        portal.Stop();
        kwin.Stop();
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    }

    void StartDriver() {
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const std::string log = session.Folder() + "/wl-drive.log";
        const bool started =
            drive.Start({VELTRO_WL_DRIVE, std::to_string(kWidth), std::to_string(kHeight)},
                        Environment(), log, output[1], input[0]);
        ::close(input[0]);
        ::close(output[1]);
        ASSERT_TRUE(started && driver.Attach(input[1], output[0]))
            << "wl-drive did not start; its log ends:\n"
            << LogTail(log);
    }

    std::vector<std::string> Environment() const override {
        std::vector<std::string> environment = session.Environment();
        environment.insert(environment.end(),
                           {"WAYLAND_DISPLAY=" + kwin.WaylandDisplay(), "QT_QPA_PLATFORM=wayland",
                            "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE"});
        return environment;
    }

    bool TakeScreen(Frame& frame) override { return kwin.Grab(*bus, frame); }

    void MovePointer(double x, double y) override { ASSERT_TRUE(driver.Move(x, y)); }

    void Button(bool pressed) override { ASSERT_TRUE(driver.Send(pressed ? "press" : "release")); }

    void Key(int code, bool pressed) {
        ASSERT_TRUE(driver.Send("key " + std::to_string(code) + (pressed ? " down" : " up")));
    }

    void CloseWindowKeys() override {
        for (const auto& [key, pressed] : {std::pair{kLeftAlt, true}, std::pair{kF4, true},
                                           std::pair{kF4, false}, std::pair{kLeftAlt, false}})
            Key(key, pressed);
    }

    std::vector<HeadlessKWin::Window> Windows() {
        return kwin.Windows(*bus).value_or(std::vector<HeadlessKWin::Window>());
    }

    // The portal's chooser window, when it shows.
    std::optional<PixelBox> ChooserWindow() {
        for (const HeadlessKWin::Window& window : Windows())
            if (window.caption.startsWith(QStringLiteral("Screen Sharing")))
                return PixelBox{window.x, window.y, window.x + window.width - 1,
                                window.y + window.height - 1};
        return std::nullopt;
    }

    // The program's windows: its main window, and its information box when
    // that shows.
    std::vector<HeadlessKWin::Window> ProgramWindows() {
        std::vector<HeadlessKWin::Window> program;
        for (const HeadlessKWin::Window& window : Windows())
            if (window.pid == veltro.Pid())
                program.push_back(window);
        return program;
    }

    // A colour drag of a run that has no permission yet: the portal's
    // chooser shows, and the drag ends without a change.
    void FirstDragAsks() {
        const Point slot = ClientPoint(205, 60);
        const Point target = Target(17, 23);
        ASSERT_NO_FATAL_FAILURE(MovePointer(slot.x, slot.y));
        // A press at once after the window first shows may reach KWin
        // before the window takes input on a loaded machine: press again
        // then.
        bool asked = false;
        for (int press = 0; press < 3 && !asked; ++press) {
            ASSERT_NO_FATAL_FAILURE(Button(true));
            asked = WaitFor([&] { return ChooserWindow().has_value(); }, 10000);
            if (!asked) {
                ASSERT_NO_FATAL_FAILURE(Button(false));
            }
        }
        ASSERT_TRUE(asked) << "the drag asked nothing";
        ASSERT_NO_FATAL_FAILURE(MovePointer(target.x, target.y));
        ASSERT_NO_FATAL_FAILURE(Button(false));
        EXPECT_FALSE(fs::exists(TokenPath()));
    }

    // Chooses the output (the last tile; the first would make a new virtual
    // output, which KWin's virtual backend cannot cast) and shares it, "Allow restoring on future
    // sessions" left ticked as it comes; the program keeps the permission.
    void AcceptTheChooser() {
        const std::optional<PixelBox> window = ChooserWindow();
        ASSERT_TRUE(window) << "no chooser";
        // It offers a new virtual output and the one output, once it has
        // laid out both.
        std::optional<KdeShareDialog> dialog;
        ASSERT_TRUE(WaitForScreen([&](const Frame& frame) {
            dialog = KdeShareDialog::Find(frame, *window);
            return dialog && dialog->tiles.size() == 2;
        })) << "the chooser does not show its two screens and buttons";
        EXPECT_TRUE(dialog->restoreTicked);
        const PixelBox output = dialog->tiles.back();
        ASSERT_NO_FATAL_FAILURE(MovePointer(output.CentreX(), output.CentreY()));
        Click();
        ASSERT_TRUE(WaitForScreen([&](const Frame& frame) {
            return (dialog = KdeShareDialog::Find(frame, *window)) && dialog->shareSensitive;
        })) << "choosing the output did not make \"Share\" sensitive";
        ASSERT_NO_FATAL_FAILURE(MovePointer(dialog->share.CentreX(), dialog->share.CentreY()));
        Click();
        ASSERT_TRUE(WaitFor([&] { return !ChooserWindow(); })) << "the chooser stayed";
        ASSERT_TRUE(PollUntil([&] { return fs::exists(TokenPath()); }))
            << "the program kept no permission";
    }

    // The information box shows, a second window of the program captioned
    // "Veltro" (which KWin numbers "Veltro <2>"), and is closed with Enter
    // as a user closes it.
    ::testing::AssertionResult InformationBoxAnswered() {
        std::vector<HeadlessKWin::Window> windows;
        if (!WaitFor([&] { return (windows = ProgramWindows()).size() == 2; }))
            return ::testing::AssertionFailure() << "no information box";
        for (const HeadlessKWin::Window& window : windows)
            if (!window.caption.startsWith(QStringLiteral("Veltro")))
                return ::testing::AssertionFailure()
                       << "a window \"" << window.caption.toStdString() << "\" shows";
        for (const auto& [key, pressed] : {std::pair{kEnter, true}, std::pair{kEnter, false}})
            Key(key, pressed);
        if (!WaitFor([&] { return ProgramWindows().size() == 1; }))
            return ::testing::AssertionFailure() << "the information box stayed";
        return ::testing::AssertionSuccess();
    }

    // A drag once the cast is granted: the cast starts without a chooser and
    // sends no picture; the program says so once and changes nothing.
    void DragOverAPictureLessCast() {
        const Point target = Target(-23, 11);
        ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
        EXPECT_FALSE(ChooserWindow()) << "the desktop asked again";
        EXPECT_TRUE(InformationBoxAnswered());
        EXPECT_TRUE(Slot1Shows(kSlot1Colour));
        ASSERT_NO_FATAL_FAILURE(Drag(ClientPoint(205, 60), target));
        EXPECT_EQ(ProgramWindows().size(), 1u) << "the program told it again";
        EXPECT_TRUE(Slot1Shows(kSlot1Colour));
    }

    HeadlessKWin kwin;
    std::unique_ptr<QDBusConnection> bus;
    DesktopPortal portal;
    ChildProcess drive;
    WaylandDriver driver;
};

TEST_F(VeltroOnKWinTest, TheChooserGrantsTheCastAndADragOverItsMissingPictureChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(FirstDragAsks());
    ASSERT_NO_FATAL_FAILURE(AcceptTheChooser());
    EXPECT_TRUE(Slot1Shows(kSlot1Colour)) << "the drag that asked changed slot 1";
    ASSERT_NO_FATAL_FAILURE(DragOverAPictureLessCast());
    EXPECT_EQ(CloseAndReadSettings(), kSettings);
}

TEST_F(VeltroOnKWinTest, TheNextRunAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(FirstDragAsks());
    ASSERT_NO_FATAL_FAILURE(AcceptTheChooser());
    veltro.Stop();
    ASSERT_TRUE(WindowGone()) << "the first run's window stayed";

    ASSERT_NO_FATAL_FAILURE(StartVeltro());
    ASSERT_NO_FATAL_FAILURE(DragOverAPictureLessCast());
    EXPECT_EQ(CloseAndReadSettings(), kSettings);
    EXPECT_TRUE(fs::exists(TokenPath()));
}

} // namespace
