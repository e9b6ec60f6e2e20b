// What one step of the sampling drag costs in the real window on the X
// screen, against the raw screen read it cannot avoid: a zoom step (capture,
// centre mark, repaint of the zoom viewer) against xcb_get_image of 105 x 73
// pixels, and a colour step (read, store, RefreshColour) against that of one
// pixel. Each step is painted at once, as if every step began a display
// frame; live-drag.sh shows drags with their paints paced. The pointer rests
// on a desktop of known colours, so every step reads the same pixels; the
// "raw pointer+read" variants are the two round trips a step makes at the
// least, and the repaint variants show where the rest goes.
#include "RawConnection.h"
#include "app/TApplication.h"
#include "ui/TGui.h"
#include "screen/ScreenSource.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;
constexpr int kCell = 8;
// Top left, top right, bottom left, bottom right cell of the desktop's tile.
constexpr std::array<TColor, 4> kDesktop = {0x2040C0, 0x30A050, 0xC08010, 0x7010F0};
// Colours the slot takes before a changing step; neither is on the desktop.
constexpr std::array<TColor, 2> kDecoys = {0x000000, 0xFFFFFF};

TColor DesktopColour(int x, int y) {
    return kDesktop[std::size_t((y / kCell) % 2 * 2 + (x / kCell) % 2)];
}

// The program's window shown on the display with the X screen source and its
// settings in a folder of its own; built once, on first use, for all steps.
class ShownForm {
  public:
    // Null when there is no X display to show the window on.
    static ShownForm* Get() {
        if (!std::getenv("DISPLAY"))
            return nullptr;
        qputenv("QT_QPA_PLATFORM", "xcb");
        PrepareWindowSystem();
        static ShownForm shown;
        return shown.Ready() ? &shown : nullptr;
    }

    ~ShownForm() {
        form_.reset();
        FinalizeTGui();
    }
    ShownForm(const ShownForm&) = delete;
    ShownForm& operator=(const ShownForm&) = delete;

    TForm1& Form() { return *form_; }
    RawConnection& Raw() { return raw_; }
    int PointerX() const { return raw_.Screen()->width_in_pixels / 2; }
    int PointerY() const { return raw_.Screen()->height_in_pixels / 2; }

  private:
    ShownForm() {
        InitializeTGui();
        SettingsPath = folder_.filePath("settings.ini");
        form_ = std::make_unique<TForm1>(CreatePlatformScreenSource("xcb", {}));
        // Far from the pointer, so no capture sees the window itself.
        form_->move(40, 40);
        form_->show();
        exposed_ = QTest::qWaitForWindowExposed(form_.get());
        if (!raw_.Usable())
            return;
        std::array<std::uint32_t, 4> values{};
        for (std::size_t cell = 0; cell < kDesktop.size(); ++cell)
            values[cell] = PixelFromColour(kDesktop[cell]) & 0x00FFFFFFu;
        desktopShown_ = raw_.TileRoot(values, kCell) && raw_.WarpPointer(PointerX(), PointerY());
    }

    bool Ready() const {
        return folder_.isValid() && exposed_ && desktopShown_ &&
               QApplication::platformName() == "xcb";
    }

    QTemporaryDir folder_;
    int argc_ = 1;
    char name_[15] = "bench_sampling";
    char* argv_[2] = {name_, nullptr};
    QApplication application_{argc_, argv_};
    RawConnection raw_;
    std::unique_ptr<TForm1> form_;
    bool exposed_ = false;
    bool desktopShown_ = false;
};

// The shown window, or null after marking the benchmark skipped.
ShownForm* FormOrSkip(benchmark::State& state) {
    ShownForm* shown = ShownForm::Get();
    if (!shown)
        state.SkipWithError("no X display, or the window or desktop could not be shown");
    return shown;
}

// A drag from the viewer, cancelled when the benchmark ends.
class Drag {
  public:
    Drag(TForm1& form, TPaintBox* viewer) : form_(form) { form_.StartDrag(viewer, PointerEvent{}); }
    ~Drag() { form_.EndDrag(false); }
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;

  private:
    TForm1& form_;
};

// The raw reads too run with the window shown and the desktop painted.
void RawZoomRect(benchmark::State& state) {
    if (FormOrSkip(state))
        TimeRawGetImage(state, kZoomWidth, kZoomHeight);
}

void RawPixel(benchmark::State& state) {
    if (FormOrSkip(state))
        TimeRawGetImage(state, 1, 1);
}

void RawPointerAndRead(benchmark::State& state, int width, int height) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    RawConnection& raw = shown->Raw();
    const int left = raw.CentredLeft(width);
    const int top = raw.CentredTop(height);
    for (auto _ : state) {
        if (!raw.QueryPointer() || !raw.GetImage(left, top, width, height)) {
            state.SkipWithError("xcb_query_pointer or xcb_get_image failed");
            break;
        }
    }
}

void RawPointerAndRect(benchmark::State& state) {
    RawPointerAndRead(state, kZoomWidth, kZoomHeight);
}

void RawPointerAndPixel(benchmark::State& state) {
    RawPointerAndRead(state, 1, 1);
}

// The capture around the pointer shows the desktop (the centre is marked).
bool CapturedDesktop(ShownForm& shown) {
    const Image& image = shown.Form().Current->GetBitmap();
    const int left = shown.PointerX() - image.Width() / 2;
    const int top = shown.PointerY() - image.Height() / 2;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{image.Width() - 1, image.Height() - 1}})
        if (ColourFromPixel(image.Pixel(x, y)) != DesktopColour(left + x, top + y))
            return false;
    return true;
}

void ZoomStep(benchmark::State& state) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    TForm1& form = shown->Form();
    Drag drag(form, form.PaintBox1);
    form.Sample(TForm1::SampleCause::Key);
    if (!CapturedDesktop(*shown)) {
        state.SkipWithError("the zoom capture does not show the desktop");
        return;
    }
    for (auto _ : state) {
        form.Sample(TForm1::SampleCause::Key);
        form.Painting.PaintHeld();
    }
}

void ZoomViewerRepaint(benchmark::State& state) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    for (auto _ : state) {
        shown->Form().RepaintViewer();
        shown->Form().Painting.PaintHeld();
    }
}

// A drag from the first slot's viewer with the slot holding the colour under
// the pointer; false, after marking the benchmark skipped, when it cannot.
bool PickedPointerColour(benchmark::State& state, ShownForm& shown) {
    TForm1& form = shown.Form();
    if (form.Options.Sync) {
        state.SkipWithError("Sync is on: a colour step would capture too");
        return false;
    }
    form.Sample(TForm1::SampleCause::Key);
    if (form.Current->GetActiveColour() != DesktopColour(shown.PointerX(), shown.PointerY())) {
        state.SkipWithError("the colour step did not pick the desktop's colour");
        return false;
    }
    return true;
}

void ColourStepChanged(benchmark::State& state) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    TForm1& form = shown->Form();
    Drag drag(form, form.PaintBox2);
    if (!PickedPointerColour(state, *shown))
        return;
    std::size_t decoy = 0;
    for (auto _ : state) {
        form.Current->SetActiveColour(kDecoys[decoy ^= 1]);
        form.Sample(TForm1::SampleCause::Key);
        form.Painting.PaintHeld();
    }
}

void ColourStepUnchanged(benchmark::State& state) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    TForm1& form = shown->Form();
    Drag drag(form, form.PaintBox2);
    if (!PickedPointerColour(state, *shown))
        return;
    for (auto _ : state)
        form.Sample(TForm1::SampleCause::Key);
}

void RefreshColourOnly(benchmark::State& state) {
    ShownForm* shown = FormOrSkip(state);
    if (!shown)
        return;
    for (auto _ : state) {
        shown->Form().RefreshColour();
        shown->Form().Painting.PaintHeld();
    }
}

} // namespace

BENCHMARK(RawZoomRect)->Name("Rect105x73/baseline")->UseRealTime();
BENCHMARK(RawPointerAndRect)->Name("Rect105x73/raw pointer+read")->UseRealTime();
BENCHMARK(ZoomStep)->Name("Rect105x73/zoom step")->UseRealTime();
BENCHMARK(ZoomViewerRepaint)->Name("Rect105x73/zoom viewer repaint")->UseRealTime();
BENCHMARK(RawPixel)->Name("Pixel1x1/baseline")->UseRealTime();
BENCHMARK(RawPointerAndPixel)->Name("Pixel1x1/raw pointer+read")->UseRealTime();
BENCHMARK(ColourStepChanged)->Name("Pixel1x1/colour step changed")->UseRealTime();
BENCHMARK(ColourStepUnchanged)->Name("Pixel1x1/colour step unchanged")->UseRealTime();
BENCHMARK(RefreshColourOnly)->Name("Pixel1x1/RefreshColour")->UseRealTime();
