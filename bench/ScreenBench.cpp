// What reading the screen costs: a raw xcb_get_image round trip on a private
// connection (the baseline) against the same read through X11ScreenSource,
// for the zoom rectangle and for the single pixel of a colour pick.
#include "sampling/X11ScreenSource.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;

// A connection of the benchmark's own to the display of the environment.
class RawConnection {
  public:
    RawConnection() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~RawConnection() { xcb_disconnect(connection_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Usable() const { return !xcb_connection_has_error(connection_) && Screen(); }

    const xcb_screen_t* Screen() const {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int n = screenNumber_; n > 0 && screens.rem > 0; --n)
            xcb_screen_next(&screens);
        return screens.rem > 0 ? screens.data : nullptr;
    }

    // The top-left corner of a width x height rectangle centred on the screen.
    int CentredLeft(int width) const { return Screen()->width_in_pixels / 2 - width / 2; }
    int CentredTop(int height) const { return Screen()->height_in_pixels / 2 - height / 2; }

    bool GetImage(int left, int top, int width, int height) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                              Screen()->root, std::int16_t(left), std::int16_t(top),
                                              std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr);
        benchmark::DoNotOptimize(reply);
        const bool read = reply != nullptr;
        std::free(reply);
        return read;
    }

  private:
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
};

void RawGetImage(benchmark::State& state, int width, int height) {
    RawConnection raw;
    if (!raw.Usable()) {
        state.SkipWithError("no X display");
        return;
    }
    const int left = raw.CentredLeft(width);
    const int top = raw.CentredTop(height);
    for (auto _ : state) {
        if (!raw.GetImage(left, top, width, height)) {
            state.SkipWithError("xcb_get_image failed");
            break;
        }
    }
}

void RawZoomRect(benchmark::State& state) {
    RawGetImage(state, kZoomWidth, kZoomHeight);
}

void RawPixel(benchmark::State& state) {
    RawGetImage(state, 1, 1);
}

void SourceCopyRect(benchmark::State& state) {
    RawConnection raw;
    if (!raw.Usable()) {
        state.SkipWithError("no X display");
        return;
    }
    X11ScreenSource source;
    Image image(kZoomWidth, kZoomHeight);
    const int left = raw.CentredLeft(kZoomWidth);
    const int top = raw.CentredTop(kZoomHeight);
    for (auto _ : state) {
        if (!source.CopyRect(left, top, image, 0xFF000000u)) {
            state.SkipWithError("CopyRect failed");
            break;
        }
        benchmark::DoNotOptimize(image.Data());
    }
}

void SourceReadPixel(benchmark::State& state) {
    RawConnection raw;
    if (!raw.Usable()) {
        state.SkipWithError("no X display");
        return;
    }
    X11ScreenSource source;
    const int left = raw.CentredLeft(1);
    const int top = raw.CentredTop(1);
    for (auto _ : state) {
        const auto colour = source.ReadPixel(left, top);
        if (!colour) {
            state.SkipWithError("ReadPixel failed");
            break;
        }
        benchmark::DoNotOptimize(colour);
    }
}

} // namespace

BENCHMARK(RawZoomRect)->Name("Rect105x73/baseline")->UseRealTime();
BENCHMARK(SourceCopyRect)->Name("Rect105x73/X11ScreenSource::CopyRect")->UseRealTime();
BENCHMARK(RawPixel)->Name("Pixel1x1/baseline")->UseRealTime();
BENCHMARK(SourceReadPixel)->Name("Pixel1x1/X11ScreenSource::ReadPixel")->UseRealTime();
