// What reading the screen costs: a raw xcb_get_image round trip on a private
// connection (the baseline) against the same read through X11ScreenSource,
// for the zoom rectangle and for the single pixel of a colour pick.
#include "RawConnection.h"
#include "screen/X11ScreenSource.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;

void RawZoomRect(benchmark::State& state) {
    TimeRawGetImage(state, kZoomWidth, kZoomHeight);
}

void RawPixel(benchmark::State& state) {
    TimeRawGetImage(state, 1, 1);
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
