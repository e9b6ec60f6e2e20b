// What the program costs through the desktop portal of GNOME on a headless
// mutter, against a bare consumer of a cast of the same monitor measured in
// the same seconds: a full-screen pattern window that redraws 20 times a
// second, the program (the real binary, Snap off) in a held zoom drag, the
// pointer moved about 120 times a second through mutter's remote desktop,
// then the drag held with the pointer at rest. The bare consumer reads only
// the 105 x 73 pixels at the pointer from each frame (BareCastConsumer).
// Every desktop size runs in a session of its own; the rounds take the
// desktops in turn, and each figure is the median of the rounds, in CPU
// seconds per second.
// Usage: portal_mutter_bench ROUNDS SECONDS WIDTHxHEIGHT...
#include "bench/BareCastConsumer.h"
#include "bench/ThreadCpu.h"
#include "screen/portal/PipeWireCapture.h"
#include "tests/portal/support/DesktopPortal.h"
#include "tests/portal/support/Mutter.h"
#include "tests/portal/support/Pattern.h"
#include "tests/portal/support/PrivateSession.h"
#include "tests/portal/support/ScreenSearch.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMovesPerSecond = 120;
// Slot 1's colour, which the program shows in its window, and its settings:
// Snap off, so that a drag shows the screen live.
constexpr std::uint32_t kSlot1Colour = 0xFF90F030u;
constexpr char kLiveSettings[] =
    "[settings]\r\noptions=0,0,0,0,0,0,1,1,0\r\nothers=40,50,2105536,3207312,14696608\r\n";
// Where the window's client area shows slot 1 and the zoom viewer. Slot 2
// hides slot 1's top left: 24 of its 65 columns show in its top rows.
constexpr int kSlot1Left = 152;
constexpr int kSlot1Top = 40;
constexpr int kZoomX = 60;
constexpr int kZoomY = 44;

struct Size {
    int width = 0;
    int height = 0;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// CPU seconds per second of one phase of a round.
struct Load {
    double bare = 0;
    double capture = 0;
    double program = 0;
    double moves = 0;
    double Others() const { return program - capture; }
};

// The CPU that the clocks have counted so far.
struct CpuReading {
    double bare = 0;
    double capture = 0;
    double program = 0;
    Clock::time_point at;
};

bool Wait(const std::function<bool()>& condition, int timeoutMs = 30000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Points this process's PipeWire clients at the session: PrivateSession
// points it at the newest one started.
void UseSession(const PrivateSession& session) {
    for (const std::string& entry : session.Environment()) {
        const auto equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

// One desktop: its session, mutter, the portal, the pattern, the program
// with its permission granted, and the bare consumer.
class Desktop {
  public:
    explicit Desktop(Size size) : size_(size) {}
    ~Desktop() {
        bare_.reset();
        veltro_.Stop();
        pattern_.Stop();
        portal_.Stop();
        view_.reset();
        pointer_.reset();
        bareCast_.reset();
        if (bus_)
            QDBusConnection::disconnectFromBus(BusName());
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const Size& GetSize() const { return size_; }
    const std::string& Error() const { return error_; }

    bool Start() {
        return StartDesktop() && ShowPattern() && StartPortal() && StartVeltro() &&
               GrantTheCast() && StartBareConsumer();
    }

    // A held zoom drag: `seconds` of moves, then `seconds` at rest.
    std::optional<std::pair<Load, Load>> Round(double seconds) {
        pointer_->MoveTo(client_.x + kZoomX, client_.y + kZoomY);
        pointer_->Button(true);
        pid_t capture = 0;
        const bool started = Wait([&] {
            const auto threads = ThreadsNamed(veltro_.Pid(), "veltro-capture");
            capture = threads.empty() ? 0 : threads.front();
            return capture != 0;
        });
        std::optional<std::pair<Load, Load>> loads;
        if (started) {
            QTest::qWait(1000);
            const CpuReading start = Read(capture);
            const int moves = MoveFor(seconds);
            const CpuReading moved = Read(capture);
            QTest::qWait(int(seconds * 1000));
            Load moving = Between(start, moved);
            moving.moves = moves / std::chrono::duration<double>(moved.at - start.at).count();
            loads = {{moving, Between(moved, Read(capture))}};
        } else {
            error_ = "the drag started no capture";
        }
        pointer_->Button(false);
        Wait([&] { return ThreadsNamed(veltro_.Pid(), "veltro-capture").empty(); });
        return loads;
    }

  private:
    QString BusName() const { return QString::fromStdString("bench-" + size_.Name()); }

    bool Fail(const std::string& why) {
        error_ = size_.Name() + ": " + why;
        return false;
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> environment = session_.Environment();
        environment.insert(environment.end(),
                           {"WAYLAND_DISPLAY=" + mutter_.WaylandDisplay(),
                            "QT_QPA_PLATFORM=wayland", "XDG_SESSION_TYPE=wayland",
                            "XDG_CURRENT_DESKTOP=GNOME"});
        return environment;
    }

    bool StartDesktop() {
        if (!session_.Start())
            return Fail(session_.Error());
        if (!mutter_.Start(session_, size_.width, size_.height))
            return Fail(mutter_.Error());
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session_.BusAddress()), BusName()));
        pointer_ = std::make_unique<MutterPointer>(*bus_);
        if (!pointer_->Start())
            return Fail("mutter's remote desktop did not start");
        view_ = std::make_shared<FrameStore>(1);
        UseSession(session_);
        viewCapture_ = PipeWireCapture::Open(-1, {pointer_->CastNode()}, view_);
        if (!viewCapture_ || !Wait([&] { return Screen().rect.width == size_.width; }))
            return Fail("no view of the screen");
        // mutter gives the remote pointer to the seat at its first motion.
        pointer_->MoveTo(size_.width / 2, size_.height / 2);
        return true;
    }

    const Frame& Screen() {
        view_->TakeNewest(0, screen_);
        return screen_;
    }

    bool ShowPattern() {
        if (!pattern_.Start({PATTERN_WINDOW}, Environment(), session_.Folder() + "/pattern.log"))
            return Fail("the pattern window did not start");
        const int right = size_.width - 4;
        const int bottom = size_.height - 4;
        if (!Wait([&] {
                const Frame& frame = Screen();
                return frame.Pixel(3, 3) == (0xFF000000u | MonitorPattern(3, 3)) &&
                       frame.Pixel(right, bottom) == (0xFF000000u | MonitorPattern(right, bottom));
            }))
            return Fail("the pattern window did not show");
        return true;
    }

    bool StartPortal() {
        if (!portal_.Start(session_, Environment(), DesktopPortal::kGnome))
            return Fail(portal_.Error());
        return true;
    }

    bool StartVeltro() {
        const std::string folder = session_.Folder() + "/program";
        fs::create_directories(folder);
        fs::copy_file(VELTRO_BINARY, folder + "/veltro");
        std::ofstream(folder + "/settings.ini", std::ios::binary) << kLiveSettings;
        if (!veltro_.Start({folder + "/veltro"}, Environment(), folder + "/veltro.log"))
            return Fail("the program did not start");
        const PixelBox whole{0, 0, size_.width - 1, size_.height - 1};
        const bool shown = Wait([&] {
            const PixelBox slot = RunsOf(Screen(), kSlot1Colour, 20, whole);
            client_ = {slot.left - kSlot1Left, slot.top - kSlot1Top};
            return !slot.Empty();
        });
        return shown || Fail("the program's window did not show");
    }

    // The first drag asks; "Share" with "Remember this selection" ticked, as
    // the dialog comes, keeps the permission for the later drags.
    bool GrantTheCast() {
        pointer_->MoveTo(client_.x + kZoomX, client_.y + kZoomY);
        std::optional<GnomeShareDialog> dialog;
        for (int press = 0; press < 3 && !dialog; ++press) {
            pointer_->Button(true);
            Wait([&] { return (dialog = GnomeShareDialog::Find(Screen())).has_value(); }, 10000);
            pointer_->Button(false);
        }
        if (!dialog || dialog->monitor.Empty())
            return Fail("the portal showed no dialog listing the monitor");
        if (!dialog->monitorChosen)
            Click(dialog->monitor.CentreX(), dialog->monitor.CentreY());
        if (!Wait([&] {
                return (dialog = GnomeShareDialog::Find(Screen())) && dialog->shareSensitive;
            }))
            return Fail("\"Share\" did not become sensitive");
        Click(dialog->share.CentreX(), dialog->share.CentreY());
        const std::string token = session_.StateFolder() + "/veltro/screencast-restore-token";
        if (!Wait([&] { return fs::exists(token); }))
            return Fail("the program kept no permission");
        return true;
    }

    void Click(int x, int y) {
        pointer_->MoveTo(x, y);
        QTest::qWait(200);
        pointer_->Button(true);
        pointer_->Button(false);
    }

    // A cast of the monitor of its own, so that the program's is left as it
    // is; the view is closed, so that mutter sends frames only to the two.
    bool StartBareConsumer() {
        bareCast_ = std::make_unique<MutterCast>(*bus_);
        std::uint32_t node = 0;
        bool answered = false;
        bareCast_->Start(QString(), [&](std::optional<MutterCast::Started> started) {
            answered = true;
            node = started ? started->node : 0;
        });
        if (!Wait([&] { return answered; }) || !node)
            return Fail("mutter did not cast for the bare consumer");
        viewCapture_.reset();
        UseSession(session_);
        const auto before = ThreadsNamed(getpid(), BareCastConsumer::kThreadName);
        bare_ = BareCastConsumer::Open(node);
        for (const pid_t thread : ThreadsNamed(getpid(), BareCastConsumer::kThreadName))
            if (std::find(before.begin(), before.end(), thread) == before.end())
                bareThread_ = thread;
        if (!bare_ || !bareThread_ || !Wait([&] { return bare_->Frames() > 0; }))
            return Fail("the bare consumer received no frame");
        return true;
    }

    // The pointer about the pattern, away from the window, on a circle of
    // changing radius: every move lands on another pixel. Returns how many
    // moves it made.
    int MoveFor(double seconds) {
        const int centreX = client_.x < size_.width / 2 ? size_.width - 250 : 250;
        const int centreY = client_.y < size_.height / 2 ? size_.height - 200 : 200;
        const Clock::time_point start = Clock::now();
        const auto period = std::chrono::duration<double>(1.0 / kMovesPerSecond);
        int move = 0;
        for (; Clock::now() - start < std::chrono::duration<double>(seconds); ++move) {
            const double angle = move * 0.1;
            const double radius = 40 + move % 40;
            pointer_->SendMoveTo(centreX + radius * std::cos(angle),
                                 centreY + radius * std::sin(angle));
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(period * (move + 1)));
        }
        return move;
    }

    CpuReading Read(pid_t capture) const {
        return {ThreadCpuSeconds(getpid(), bareThread_), ThreadCpuSeconds(veltro_.Pid(), capture),
                LiveThreadsCpuSeconds(veltro_.Pid()), Clock::now()};
    }

    static Load Between(const CpuReading& start, const CpuReading& end) {
        const double seconds = std::chrono::duration<double>(end.at - start.at).count();
        return {(end.bare - start.bare) / seconds, (end.capture - start.capture) / seconds,
                (end.program - start.program) / seconds};
    }

    Size size_;
    std::string error_;
    PrivateSession session_;
    HeadlessMutter mutter_;
    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<MutterPointer> pointer_;
    std::shared_ptr<FrameStore> view_;
    std::unique_ptr<PipeWireCapture> viewCapture_;
    Frame screen_;
    DesktopPortal portal_;
    ChildProcess pattern_;
    ChildProcess veltro_;
    struct {
        int x = 0;
        int y = 0;
    } client_;
    std::unique_ptr<MutterCast> bareCast_;
    std::unique_ptr<BareCastConsumer> bare_;
    pid_t bareThread_ = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The medians of the rounds' loads, field by field.
Load MedianLoad(const std::vector<Load>& loads) {
    const auto median = [&](double Load::*field) {
        std::vector<double> values;
        for (const Load& load : loads)
            values.push_back(load.*field);
        return Median(values);
    };
    return {median(&Load::bare), median(&Load::capture), median(&Load::program),
            median(&Load::moves)};
}

double Ratio(double value, double baseline) {
    return baseline > 0 ? value / baseline : 0;
}

struct Result {
    Load moving;
    Load resting;
};

// Besides the loads, what the program's threads other than the capture
// spend on each move beyond their CPU at rest.
void PrintDesktop(const std::string& name, const Result& result) {
    for (const auto& [phase, load] :
         {std::pair{"moving", result.moving}, std::pair{"at rest", result.resting}})
        std::printf("  %-10s %-8s bare %.4f  capture %.4f  others %.4f  program %.4f  "
                    "(%3.0f moves/s)   capture / bare %6.2f x\n",
                    name.c_str(), phase, load.bare, load.capture, load.Others(), load.program,
                    load.moves, Ratio(load.capture, load.bare));
    std::printf("  %-10s others per move beyond rest: %.0f us\n", name.c_str(),
                Ratio(result.moving.Others() - result.resting.Others(), result.moving.moves) * 1e6);
}

std::optional<Size> ParseSize(const std::string& text) {
    Size size;
    if (std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) != 2 || size.width <= 0 ||
        size.height <= 0)
        return std::nullopt;
    return size;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<Size> sizes;
    for (int i = 3; i < argc; ++i)
        if (const auto size = ParseSize(argv[i]))
            sizes.push_back(*size);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
    if (rounds <= 0 || seconds <= 0 || sizes.empty()) {
        std::cerr << "usage: portal_mutter_bench ROUNDS SECONDS WIDTHxHEIGHT...\n";
        return 2;
    }
    std::vector<std::unique_ptr<Desktop>> desktops;
    for (const Size& size : sizes) {
        desktops.push_back(std::make_unique<Desktop>(size));
        if (!desktops.back()->Start()) {
            std::cerr << "the desktop did not come up: " << desktops.back()->Error() << "\n";
            return 1;
        }
    }
    std::map<std::string, std::vector<std::pair<Load, Load>>> loads;
    for (int round = 0; round < rounds; ++round)
        for (const auto& desktop : desktops) {
            const auto load = desktop->Round(seconds);
            if (!load) {
                std::cerr << desktop->Error() << "\n";
                return 1;
            }
            loads[desktop->GetSize().Name()].push_back(*load);
        }
    std::map<std::string, Result> results;
    for (const auto& [name, pairs] : loads) {
        std::vector<Load> moving;
        std::vector<Load> resting;
        for (const auto& [move, rest] : pairs) {
            moving.push_back(move);
            resting.push_back(rest);
        }
        results[name] = {MedianLoad(moving), MedianLoad(resting)};
    }
    std::printf("GNOME portal on headless mutter, a held live zoom drag, %d moves/s then at rest; "
                "CPU s/s, medians of %d rounds x %g s:\n",
                kMovesPerSecond, rounds, seconds);
    for (const Size& size : sizes)
        PrintDesktop(size.Name(), results[size.Name()]);
    const std::string first = sizes.front().Name();
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const std::string name = sizes[i].Name();
        std::printf("  program %s / %s: moving %.2f x, at rest %.2f x\n", name.c_str(),
                    first.c_str(),
                    Ratio(results[name].moving.program, results[first].moving.program),
                    Ratio(results[name].resting.program, results[first].resting.program));
    }
    return 0;
}
