// What a live sample costs the program on a Wayland desktop read through the
// desktop portal's screen cast, and how old the frame is that it shows: a
// test node sends 1920 x 1080 frames at 60 a second from a process of its
// own, each holding its time in every pixel, over a private session bus and
// PipeWire with the fake portal of the tests.
//
// PortalZoomStep and PortalColourStep: one sampling step of a drag in the
// window, over the portal source ("live") against the same step over an
// in-memory screen ("baseline"); their CPU time is the whole process's, so
// it includes the capture thread, which copies every frame that arrives.
// PortalZoomStep/sway: the same zoom step over the screen copy of a private
// headless sway, on which the windows then live (else they are offscreen
// and it is skipped); PortalZoomStepOverSway: the portal's step ("live")
// against sway's ("baseline"), measured again in turn.
// PortalZoomMove and PortalZoomMoveOverSway: the same zoom drags with about
// 120 moves a second and the window's events handled between them, so that
// what a move sets off (the capture's news, wake-ups, repaints of the shown
// windows) counts; their CPU figure is the GUI thread's per move, their
// real time only the pace.
// FrameLag: the age of the frame a sample shows, in frames of 60 a second
// (the "lag_frames" counter), for the program's zoom step ("program")
// against a bare PipeWire consumer of the same node that reads its newest
// frame ("baseline").
// PortalHeldRest: a zoom drag held with the pointer at rest, its view
// caught up, for a tenth of a second of the window's event loop: the CPU
// time of the GUI thread alone, over the portal with 60 frames a second
// coming ("live") against the same over the in-memory screen ("baseline");
// the "updates" counter is the source's news to the window per second.
// CaptureCpuPerFrame at 1280 x 800 and 3840 x 2160: the CPU time of the
// program's capture thread per frame received from a producer of that size
// at 60 frames a second ("program"; this thread takes each new frame and
// copies the zoom's block out of it, as a live drag does) against a bare
// consumer's thread that reads only that block from the mapped buffer
// ("baseline"); ProgramCaptureCpuPerFrameBySize: the program's at
// 3840 x 2160 against its own at 1280 x 800. Their real-time figure is that
// thread's CPU per frame; their CPU column is this thread's, which waits.
#include "bench/BareCastConsumer.h"
#include "bench/ThreadCpu.h"
#include "screen/FakeScreenSource.h"
#include "screen/portal/PipeWireCapture.h"
#include "screen/portal/PortalScreenSource.h"
#include "screen/wayland/WlrScreenSource.h"
#include "tests/e2e/SwaySession.h"
#include "tests/portal/support/FakePortal.h"
#include "tests/portal/support/PrivateSession.h"
#include "ui/PermissionStore.h"
#include "ui/TForm1.h"
#include "ui/TGui.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameMilliseconds = 1000.0 / 60;

std::uint32_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000) & 0xFFFFFFu;
}

// How many frames ago a pixel's time was.
double FramesSince(std::uint32_t pixel) {
    const std::uint32_t age = (MonotonicMilliseconds() - (pixel & 0xFFFFFFu)) & 0xFFFFFFu;
    return age / kFrameMilliseconds;
}

PointerEvent At(double x, double y) {
    PointerEvent event;
    event.windowX = x;
    event.windowY = y;
    return event;
}

// The session, the node, the fake portal and the two windows, made once.
class Desk {
  public:
    static Desk* Get() {
        static Desk desk;
        return desk.ready_ ? &desk : nullptr;
    }
    ~Desk() {
        sway_form_.reset();
        live_.reset();
        memory_.reset();
        portal_.reset();
        QDBusConnection::disconnectFromBus("bench-portal");
        QDBusConnection::disconnectFromBus("bench-client");
        FinalizeTGui();
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    TForm1& Live() { return *live_; }
    PortalScreenSource& LiveScreen() { return *screen_; }
    TForm1& Memory() { return *memory_; }
    // The window over the screen of a private headless sway; null without.
    TForm1* Sway() { return sway_form_.get(); }
    std::uint32_t Node() const { return node_; }

    // The node of a producer of `width` x `height` frames at 60 a second,
    // started at the first call; 0 when it did not start.
    std::uint32_t NodeOfSize(int width, int height) {
        SizedProducer& sized = sizedProducers_[{width, height}];
        if (!sized.process) {
            sized.process = std::make_unique<ChildProcess>();
            sized.node = StartProducer(*sized.process, width, height);
        }
        return sized.node;
    }

    // A zoom drag on the live window that has shown a frame; false if none
    // came.
    bool BeginLiveDrag(TPaintBox* viewer) {
        live_->StartDrag(viewer, At(0, 0));
        return QTest::qWaitFor(
            [&] {
                live_->PaintBoxMouseMove(viewer, {}, At(0, 0));
                return screen_->EveryMonitorShown() &&
                       screen_->PointerPosition(PointerFrom::LastEvent).has_value();
            },
            30000);
    }

  private:
    Desk() {
        InitializeTGui();
        SettingsPath = folder_.filePath("settings.ini");
        ready_ =
            folder_.isValid() && session_.Start() && StartNode() && StartPortal() && StartWindows();
        StartSwayWindow();
    }

    bool StartNode() {
        node_ = StartProducer(producer_, kWidth, kHeight);
        return node_ != 0;
    }

    // Starts a tick producer of `width` x `height` frames; its node, or 0.
    std::uint32_t StartProducer(ChildProcess& producer, int width, int height) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return 0;
        producer.Start({TICK_PRODUCER, std::to_string(width), std::to_string(height)},
                       session_.Environment(),
                       session_.Folder() + "/producer-" + std::to_string(width) + ".log", pipe[1]);
        ::close(pipe[1]);
        char line[32] = {};
        const ssize_t count = ::read(pipe[0], line, sizeof line - 1);
        ::close(pipe[0]);
        return count > 0 ? std::uint32_t(std::strtoul(line, nullptr, 10)) : 0;
    }

    bool StartPortal() {
        const QString address = QString::fromStdString(session_.BusAddress());
        portal_ =
            std::make_unique<FakePortal>(QDBusConnection::connectToBus(address, "bench-portal"));
        portal_->askUser = false;
        portal_->monitors = {{node_, 0, 0, kWidth, kHeight}};
        return portal_->Registered();
    }

    bool StartWindows() {
        auto screen = std::make_unique<PortalScreenSource>(
            QDBusConnection::connectToBus(QString::fromStdString(session_.BusAddress()),
                                          "bench-client"),
            TokenStoreIn(
                RestoreTokenFile(session_.StateFolder() + "/veltro/screencast-restore-token")));
        screen_ = screen.get();
        live_ = std::make_unique<TForm1>(std::move(screen));
        Image desktop(kWidth, kHeight, 0xFF000000u | MonotonicMilliseconds());
        auto memory = std::make_unique<FakeScreenSource>(desktop);
        memory->SetPointer({kWidth / 2, kHeight / 2});
        memory_ = std::make_unique<TForm1>(std::move(memory));
        // Every move samples.
        for (TForm1* form : {live_.get(), memory_.get()}) {
            AppSystemOptions options = form->Options;
            options.Snap = false;
            form->ApplyOptions(options);
        }
        // The first drag asks; the fake portal grants at once.
        if (!QTest::qWaitFor([&] { return screen_->State() == CaptureState::Ready; }, 30000))
            return false;
        live_->StartDrag(live_->PaintBox1, At(0, 0));
        live_->EndDrag(false);
        return QTest::qWaitFor(
            [&] {
                return portal_->SessionsOpen() == 0 && portal_->DialogsShown() == 1 &&
                       screen_->State() == CaptureState::Ready;
            },
            30000);
    }

    // The windows need no display, but the sway source's window lies on a
    // private headless sway where one starts (then WAYLAND_DISPLAY names
    // its socket's path); chosen before the application is made.
    bool ChoosePlatform() {
        if (!sway_.Start({"for_window [title=\"^Veltro$\"] floating enable, move absolute "
                          "position 20 20"})) {
            std::fprintf(stderr, "no headless sway (%s): its steps are skipped\n",
                         sway_.Error().c_str());
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return false;
        }
        return qputenv("QT_QPA_PLATFORM", "wayland") &&
               qputenv("WAYLAND_DISPLAY", QByteArray::fromStdString(sway_.WaylandSocket())) &&
               qputenv("SWAYSOCK", QByteArray::fromStdString(sway_.RuntimeFolder() + "/sway.sock"));
    }

    // The window over sway's screen copy, shown, as only a shown window has
    // a place that sway tells; none when it does not show. The other windows
    // show too, so that every window's repaint costs alike; the sway window
    // shows last, so that it has the focus, by which sway tells the place of
    // one of a program's windows.
    void StartSwayWindow() {
        std::string whyNot;
        auto screen = onSway_ ? CreateWlrScreenSource(whyNot) : nullptr;
        if (!screen)
            return;
        live_->show();
        memory_->show();
        sway_form_ = std::make_unique<TForm1>(std::move(screen));
        AppSystemOptions options = sway_form_->Options;
        options.Snap = false;
        sway_form_->ApplyOptions(options);
        sway_form_->show();
        if (!QTest::qWaitFor([&] { return !sway_.WindowsOf(getpid()).empty(); }, 30000))
            sway_form_.reset();
    }

    SwaySession sway_;
    bool onSway_ = ChoosePlatform();
    int argc_ = 1;
    char name_[13] = "bench_portal";
    char* argv_[2] = {name_, nullptr};
    QApplication application_{argc_, argv_};
    QTemporaryDir folder_;
    PrivateSession session_;
    ChildProcess producer_;
    std::uint32_t node_ = 0;
    struct SizedProducer {
        std::unique_ptr<ChildProcess> process;
        std::uint32_t node = 0;
    };
    std::map<std::pair<int, int>, SizedProducer> sizedProducers_;
    std::unique_ptr<FakePortal> portal_;
    PortalScreenSource* screen_ = nullptr;
    std::unique_ptr<TForm1> live_;
    std::unique_ptr<TForm1> memory_;
    std::unique_ptr<TForm1> sway_form_;
    bool ready_ = false;
};

Desk* DeskOrSkip(benchmark::State& state) {
    Desk* desk = Desk::Get();
    if (!desk)
        state.SkipWithError("the private session, the node or the fake portal did not start");
    return desk;
}

void Steps(benchmark::State& state, TForm1& form, TPaintBox* viewer) {
    for (auto _ : state)
        form.PaintBoxMouseMove(viewer, {}, At(0, 0));
}

void MemoryStep(benchmark::State& state, TPaintBox* TForm1::*viewer) {
    Desk* desk = DeskOrSkip(state);
    if (!desk)
        return;
    TForm1& form = desk->Memory();
    form.StartDrag(form.*viewer, At(0, 0));
    Steps(state, form, form.*viewer);
    form.EndDrag(false);
}

// The live window in a drag on its `viewer` that has shown a frame; null,
// the benchmark skipped, when none came.
TForm1* LiveDragOrSkip(benchmark::State& state, TPaintBox* TForm1::*viewer) {
    Desk* desk = DeskOrSkip(state);
    if (!desk)
        return nullptr;
    TForm1& form = desk->Live();
    if (!desk->BeginLiveDrag(form.*viewer)) {
        state.SkipWithError("no frame reached the window");
        form.EndDrag(false);
        return nullptr;
    }
    return &form;
}

void LiveStep(benchmark::State& state, TPaintBox* TForm1::*viewer) {
    TForm1* form = LiveDragOrSkip(state, viewer);
    if (!form)
        return;
    Steps(state, *form, form->*viewer);
    form->EndDrag(false);
}

// Where the sway window's steps sample: on the left output, beside the
// window, the whole zoom on the output.
constexpr double kSwayStepX = 300;
constexpr double kSwayStepY = 250;

// The sway window in a zoom drag whose view has changed, which it does once
// a frame came; null, the benchmark skipped, when it did not.
TForm1* SwayDragOrSkip(benchmark::State& state) {
    Desk* desk = DeskOrSkip(state);
    TForm1* form = desk ? desk->Sway() : nullptr;
    if (!form) {
        if (desk)
            state.SkipWithError("no window on a headless sway");
        return nullptr;
    }
    const PointerEvent at = At(kSwayStepX, kSwayStepY);
    const std::uint32_t before = form->Current->GetBitmap().Pixel(52, 36);
    form->StartDrag(form->PaintBox1, at);
    const bool shown = QTest::qWaitFor(
        [&] {
            form->PaintBoxMouseMove(form->PaintBox1, {}, at);
            return form->Current->GetBitmap().Pixel(52, 36) != before;
        },
        30000);
    if (!shown) {
        state.SkipWithError("the sway window's zoom did not show the output");
        form->EndDrag(false);
        return nullptr;
    }
    return form;
}

void ZoomSway(benchmark::State& state) {
    TForm1* form = SwayDragOrSkip(state);
    if (!form)
        return;
    for (auto _ : state)
        form->PaintBoxMouseMove(form->PaintBox1, {}, At(kSwayStepX, kSwayStepY));
    form->EndDrag(false);
}

// Paced moves: about 120 moves a second, to and fro by a pixel so that each
// is a move, the window's events handled between them as in a drag by hand;
// the CPU time is the GUI thread's.
constexpr int kMoveMilliseconds = 8;
constexpr int kPacedMoves = 240;

void PacedMoves(benchmark::State& state, TForm1& form, const PointerEvent& at) {
    bool aside = false;
    for (auto _ : state) {
        aside = !aside;
        form.PaintBoxMouseMove(form.PaintBox1, {}, At(at.windowX + (aside ? 1 : 0), at.windowY));
        QTest::qWait(kMoveMilliseconds);
    }
}

void MovesOverMemory(benchmark::State& state) {
    Desk* desk = DeskOrSkip(state);
    if (!desk)
        return;
    TForm1& form = desk->Memory();
    form.StartDrag(form.PaintBox1, At(0, 0));
    PacedMoves(state, form, At(0, 0));
    form.EndDrag(false);
}

void MovesOverPortal(benchmark::State& state) {
    TForm1* form = LiveDragOrSkip(state, &TForm1::PaintBox1);
    if (!form)
        return;
    PacedMoves(state, *form, At(0, 0));
    form->EndDrag(false);
}

void MovesOverSway(benchmark::State& state) {
    TForm1* form = SwayDragOrSkip(state);
    if (!form)
        return;
    PacedMoves(state, *form, At(kSwayStepX, kSwayStepY));
    form->EndDrag(false);
}

void ZoomBaseline(benchmark::State& state) {
    MemoryStep(state, &TForm1::PaintBox1);
}
void ZoomLive(benchmark::State& state) {
    LiveStep(state, &TForm1::PaintBox1);
}
void ColourBaseline(benchmark::State& state) {
    MemoryStep(state, &TForm1::PaintBox3);
}
void ColourLive(benchmark::State& state) {
    LiveStep(state, &TForm1::PaintBox3);
}

constexpr int kRestMilliseconds = 100;

// The benchmark's own CPU time is its thread's: the GUI thread's.
void Rest(benchmark::State& state) {
    for (auto _ : state)
        QTest::qWait(kRestMilliseconds);
}

void RestBaseline(benchmark::State& state) {
    Desk* desk = DeskOrSkip(state);
    if (!desk)
        return;
    TForm1& form = desk->Memory();
    form.StartDrag(form.PaintBox1, At(0, 0));
    form.PaintBoxMouseMove(form.PaintBox1, {}, At(0, 0));
    Rest(state);
    form.EndDrag(false);
}

// The counter wraps the window's own handler of the source's news.
void RestLive(benchmark::State& state) {
    TForm1* form = LiveDragOrSkip(state, &TForm1::PaintBox1);
    if (!form)
        return;
    QTest::qWait(kRestMilliseconds);
    PortalScreenSource& screen = Desk::Get()->LiveScreen();
    const std::function<void()> windows = screen.OnUpdate;
    double updates = 0;
    screen.OnUpdate = [&] {
        ++updates;
        windows();
    };
    Rest(state);
    screen.OnUpdate = windows;
    form->EndDrag(false);
    state.counters["updates"] = updates * 1000 / (kRestMilliseconds * double(state.iterations()));
}

void LagOfBareConsumer(benchmark::State& state) {
    Desk* desk = DeskOrSkip(state);
    if (!desk)
        return;
    auto store = std::make_shared<FrameStore>(1);
    const auto capture = PipeWireCapture::Open(-1, {desk->Node()}, store);
    Frame frame;
    if (!capture || !QTest::qWaitFor([&] { return store->TakeNewest(0, frame); }, 30000)) {
        state.SkipWithError("no frame reached the bare consumer");
        return;
    }
    double lag = 0;
    for (auto _ : state) {
        store->TakeNewest(0, frame);
        lag += FramesSince(frame.Pixel(kWidth / 2, kHeight / 2));
    }
    state.counters["lag_frames"] = lag / double(state.iterations());
}

void LagOfProgram(benchmark::State& state) {
    TForm1* form = LiveDragOrSkip(state, &TForm1::PaintBox1);
    if (!form)
        return;
    double lag = 0;
    for (auto _ : state) {
        form->PaintBoxMouseMove(form->PaintBox1, {}, At(0, 0));
        lag += FramesSince(form->Current->GetBitmap().Pixel(0, 0));
    }
    form->EndDrag(false);
    state.counters["lag_frames"] = lag / double(state.iterations());
}

// Capture CPU per frame: the CPU time of the consumer's PipeWire thread for
// each frame with pixels that it received, as the benchmark's manual time.
constexpr std::uint64_t kFramesPerIteration = 20;
constexpr int kCaptureIterations = 3;
constexpr auto kFramesDeadline = std::chrono::seconds(10);

// The one thread named `name` that `open` starts; 0 when not one.
template <class Open> pid_t ThreadStartedBy(const char* name, const Open& open) {
    const std::vector<pid_t> before = ThreadsNamed(getpid(), name);
    open();
    for (const pid_t thread : ThreadsNamed(getpid(), name))
        if (std::find(before.begin(), before.end(), thread) == before.end())
            return thread;
    return 0;
}

// Times each iteration as the thread's CPU over the frames it received while
// `serve` ran on the benchmark's thread, until kFramesPerIteration came or
// the deadline passed. Once frames stop coming, or when none came, the
// iterations left take no time and the "stalls" counter counts them: a skip
// in one repetition of a benchmark of fixed iterations aborts the run's
// statistics.
template <class Frames, class Serve>
void TimeCaptureThread(benchmark::State& state, pid_t thread, const Frames& frames,
                       const Serve& serve) {
    bool stalled = !QTest::qWaitFor([&] { return frames() > 0; }, 30000);
    double received = 0;
    double stalls = 0;
    for (auto _ : state) {
        const std::uint64_t firstFrame = frames();
        const double firstCpu = ThreadCpuSeconds(getpid(), thread);
        const auto deadline = std::chrono::steady_clock::now() + kFramesDeadline;
        const std::uint64_t wanted = firstFrame + kFramesPerIteration;
        while (!stalled && frames() < wanted) {
            serve();
            stalled = frames() < wanted && std::chrono::steady_clock::now() > deadline;
        }
        const std::uint64_t count = frames() - firstFrame;
        stalls += stalled;
        state.SetIterationTime(
            stalled ? 0 : (ThreadCpuSeconds(getpid(), thread) - firstCpu) / double(count));
        received += double(count);
    }
    state.counters["frames"] = received;
    state.counters["stalls"] = stalls;
}

void BareCaptureCpu(benchmark::State& state, int width, int height) {
    Desk* desk = DeskOrSkip(state);
    const std::uint32_t node = desk ? desk->NodeOfSize(width, height) : 0;
    if (!node) {
        if (desk)
            state.SkipWithError("the producer did not start");
        return;
    }
    std::unique_ptr<BareCastConsumer> consumer;
    const pid_t thread = ThreadStartedBy(BareCastConsumer::kThreadName,
                                         [&] { consumer = BareCastConsumer::Open(node); });
    if (!consumer || !thread) {
        state.SkipWithError("the bare consumer did not start");
        return;
    }
    TimeCaptureThread(
        state, thread, [&] { return consumer->Frames(); }, [] { usleep(2000); });
}

// The program's capture, its newest frame taken and the zoom's block copied
// out of it on this thread whenever a new one came, as a live drag does.
void ProgramCaptureCpu(benchmark::State& state, int width, int height) {
    Desk* desk = DeskOrSkip(state);
    const std::uint32_t node = desk ? desk->NodeOfSize(width, height) : 0;
    if (!node) {
        if (desk)
            state.SkipWithError("the producer did not start");
        return;
    }
    auto store = std::make_shared<FrameStore>(1);
    std::unique_ptr<PipeWireCapture> capture;
    const pid_t thread = ThreadStartedBy(
        "veltro-capture", [&] { capture = PipeWireCapture::Open(-1, {node}, store); });
    if (!capture || !thread) {
        state.SkipWithError("the capture did not start");
        return;
    }
    Frame frame;
    Image block(105, 73, 0);
    TimeCaptureThread(
        state, thread, [&] { return store->LatestFrameSerial(); },
        [&] {
            if (store->TakeNewest(0, frame))
                CopyFromFrame(frame, width / 2 - 52, height / 2 - 36, block);
            usleep(2000);
        });
}

} // namespace

BENCHMARK(ZoomBaseline)->Name("PortalZoomStep/baseline")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ZoomLive)->Name("PortalZoomStep/live")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ZoomSway)->Name("PortalZoomStep/sway")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ZoomSway)
    ->Name("PortalZoomStepOverSway/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(ZoomLive)->Name("PortalZoomStepOverSway/live")->MeasureProcessCPUTime()->UseRealTime();
#define PACED_MOVES(name, function) BENCHMARK(function)->Name(name)->Iterations(kPacedMoves)
PACED_MOVES("PortalZoomMove/baseline", MovesOverMemory);
PACED_MOVES("PortalZoomMove/live", MovesOverPortal);
PACED_MOVES("PortalZoomMove/sway", MovesOverSway);
PACED_MOVES("PortalZoomMoveOverSway/baseline", MovesOverSway);
PACED_MOVES("PortalZoomMoveOverSway/live", MovesOverPortal);
BENCHMARK(ColourBaseline)
    ->Name("PortalColourStep/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(ColourLive)->Name("PortalColourStep/live")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(RestBaseline)->Name("PortalHeldRest/baseline")->UseRealTime();
BENCHMARK(RestLive)->Name("PortalHeldRest/live")->UseRealTime();
BENCHMARK(LagOfBareConsumer)->Name("FrameLag/baseline")->UseRealTime();
BENCHMARK(LagOfProgram)->Name("FrameLag/program")->UseRealTime();

// For each size, the program's capture against the bare consumer; then the
// program's capture at 3840 x 2160 against itself at 1280 x 800.
#define CAPTURE_CPU(name, function, width, height)                                                 \
    BENCHMARK_CAPTURE(function, name, width, height)                                               \
        ->Name(name)                                                                               \
        ->UseManualTime()                                                                          \
        ->Iterations(kCaptureIterations)
CAPTURE_CPU("CaptureCpuPerFrame1280x800/baseline", BareCaptureCpu, 1280, 800);
CAPTURE_CPU("CaptureCpuPerFrame1280x800/program", ProgramCaptureCpu, 1280, 800);
CAPTURE_CPU("CaptureCpuPerFrame3840x2160/baseline", BareCaptureCpu, 3840, 2160);
CAPTURE_CPU("CaptureCpuPerFrame3840x2160/program", ProgramCaptureCpu, 3840, 2160);
CAPTURE_CPU("ProgramCaptureCpuPerFrameBySize/baseline", ProgramCaptureCpu, 1280, 800);
CAPTURE_CPU("ProgramCaptureCpuPerFrameBySize/3840x2160", ProgramCaptureCpu, 3840, 2160);
