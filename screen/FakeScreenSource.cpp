/*
 * Serves reads from an image in memory. Each read raises its counter before it looks at its
 * failure switch, so that refused calls count too.
 */
#include "screen/FakeScreenSource.h"

#include "screen/ScreenClip.h"

#include <algorithm>
#include <utility>

FakeScreenSource::FakeScreenSource(Image desktop) : desktop_(std::move(desktop)) {}

void FakeScreenSource::ResetCounts() {
    pointerReads_ = 0;
    captures_ = 0;
    pixelReads_ = 0;
    dragsBegun_ = 0;
    dragsEnded_ = 0;
}

// The test's pointer stands for both the events and the platform.
std::optional<ScreenPoint> FakeScreenSource::PointerPosition(PointerFrom) {
    ++pointerReads_;
    if (pointerFails_)
        return std::nullopt;
    return pointer_;
}

bool FakeScreenSource::CopyRect(int left, int top, Image& image, std::uint32_t fill) {
    ++captures_;
    if (copyFails_)
        return false;
    // Filled only once the copy is sure to succeed, so a refused one leaves the image alone;
    // pixels beyond the desktop's edge keep this fill.
    image.Fill(fill);
    const VisiblePart part =
        ClipToScreen(left, top, image.Width(), image.Height(), desktop_.Width(), desktop_.Height());
    for (int row = 0; row < part.height; ++row) {
        const std::uint32_t* from = desktop_.Row(part.screenTop + row) + part.screenLeft;
        std::copy(from, from + part.width, image.Row(part.imageTop + row) + part.imageLeft);
    }
    return true;
}

std::optional<TColor> FakeScreenSource::ReadPixel(int x, int y) {
    ++pixelReads_;
    // The position is clipped as a 1 x 1 rectangle, so one off the desktop gives nullopt before
    // the image is indexed.
    if (readFails_ || ClipToScreen(x, y, 1, 1, desktop_.Width(), desktop_.Height()).Empty())
        return std::nullopt;
    return ColourFromPixel(desktop_.Pixel(x, y));
}
