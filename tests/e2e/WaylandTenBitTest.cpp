// The drag over an output that sway renders with 10 bits a channel, whose
// screen copy then offers XRGB2101010 alone: picks and the zoom show the
// pixels that grim reads back there, each channel's 8 high bits. The pattern
// is translucent, so that sway blends it with the background at 10 bits and
// the low bits of its colours vary. Near its top rows the pattern has little
// green, and the blend's dark greens there take every value of the low bits:
// a read that rounded them rather than kept the high bits would be off.
#include "tests/e2e/WaylandDragFixture.h"

#include <wayland-client-protocol.h>

#include <sstream>

namespace {

class WaylandTenBitTest : public WaylandDragFixture {
  protected:
    // Within the pattern's top rows.
    static constexpr int kDarkGreenX = 401;
    static constexpr int kDarkGreenY = 320;

    WaylandTenBitTest() { configLines = {"output HEADLESS-1 render_bit_depth 10"}; }

    // Where sway makes no 10-bit output, what its screen copy offers says so.
    void SetUp() override {
        WaylandDragFixture::SetUp();
        if (HasFatalFailure())
            return;
        const std::vector<std::uint32_t> formats = sway.ScreenCopyFormats("HEADLESS-1");
        ASSERT_FALSE(formats.empty()) << "grim could not read the output back";
        if (formats != std::vector<std::uint32_t>{WL_SHM_FORMAT_XRGB2101010}) {
            std::ostringstream offered;
            for (const std::uint32_t format : formats)
                offered << " 0x" << std::hex << format;
            GTEST_SKIP() << sway.Version()
                         << " makes no 10-bit output: with render_bit_depth 10 its screen copy "
                            "offers the shared-memory formats"
                         << offered.str() << ", not XRGB2101010 (0x30335258) alone";
        }
        ShowPattern(kLeftPattern, PatternPointer::Hidden, PatternLook::Translucent);
    }
};

TEST_F(WaylandTenBitTest, PicksAreThePixelsThatGrimReadsBack) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    const Image screen = sway.Grab("HEADLESS-1");
    ASSERT_FALSE(screen.Empty());
    struct Case {
        double x, y;
    };
    for (const Case& c : {Case{401, 310}, Case{452.75, 333.5}, Case{599.5, 300.75}, Case{700, 150},
                          Case{300.25, 499}}) {
        const std::uint32_t want = screen.Pixel(int(c.x), int(c.y));
        EXPECT_TRUE(PicksAt(c.x, c.y, want)) << c.x << "," << c.y << ": slot 1 shows " << std::hex
                                             << ShownAt(kSlot1) << ", grim reads " << want;
    }
}

TEST_F(WaylandTenBitTest, TheZoomShowsThePixelsThatGrimReadsBack) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    EXPECT_TRUE(HoverUntil(kDarkGreenX, kDarkGreenY, [&] {
        return ZoomShows(kDarkGreenX, kDarkGreenY, true);
    })) << "the zoom viewer does not show the output around the pointer with its mark";
    const Image during = sway.Grab("HEADLESS-1");
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ZoomShows(kDarkGreenX, kDarkGreenY, false, &during); }))
        << "after the release the zoom viewer does not show the output as it was";
}

} // namespace
