// What a live drag costs on a headless sway, against a baseline measured in
// the same run:
// - CPU per live sample, of the program and of the compositor: a zoom drag
//   and a slot drag with Snap off (every move samples), against the same
//   moves in a zoom drag with Shift held (the frames come, no move samples)
//   and over the desktop with no drag running; the moves as fast as they
//   go, and the zoom drag's also at 120 a second;
// - CPU per second of a held live zoom drag with the pointer at rest once
//   its view has caught up, against the same rest with no drag running;
// - the lag from a pointer move to the updated slot, in frames of the
//   output, with the pointer wiggling after the move or at rest, against
//   the lag of a press that only redraws the graph.
// The pointer comes from wl-drive; the screen is read back with grim, whose
// own time is in both lags alike.
#include "tests/e2e/SwaySession.h"
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/WaylandVeltro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoves = 1000;
constexpr int kPacedMoves = 240;
// Each cost is the median of this many runs: other work on the machine
// shows as outliers.
constexpr int kCostRuns = 5;
constexpr int kLagTrials = 20;

// Nanoseconds of CPU that all threads of a process have used.
long long CpuNs(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns)
            total += ns;
    }
    return total;
}

// Waits until a process has used no CPU for a while: the work that events
// left behind is done.
void AwaitQuiet(pid_t pid) {
    constexpr long long kIdleNs = 200000;
    for (long long before = -kIdleNs * 2, now = CpuNs(pid); now - before > kIdleNs;
         now = CpuNs(pid)) {
        before = now;
        poll(nullptr, 0, 150);
    }
}

struct Cost {
    double programUs = 0;
    double compositorUs = 0;
};

class Bench {
  public:
    bool Start() {
        if (!sway_.Start({"for_window [title=\"^Veltro$\"] floating enable, move absolute "
                          "position 20 20"})) {
            std::cerr << sway_.Error() << "\n";
            return false;
        }
        if (!driver_.Start(sway_, VELTRO_WL_DRIVE))
            return false;
        const StartedVeltro started = StartVeltro(sway_, {"QT_QPA_PLATFORM=wayland"}, kSnapOff);
        if (!started.map)
            return false;
        veltro_ = started.pid;
        map_ = *started.map;
        return true;
    }

    // CPU per pointer move, the median of kCostRuns.
    Cost MovesCost(const std::function<void()>& before, const std::function<void()>& after) {
        std::vector<Cost> runs;
        for (int run = 0; run < kCostRuns; ++run)
            runs.push_back(MovesCostOnce(before, after));
        return MedianCost(runs);
    }

    // CPU of `kMoves` pointer moves across the left output, with `before`
    // and `after` around them, per move.
    Cost MovesCostOnce(const std::function<void()>& before, const std::function<void()>& after) {
        return TimedMovesCost(before, after, kMoves, Clock::duration::zero());
    }

    // The same for `moves` moves, one every `interval` (none: as fast as
    // they go).
    Cost TimedMovesCost(const std::function<void()>& before, const std::function<void()>& after,
                        int moves, Clock::duration interval) {
        before();
        AwaitQuiet(veltro_);
        const long long program = CpuNs(veltro_);
        const long long compositor = CpuNs(sway_.CompositorPid());
        const Clock::time_point start = Clock::now();
        for (int move = 0; move < moves; ++move) {
            driver_.Move(320 + move % 200, 400 + (move / 200) % 2 * 50);
            std::this_thread::sleep_until(start + interval * (move + 1));
        }
        AwaitQuiet(veltro_);
        const Cost cost{double(CpuNs(veltro_) - program) / 1000 / moves,
                        double(CpuNs(sway_.CompositorPid()) - compositor) / 1000 / moves};
        after();
        return cost;
    }

    // CPU per move of `kPacedMoves` moves at 120 a second, the median of
    // kCostRuns: the pace of a hand on a common mouse, at which the events
    // of one move seldom come together with the next one's.
    Cost PacedMovesCost(const std::function<void()>& before, const std::function<void()>& after) {
        std::vector<Cost> runs;
        for (int run = 0; run < kCostRuns; ++run)
            runs.push_back(TimedMovesCost(before, after, kPacedMoves,
                                          std::chrono::microseconds(1000000 / 120)));
        return MedianCost(runs);
    }

    // CPU per second of the pointer at rest after one move, with `before`
    // and `after` around it, the median of kCostRuns. The rest begins once
    // the frames of the move have come and been taken up.
    Cost RestCost(const std::function<void()>& before, const std::function<void()>& after) {
        std::vector<double> program;
        std::vector<double> compositor;
        for (int run = 0; run < kCostRuns; ++run) {
            before();
            driver_.Move(400 + run * 20, 450);
            poll(nullptr, 0, 300);
            const long long programAtStart = CpuNs(veltro_);
            const long long compositorAtStart = CpuNs(sway_.CompositorPid());
            poll(nullptr, 0, 1000);
            program.push_back(double(CpuNs(veltro_) - programAtStart) / 1000);
            compositor.push_back(double(CpuNs(sway_.CompositorPid()) - compositorAtStart) / 1000);
            after();
        }
        return {Median(program), Median(compositor)};
    }

    void PressOn(const double point[2]) {
        driver_.Move(map_.X(point[0]), map_.Y(point[1]));
        driver_.Send("press");
    }
    void Release() { driver_.Send("release"); }
    void Nothing() {}
    void Key(int code, bool down) { driver_.Send("key " + std::to_string(code) + (down ? " down" : " up")); }

    // Milliseconds from an event until the left output's pixel at client
    // point `at` is one that `shows` accepts; negative when it never is.
    double LagUntil(const double at[2], const std::function<bool(std::uint32_t)>& shows) {
        const Clock::time_point start = Clock::now();
        const bool shown = WaitUntil([&] {
            const auto pixel = sway_.PixelAt(int(map_.X(at[0])), int(map_.Y(at[1])));
            return pixel && shows(*pixel);
        });
        return shown ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                     : -1;
    }

    // The median lag of a live slot drag's move between the two outputs,
    // with the pointer going on moving a quarter pixel to and fro once per
    // read-back, as a hand does, or resting after the move: then the frame
    // that shows the other output, which comes after the move that got
    // there, is taken up when it comes.
    double MoveLag(bool wiggle) {
        // The scaled output's background may not be one plain colour.
        const std::uint32_t rightWant = sway_.PixelUnder(1200, 350).value_or(0);
        const std::uint32_t leftWant = sway_.PixelUnder(400, 450).value_or(0);
        PressOn(kSlot1);
        std::vector<double> lags;
        for (int trial = 0; trial < kLagTrials; ++trial) {
            const bool right = trial % 2 == 0;
            const std::uint32_t want = right ? rightWant : leftWant;
            const double x = right ? 1200 : 400;
            const double y = right ? 350 : 450;
            driver_.Move(x, y);
            bool aside = false;
            lags.push_back(LagUntil(kSlot1, [&](std::uint32_t pixel) {
                aside = !aside;
                return pixel == want || (wiggle && !driver_.Move(x + (aside ? 0.25 : 0), y));
            }));
        }
        Release();
        return Median(lags);
    }

    // The median lag of a press that makes slot 2 (red) or slot 0 (white)
    // active, which only redraws the graph: its green bar empties or fills.
    double RedrawLag() {
        PressOn(kSlot0);
        Release();
        const std::uint32_t full = sway_.PixelAt(int(map_.X(kGreenBar[0])), int(map_.Y(kGreenBar[1])))
                                       .value_or(0);
        std::vector<double> lags;
        for (int trial = 0; trial < kLagTrials; ++trial) {
            const bool slot2 = trial % 2 == 0;
            PressOn(slot2 ? kSlot2 : kSlot0);
            lags.push_back(LagUntil(kGreenBar, [&](std::uint32_t pixel) {
                return (pixel == full) != slot2;
            }));
            Release();
        }
        return Median(lags);
    }

    double FrameMs() {
        const auto outputs = QJsonDocument::fromJson(QByteArray::fromStdString(
            sway_.Run({"swaymsg", "-t", "get_outputs", "-r"}).output));
        const double refresh =
            outputs.array().at(0).toObject().value("current_mode").toObject().value("refresh").toDouble();
        return refresh > 0 ? 1e6 / refresh : 1000.0 / 60;
    }

  private:
    static Cost MedianCost(const std::vector<Cost>& runs) {
        const auto median = [&](double Cost::*field) {
            std::vector<double> values;
            for (const Cost& cost : runs)
                values.push_back(cost.*field);
            return Median(values);
        };
        return {median(&Cost::programUs), median(&Cost::compositorUs)};
    }

    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }

    SwaySession sway_;
    WaylandDriver driver_;
    pid_t veltro_ = -1;
    WindowMap map_;
};

void PrintCost(const char* what, const Cost& cost, const Cost& baseline) {
    std::printf("%-44s program %7.1f us (x%.2f)   sway %7.1f us (x%.2f)\n", what, cost.programUs,
                baseline.programUs > 0 ? cost.programUs / baseline.programUs : 0.0,
                cost.compositorUs,
                baseline.compositorUs > 0 ? cost.compositorUs / baseline.compositorUs : 0.0);
}

} // namespace

int main() {
    Bench bench;
    if (!bench.Start()) {
        std::cerr << "the program did not come up on a headless sway\n";
        return 1;
    }
    constexpr int kShift = 42;
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    const Cost idle = bench.MovesCost([&] { bench.Nothing(); }, [&] { bench.Nothing(); });
    const Cost held = bench.MovesCost(
        [&] {
            bench.PressOn(zoom);
            bench.Key(kShift, true);
        },
        [&] {
            bench.Key(kShift, false);
            bench.Release();
        });
    const Cost live = bench.MovesCost([&] { bench.PressOn(zoom); }, [&] { bench.Release(); });
    const Cost slot = bench.MovesCost([&] { bench.PressOn(kSlot1); }, [&] { bench.Release(); });
    const Cost pacedHeld = bench.PacedMovesCost(
        [&] {
            bench.PressOn(zoom);
            bench.Key(kShift, true);
        },
        [&] {
            bench.Key(kShift, false);
            bench.Release();
        });
    const Cost pacedLive =
        bench.PacedMovesCost([&] { bench.PressOn(zoom); }, [&] { bench.Release(); });
    const Cost restIdle = bench.RestCost([&] { bench.Nothing(); }, [&] { bench.Nothing(); });
    const Cost restHeld = bench.RestCost([&] { bench.PressOn(zoom); }, [&] { bench.Release(); });
    std::printf("Wayland (headless sway 1.7, pixman), CPU per pointer move, median of %d x %d "
                "moves; ratios to the Shift-held drag:\n",
                kCostRuns, kMoves);
    PrintCost("moves over the desktop, no drag", idle, held);
    PrintCost("baseline: zoom drag, Shift held (no samples)", held, held);
    PrintCost("live zoom drag (Snap off), per sample", live, held);
    PrintCost("live slot drag (Snap off), per sample", slot, held);

    std::printf("The same at 120 moves a second (median of %d x %d moves):\n", kCostRuns,
                kPacedMoves);
    PrintCost("baseline: zoom drag, Shift held (no samples)", pacedHeld, pacedHeld);
    PrintCost("live zoom drag (Snap off), per sample", pacedLive, pacedHeld);

    std::printf("CPU per second of the pointer at rest (median of %d); ratios to no drag:\n",
                kCostRuns);
    PrintCost("baseline: at rest, no drag", restIdle, restIdle);
    PrintCost("at rest in a live zoom drag, caught up", restHeld, restIdle);

    const double frame = bench.FrameMs();
    const double redraw = bench.RedrawLag();
    const double move = bench.MoveLag(true);
    const double resting = bench.MoveLag(false);
    std::printf("Lag until the screen shows the change (median of %d, grim's read-back included):\n",
                kLagTrials);
    std::printf("%-44s %6.1f ms = %.2f frames\n", "baseline: a press that redraws the graph",
                redraw, redraw / frame);
    std::printf("%-44s %6.1f ms = %.2f frames (x%.2f)\n", "a live slot drag onto the other output",
                move, move / frame, redraw > 0 ? move / redraw : 0.0);
    std::printf("%-44s %6.1f ms = %.2f frames (x%.2f)\n", "the same, the pointer at rest",
                resting, resting / frame, redraw > 0 ? resting / redraw : 0.0);
    return 0;
}
