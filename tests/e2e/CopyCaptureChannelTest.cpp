// The Wayland channel against a compositor that offers ext-image-copy-capture
// (a fake one, as the protocol describes it: no compositor on Debian 12
// offers it): frames come from per-output sessions, later requests are
// answered from the last frame until the output changes, a refused capture
// is reported to its request, 10-bit formats are read, 8-bit ones preferred,
// a cursor session gives the window's place, and outputs that come and go
// are told as they do.
#include "screen/wayland/WaylandChannel.h"
#include "tests/e2e/wayland/FakeCopyCompositor.h"

#include <QCoreApplication>

#include <wayland-client-protocol.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kDeadline{10};

class CopyCaptureChannelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(compositor.Running());
        for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("WAYLAND_DISPLAY", compositor.SocketName().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    // A connection of its own, whose sessions start afresh; requests name
    // the outputs it numbered.
    void Connect() {
        std::string whyNot;
        channel = WaylandChannel::Connect(whyNot);
        ASSERT_TRUE(channel) << whyNot;
        channel->OnFrame = [this](Frame frame) { frames.push_back(std::move(frame)); };
        channel->OnFailed = [this](std::uint64_t serial, std::string) {
            failures.push_back(serial);
        };
        layouts = channel->Outputs();
    }

    void TearDown() override {
        channel.reset();
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Takes in the compositor's answers until `count` requests have one.
    bool AwaitAnswers(std::size_t count) {
        const auto deadline = Clock::now() + kDeadline;
        while (frames.size() + failures.size() < count && Clock::now() < deadline)
            channel->WaitUntil(deadline);
        return frames.size() + failures.size() >= count;
    }

    // Takes in the compositor's events until `condition` holds.
    bool AwaitUntil(const std::function<bool()>& condition) {
        const auto deadline = Clock::now() + kDeadline;
        while (!condition() && Clock::now() < deadline)
            channel->WaitUntil(deadline);
        return condition();
    }

    // Whether the frame shows the compositor's output `output`, which is the
    // frame's own unless outputs went.
    static bool Shows(const Frame& frame, int generation, std::optional<int> output = {}) {
        for (int y = frame.rect.top; y < frame.rect.Bottom(); ++y)
            for (int x = frame.rect.left; x < frame.rect.Right(); ++x)
                if (frame.Pixel(x, y) !=
                    FakeCopyCompositor::Pixel(output.value_or(frame.output), generation, x, y))
                    return false;
        return true;
    }

    // The right output is at scale 1.5: 800 x 600 pixels, 533 x 400 logical.
    FakeCopyCompositor compositor{{{0, 0, 800, 600, 800, 600}, {800, 0, 533, 400, 800, 600}}};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::unique_ptr<WaylandChannel> channel;
    std::vector<OutputLayout> layouts;
    std::vector<Frame> frames;
    std::vector<std::uint64_t> failures;
};

TEST_F(CopyCaptureChannelTest, TheFirstFrameOfAnOutputComesAtOnceAndHoldsTheRectangleAskedFor) {
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1].logical, (DesktopRect{800, 0, 533, 400}));
    EXPECT_EQ(layouts[1].scale, (OutputScale{3, 2}));

    channel->RequestFrame(1, {290, 140, 21, 17}, 1);
    channel->RequestFrame(0, {-10, 590, 30, 30}, 2);
    ASSERT_TRUE(AwaitAnswers(2));
    ASSERT_TRUE(failures.empty());
    EXPECT_EQ(frames[0].serial, 1u);
    EXPECT_EQ(frames[0].rect, (DesktopRect{290, 140, 21, 17}));
    EXPECT_TRUE(Shows(frames[0], 0));
    // Clipped to the output.
    EXPECT_EQ(frames[1].rect, (DesktopRect{0, 590, 20, 10}));
    EXPECT_TRUE(Shows(frames[1], 0));
}

TEST_F(CopyCaptureChannelTest, LaterRequestsGetTheLastFrameAtOnceUntilTheOutputChanges) {
    channel->RequestFrame(1, {100, 100, 9, 9}, 1);
    ASSERT_TRUE(AwaitAnswers(1));
    // The session's next capture waits for a change; the answer does not.
    channel->RequestFrame(1, {120, 100, 9, 9}, 2);
    ASSERT_TRUE(AwaitAnswers(2));
    EXPECT_TRUE(Shows(frames[1], 0));

    // The held capture brings the change; requests between the events that
    // the event loop takes in, as moves come, see it once it came.
    compositor.ChangeContent();
    std::uint64_t serial = 2;
    const auto deadline = Clock::now() + kDeadline;
    while (!Shows(frames.back(), 1) && Clock::now() < deadline) {
        channel->WaitUntil(Clock::now() + std::chrono::milliseconds(20));
        channel->RequestFrame(1, {140, 100, 9, 9}, ++serial);
        ASSERT_TRUE(AwaitAnswers(serial));
    }
    EXPECT_TRUE(Shows(frames.back(), 1));
    EXPECT_TRUE(failures.empty());
}

TEST_F(CopyCaptureChannelTest, ARefusedCaptureIsReportedToItsRequest) {
    compositor.FailCapture();
    channel->RequestFrame(0, {10, 10, 5, 5}, 7);
    ASSERT_TRUE(AwaitAnswers(1));
    EXPECT_EQ(failures, std::vector<std::uint64_t>{7});
}

// 10-bit formats are read as well, but an 8-bit one is taken where a
// session offers both, whatever their order.
TEST_F(CopyCaptureChannelTest, TenBitFormatsGiveExactFramesAndEightBitOnesArePreferred) {
    struct Case {
        std::vector<std::uint32_t> offered;
        std::uint32_t taken;
    };
    const Case cases[] = {
        {{WL_SHM_FORMAT_XRGB2101010}, WL_SHM_FORMAT_XRGB2101010},
        {{WL_SHM_FORMAT_XBGR2101010}, WL_SHM_FORMAT_XBGR2101010},
        {{WL_SHM_FORMAT_ARGB2101010}, WL_SHM_FORMAT_ARGB2101010},
        {{WL_SHM_FORMAT_ABGR2101010}, WL_SHM_FORMAT_ABGR2101010},
        {{WL_SHM_FORMAT_ABGR2101010, WL_SHM_FORMAT_XBGR8888, WL_SHM_FORMAT_XRGB2101010},
         WL_SHM_FORMAT_XBGR8888},
    };
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        compositor.OfferFormats(c.offered);
        ASSERT_NO_FATAL_FAILURE(Connect());
        channel->RequestFrame(1, {250, 120, 40, 30}, ++serial);
        ASSERT_TRUE(AwaitAnswers(std::size_t(serial)));
        ASSERT_TRUE(failures.empty());
        EXPECT_EQ(compositor.CopiedFormat(), c.taken);
        EXPECT_EQ(frames.back().rect, (DesktopRect{250, 120, 40, 30}));
        EXPECT_TRUE(Shows(frames.back(), 0));
    }
}

TEST_F(CopyCaptureChannelTest, ACursorSessionGivesTheWindowsPlace) {
    EXPECT_FALSE(channel->LocateWindow({12, 30.25}).origin);
    // Physical (300, 150) of the right output is logical (1000, 100): a
    // press at (12, 30.25) of the window puts its corner at (988, 69.75)
    // or less than a pixel right and down of it.
    compositor.MovePointer(1, 300, 150);
    std::optional<LogicalPoint> origin;
    const auto deadline = Clock::now() + kDeadline;
    while (!(origin = channel->LocateWindow({12, 30.25}).origin) && Clock::now() < deadline)
        channel->WaitUntil(Clock::now() + std::chrono::milliseconds(50));
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->x, 988);
    EXPECT_EQ(origin->y, 70);
}

// The news of an output that came is told once the compositor described it
// whole, and the list then holds it after the others; the news of one that
// went, at once, and the others move up.
TEST_F(CopyCaptureChannelTest, OutputsThatComeAndGoAreToldAndNumberedAnew) {
    std::vector<std::vector<OutputLayout>> told;
    channel->OnOutputsChanged = [&] { told.push_back(channel->Outputs()); };
    const DesktopRect docked{1333, 0, 640, 480};
    compositor.AddOutput({docked.left, docked.top, docked.width, docked.height, 640, 480});
    ASSERT_TRUE(AwaitUntil([&] { return !told.empty(); }));
    for (const auto& outputs : told) {
        ASSERT_EQ(outputs.size(), 3u);
        EXPECT_EQ(outputs[2].logical, docked);
        EXPECT_EQ(outputs[2].scale, (OutputScale{1, 1}));
    }
    channel->RequestFrame(2, {10, 20, 30, 40}, 1);
    ASSERT_TRUE(AwaitAnswers(1));
    EXPECT_TRUE(Shows(frames[0], 0));

    told.clear();
    compositor.RemoveOutput(1);
    ASSERT_TRUE(AwaitUntil([&] { return !told.empty(); }));
    ASSERT_EQ(told.back().size(), 2u);
    EXPECT_EQ(told.back()[0].logical, layouts[0].logical);
    EXPECT_EQ(told.back()[1].logical, docked);
    channel->RequestFrame(1, {10, 20, 30, 40}, 2);
    ASSERT_TRUE(AwaitAnswers(2));
    EXPECT_EQ(frames[1].output, 1);
    EXPECT_TRUE(Shows(frames[1], 0, 2));
    EXPECT_TRUE(failures.empty());
}

} // namespace
