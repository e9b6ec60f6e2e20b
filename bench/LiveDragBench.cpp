// Live drags of the real program against their floor, in CPU time. On a
// private Xvfb (1920 x 1080) the pointer is driven by XTest at a fixed rate
// while the left button is held: a zoom drag, a colour drag over changing
// colours and one over a flat colour. In the same run, a bare xcb client
// (live_drag_floor) does only the floor's work per motion event: a 105 x 73
// read plus showing it, and a 1 x 1 read; a bare Qt widget
// (live_drag_qt_floor) does the same, which shows the toolkit's share. For
// each drag, the CPU time of the client and of the X server (from /proc) is
// divided by the moves; each case's figure is the median of its rounds, and
// the ratios set each drag against its floors.
// Usage: live_drag_bench VELTRO FLOOR_CLIENT QT_FLOOR_CLIENT
//                        [RATE_PER_SECOND SECONDS ROUNDS [ONLY]]
// ONLY, for profiling one case, runs only the cases whose name contains it.
#include "model/Image.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kScreenWidth = 1920;
// The server's screen, the wallpaper and the split between changing and flat rows all derive from
// this size, so they stay in step.
constexpr int kScreenHeight = 1080;
// The moves run along a row: above the middle the desktop changes colour at
// every pixel, below it the desktop is one colour.
constexpr int kPathLeft = 700;
// The x positions run from 700 to 1699 and then start again at 700, which keeps the path inside
// the 1920 columns.
constexpr int kPathLength = 1000;
constexpr int kChangingRow = 300;
constexpr int kFlatRow = 800;
constexpr std::uint32_t kFlatPixel = 0xFF336699u;
constexpr std::uint32_t kSlot2Red = 0xFFFF0000u;
// Where the floor clients' windows lie, apart from the program's.
constexpr int kZoomFloorLeft = 400;
constexpr int kPixelFloorLeft = 600;
constexpr int kQtZoomFloorLeft = 800;
constexpr int kQtPixelFloorLeft = 1000;
constexpr int kFloorTop = 40;

// These names are printed, serve as keys of the figures and are what ONLY is searched in,
// case-sensitively. "colour drag" selects two cases, and "floor: 1x1 read" selects both the xcb
// and the Qt floor, as it is part of both names.
constexpr const char* kZoomDrag = "zoom drag";
constexpr const char* kChangingDrag = "colour drag, changing";
constexpr const char* kUnchangedDrag = "colour drag, unchanged";
constexpr const char* kZoomFloor = "floor: 105x73 read + show";
constexpr const char* kPixelFloor = "floor: 1x1 read";
constexpr const char* kQtZoomFloor = "Qt floor: 105x73 read + show";
constexpr const char* kQtPixelFloor = "Qt floor: 1x1 read";

std::uint32_t DesktopPixel(int x, int y) {
    if (y >= kScreenHeight / 2)
        return kFlatPixel;
    // Neighbouring pixels of a row differ in red and blue: (700, 300) gives 0xFFBC2C10 and (701,
    // 300) gives 0xFFBD2C13. Pure red never occurs, because where red is 0xFF and green is 0, blue
    // comes out as 0xFD; the search for slot 2 relies on that.
    return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
           std::uint32_t((x * 3 + y * 5) & 0xFF);
}

// std::exit does not run the destructors of main's objects, so Stop is not called for the
// children. They end through the death signal that Spawn sets up.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "live_drag_bench: %s\n", why.c_str());
    std::exit(1);
}

// CPU time a process has used so far, all its threads together, in
// nanoseconds: the first field of each thread's schedstat.
double CpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    std::error_code error;
    // With the error code, a process that is already gone gives an empty listing and a total of 0
    // instead of an exception.
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double running = 0;
        // A thread that ended between the listing and this read fails the extraction and adds
        // nothing.
        if (stat >> running)
            total += running;
    }
    return total;
}

// Starts args[0] with exactly the given environment and returns its pid. `output`, if not
// negative, becomes the child's standard output; otherwise it shares this process's. `folder`, if
// given, becomes its working directory.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            int output = -1, const char* folder = nullptr) {
    // The exec call wants arrays of mutable char pointers ending in null. They are built before
    // the fork, so the child has nothing left to allocate, and they point into these copies, which
    // must not change afterwards.
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> envTexts = environment;
    std::vector<char*> envp;
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    // The parent leaves here, also with -1 when the fork failed; Stop ignores such a pid.
    if (pid != 0)
        return pid;
    // The kernel kills the child when this process dies, however that happens, so no server or
    // client outlives the bench.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // _exit rather than exit: the child must not flush the stdio buffers or run the exit handlers
    // it inherited from the parent.
    if (folder && chdir(folder) != 0)
        _exit(127);
    if (output >= 0)
        dup2(output, STDOUT_FILENO);
    const int none = open("/dev/null", O_RDWR);
    dup2(none, STDIN_FILENO);
    dup2(none, STDERR_FILENO);
    // A name without a slash, such as Xvfb, is looked up in PATH. The call returns only on
    // failure, and the child then ends with 127, as a shell reports a command it cannot find.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

void Stop(pid_t pid) {
    // kill would take 0 as the own process group and -1 as every process it may signal, so a pid
    // that was never set must not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Blocks until the child has ended and is reaped. A wait interrupted by a signal is repeated.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// This process's environment with DISPLAY set and each override applied.
std::vector<std::string> ChildEnvironment(const std::string& display,
                                          const std::vector<std::string>& overrides = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // rfind from position 0 tests whether the text starts with the name. WAYLAND_DISPLAY is
        // dropped so that a child cannot find the user's own Wayland session instead of the
        // private server.
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display);
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

// A private Xvfb that picks its own display number.
class XServer {
  public:
    XServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            Fail("cannot make a pipe");
        // With -displayfd, Xvfb chooses a free display number and writes it with a newline to the
        // descriptor once it is ready. The pipe is made without close-on-exec, so the descriptor
        // keeps its number in the child.
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp",
                      "-noreset", "-screen", "0",
                      std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"},
                     ChildEnvironment(":0"));
        // The parent's copy of the write end has to go, or the read below would never see the end
        // of the pipe when Xvfb dies early, and would block forever.
        close(pipeFds[1]);
        std::string number;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        // The pipe closed before a digit came.
        if (number.empty())
            Fail("Xvfb did not start");
        display_ = ":" + number;
    }
    ~XServer() { Stop(pid_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    pid_t Pid() const { return pid_; }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The driver's own connection: the desktop's wallpaper, windows found from
// the outside, and the pointer moved and pressed through XTest.
class Driver {
  public:
    explicit Driver(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for.
        if (xcb_connection_has_error(connection_))
            Fail("cannot connect to " + display);
        // Points into data owned by the connection: valid until xcb_disconnect, and not to be
        // freed.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~Driver() { xcb_disconnect(connection_); }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void ShowWallpaper() {
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, screen_->root_depth, pixmap, screen_->root, kScreenWidth,
                          kScreenHeight);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
        constexpr int kStripRows = 16;
        // Sent in strips because the whole picture, about 8 MB, exceeds the core protocol's
        // request limit of 262,140 bytes; a strip takes 1920 * 16 * 4 = 122,880. The last strip
        // starts at row 1072, and the server clips its 8 rows beyond 1080.
        for (int top = 0; top < kScreenHeight; top += kStripRows) {
            Image strip(kScreenWidth, kStripRows);
            for (int y = 0; y < kStripRows; ++y)
                for (int x = 0; x < kScreenWidth; ++x)
                    strip.SetPixel(x, y, DesktopPixel(x, top + y));
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kScreenWidth,
                          kStripRows, 0, std::int16_t(top), 0, screen_->root_depth,
                          std::uint32_t(kScreenWidth * kStripRows * 4),
                          reinterpret_cast<const std::uint8_t*>(strip.Data()));
        }
        xcb_free_gc(connection_, gc);
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXMAP, &pixmap);
        // A new background is not painted by itself; clearing with width and height 0 repaints the
        // whole root.
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
        // The server keeps the background's contents for the root, so the pixmap's own id can be
        // freed.
        xcb_free_pixmap(connection_, pixmap);
        Sync();
    }

    // Moves to an absolute root position (detail 0). It only flushes and waits for no reply, so a
    // busy server does not slow down the rate of the moves.
    void Move(int x, int y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                            std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(connection_);
    }

    void Button(bool press) {
        xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }

    // A round trip: the server handles a connection's requests in order, so once this reply is
    // here, everything sent before has been processed.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // The mapped top-level window of process `pid`, or none yet.
    xcb_window_t WindowOf(pid_t pid) {
        const xcb_atom_t netWmPid = Atom("_NET_WM_PID");
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        xcb_window_t found = XCB_NONE;
        // Looks only at direct children of the root, where top-level windows lie when no window
        // manager reparents them. The loop ends at the first match.
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t child = xcb_query_tree_children(tree)[i];
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, child, netWmPid, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            // The property must hold exactly one 32-bit value. A window still unmapped is passed
            // over, so the caller asks again later.
            if (property && xcb_get_property_value_length(property) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) ==
                    std::uint32_t(pid) &&
                Viewable(child))
                found = child;
            std::free(property);
        }
        std::free(tree);
        return found;
    }

    // The root position of the window's client area and its pixels.
    std::pair<int, int> Origin(xcb_window_t window) {
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0),
            nullptr);
        if (!origin)
            Fail("the program's window went away");
        const std::pair<int, int> at{origin->dst_x, origin->dst_y};
        std::free(origin);
        return at;
    }

    // Reads from the root, so the result shows what is visible there, windows included. The
    // rectangle must lie on the screen, or the server refuses the request.
    Image Grab(int left, int top, int width, int height) {
        Image image(width, height);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, std::int16_t(left),
                          std::int16_t(top), std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr);
        if (reply && xcb_get_image_data_length(reply) == width * height * 4) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            // At depth 24 the top byte carries no colour. Setting it to 0xFF lets a pixel be
            // compared directly with constants such as kSlot2Red.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.SetPixel(x, y, 0xFF000000u | pixels[y * width + x]);
        }
        std::free(reply);
        return image;
    }

    // A server without the extension answers with no reply; the driver's moves and presses would
    // then do nothing.
    bool HasXTest() {
        xcb_test_get_version_reply_t* version = xcb_test_get_version_reply(
            connection_, xcb_test_get_version(connection_, 2, 2), nullptr);
        const bool present = version != nullptr;
        std::free(version);
        return present;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    bool Viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
};

// Waits until the processes have gone quiet: less than 0.2 ms of CPU
// together over 100 ms, or two seconds at most.
void WaitUntilQuiet(const std::vector<pid_t>& pids) {
    const auto total = [&] {
        double sum = 0;
        for (pid_t pid : pids)
            sum += CpuNanoseconds(pid);
        return sum;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    double before = total();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(100));
        // Each 100 ms stretch is compared with the one before, not with the start, so work that
        // fades out slowly is waited for. 200e3 nanoseconds are the 0.2 ms. Reaching the deadline
        // is not reported.
        const double now = total();
        if (now - before < 200e3)
            return;
        before = now;
    }
}

struct Point {
    int x = 0;
    int y = 0;
};

// The defaults give 250 * 4 = 1000 moves, exactly one pass along the path.
struct Pace {
    int rate = 250;
    int seconds = 4;
    int rounds = 5;
    int Moves() const { return rate * seconds; }
};

// CPU per move, in microseconds, of the client and of the X server.
struct Cost {
    double client = 0;
    double server = 0;
    double Total() const { return client + server; }
};

// One drag: press at `press`, `pace.Moves()` moves along the row at `row`
// at the fixed rate, release; the CPU between the first move and the
// moment both went quiet after the last one.
Cost Drag(Driver& driver, pid_t client, pid_t server, Point press, int row, const Pace& pace) {
    // The pointer arrives before the press, and both are left to settle, so neither hovering nor
    // the start of the drag counts in the cost per move.
    driver.Move(press.x, press.y);
    driver.Sync();
    WaitUntilQuiet({client, server});
    driver.Button(true);
    WaitUntilQuiet({client, server});
    const double clientBefore = CpuNanoseconds(client);
    const double serverBefore = CpuNanoseconds(server);
    const auto period = std::chrono::nanoseconds(1000000000 / pace.rate);
    const auto start = Clock::now();
    for (int i = 0; i < pace.Moves(); ++i) {
        // Each move is timed from the start, not from the move before, so a late wake-up does not
        // shift the later ones. At 250 moves a second the period is 4,000,000 ns, and move 10 is
        // due 40 ms after the start.
        std::this_thread::sleep_until(start + i * period);
        driver.Move(kPathLeft + i % kPathLength, row);
    }
    // Work still queued after the last move belongs to the drag, so it has to finish before the
    // counters are read.
    WaitUntilQuiet({client, server});
    // Nanoseconds become microseconds per move: 50,000,000 ns over 1000 moves are 50 µs.
    const Cost cost{(CpuNanoseconds(client) - clientBefore) / 1e3 / pace.Moves(),
                    (CpuNanoseconds(server) - serverBefore) / 1e3 / pace.Moves()};
    // Released after the cost is taken, then left to settle, so that the work of ending this drag
    // is charged neither to it nor to the next case.
    driver.Button(false);
    WaitUntilQuiet({client, server});
    return cost;
}

// The program in a folder of its own with the settings of the drags: Snap
// and Sync off, the graph shown, slot 2 red, the window at (40, 40).
class Program {
  public:
    Program(const std::string& binary, const std::string& display) {
        std::string pattern = fs::temp_directory_path() / "veltro-live-XXXXXX";
        // mkdtemp replaces the six X characters in the string itself, so the folder's real name is
        // known only after this call.
        if (!mkdtemp(pattern.data()))
            Fail("cannot make a temporary folder");
        folder_ = pattern;
        fs::create_directory(folder_ + "/runtime");
        fs::permissions(folder_ + "/runtime", fs::perms::owner_all);
        fs::copy_file(binary, folder_ + "/veltro");
        // The temporary stream is closed at the end of this statement, so the settings are
        // completely written before the program starts.
        std::ofstream(folder_ + "/settings.ini")
            << "[settings]\r\noptions=0,0,0,1,0,0,1,1,0\r\nothers=40,40,16777215,65535,255\r\n";
        pid_ = Spawn({folder_ + "/veltro"},
                     ChildEnvironment(display, {"QT_QPA_PLATFORM=xcb", "HOME=" + folder_,
                                                "XDG_CONFIG_HOME=" + folder_ + "/config",
                                                "XDG_RUNTIME_DIR=" + folder_ + "/runtime"}),
                     -1, folder_.c_str());
    }
    ~Program() {
        // The program has to be gone before its folder is removed, as it may still write there
        // while it shuts down.
        Stop(pid_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }

    // Where a point of the client area lies on the screen, found from the
    // outside: slot 2 is the only tall red area, 65 pixels wide at (128, 16)
    // of the client area, at the window's scale.
    std::function<Point(int, int)> ClientToScreen(Driver& driver) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Each `continue` of this loop also passes through the 50 ms pause, so a window that is
        // missing or not yet painted is polled without spinning.
        for (; Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
            const xcb_window_t window = driver.WindowOf(pid_);
            if (!window)
                continue;
            const auto [left, top] = driver.Origin(window);
            const Image shown = driver.Grab(left, top, 480, 480);
            for (int y = 0; y + 8 < shown.Height(); ++y) {
                for (int x = 0; x < shown.Width(); ++x) {
                    // Red is also required 8 rows further down, which rules out thin red lines and
                    // small marks. Scanning by rows, the first hit is the area's top left corner.
                    if (shown.Pixel(x, y) != kSlot2Red || shown.Pixel(x, y + 8) != kSlot2Red)
                        continue;
                    int right = x;
                    while (right < shown.Width() && shown.Pixel(right, y) == kSlot2Red)
                        ++right;
                    // With the window at (40, 40) and a red run of 65 starting at (128, 40) in the
                    // grab, the scale is 1 and the origin (40, 40 + 40 - 16) = (40, 64), so client
                    // point (60, 44) lies at (100, 108). A run of 130 would give scale 2.
                    const double scale = (right - x) / 65.0;
                    const double originX = left + x - 128 * scale;
                    const double originY = top + y - 16 * scale;
                    // Captures by value, since the function is used after these locals are gone.
                    // The result is fixed: it would be wrong if the window moved later.
                    return [=](int cx, int cy) {
                        return Point{int(originX + cx * scale), int(originY + cy * scale)};
                    };
                }
            }
        }
        Fail("the program's window did not show");
    }

  private:
    std::string folder_;
    pid_t pid_ = -1;
};

// A floor client, started once for the run with its window mapped at
// (left, kFloorTop).
class FloorClient {
  public:
    FloorClient(const std::string& binary, const char* mode, int left, const std::string& display)
        : left_(left) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            Fail("cannot make a pipe");
        pid_ = Spawn({binary, mode, std::to_string(left), std::to_string(kFloorTop)},
                     ChildEnvironment(display), pipeFds[1]);
        close(pipeFds[1]);
        char c;
        bool said = false;
        // The client tells that it is ready by writing a line to its standard output. An end of
        // the pipe or an empty line counts as not started.
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            said = true;
        close(pipeFds[0]);
        if (!said)
            Fail(std::string("the floor client (") + mode + ") did not start");
    }
    ~FloorClient() { Stop(pid_); }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    pid_t Pid() const { return pid_; }
    // The middle pixel of a 105 x 73 area at the window's corner: 104 / 2 = 52 and 72 / 2 = 36.
    Point Press() const { return {left_ + 52, kFloorTop + 36}; }

  private:
    int left_ = 0;
    pid_t pid_ = -1;
};

// Sorts its own copy. {3, 1, 2} gives 2, and {1, 2, 3, 4} gives 2.5. The list must not be empty;
// figures come into being only together with their first round.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    std::vector<Cost> rounds;
    Cost Typical() const {
        std::vector<double> clients, servers;
        for (const Cost& cost : rounds) {
            clients.push_back(cost.client);
            servers.push_back(cost.server);
        }
        return {Median(clients), Median(servers)};
    }
    // The median of the sums, which can differ from the sum of Typical's two medians. Rounds (1,
    // 9), (2, 1) and (3, 2) have medians 2 and 2, but totals 10, 3 and 5, so 5 is returned.
    double TypicalTotal() const {
        std::vector<double> totals;
        for (const Cost& cost : rounds)
            totals.push_back(cost.Total());
        return Median(totals);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s VELTRO FLOOR_CLIENT QT_FLOOR_CLIENT "
                     "[RATE_PER_SECOND SECONDS ROUNDS [ONLY]]\n",
                     argv[0]);
        return 2;
    }
    const std::string only = argc == 8 ? argv[7] : "";
    Pace pace;
    if (argc >= 7)
        pace = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    // atoi gives 0 for text that is no number, so such arguments are refused here too. The period
    // and the averages divide by these values.
    if (pace.rate <= 0 || pace.seconds <= 0 || pace.rounds <= 0)
        Fail("rate, seconds and rounds must be positive");

    // Declared first and so destroyed last: the clients are stopped and the driver disconnected
    // while the server still runs.
    XServer server;
    Driver driver(server.Display());
    if (!driver.HasXTest())
        Fail("the X server has no XTEST");
    driver.ShowWallpaper();
    Program program(argv[1], server.Display());
    const auto clientToScreen = program.ClientToScreen(driver);
    const FloorClient zoomFloor(argv[2], "zoom", kZoomFloorLeft, server.Display());
    const FloorClient pixelFloor(argv[2], "pixel", kPixelFloorLeft, server.Display());
    const FloorClient qtZoomFloor(argv[3], "zoom", kQtZoomFloorLeft, server.Display());
    const FloorClient qtPixelFloor(argv[3], "pixel", kQtPixelFloorLeft, server.Display());
    // The same offset of (52, 36) as in the floor clients, from a viewer whose corner is at (8, 8)
    // of the client area.
    const Point zoomViewer = clientToScreen(60, 44);
    // Column 205 lies to the right of slot 2, which covers columns 128 to 192, so the press does
    // not land on that slot.
    const Point slot1 = clientToScreen(205, 48);

    struct Case {
        const char* name;
        pid_t client;
        Point press;
        int row;
    };
    const Case cases[] = {
        {kZoomDrag, program.Pid(), zoomViewer, kChangingRow},
        {kZoomFloor, zoomFloor.Pid(), zoomFloor.Press(), kChangingRow},
        {kQtZoomFloor, qtZoomFloor.Pid(), qtZoomFloor.Press(), kChangingRow},
        {kChangingDrag, program.Pid(), slot1, kChangingRow},
        {kUnchangedDrag, program.Pid(), slot1, kFlatRow},
        {kPixelFloor, pixelFloor.Pid(), pixelFloor.Press(), kChangingRow},
        {kQtPixelFloor, qtPixelFloor.Pid(), qtPixelFloor.Press(), kChangingRow},
    };
    std::map<std::string, Figures> figures;
    std::printf("Live drags on private Xvfb %s (%dx%d), %d moves/s for %d s, %d rounds;\n"
                "CPU time per move in microseconds, of the program (or floor client) and of\n"
                "the X server, from /proc\n",
                server.Display().c_str(), kScreenWidth, kScreenHeight, pace.rate, pace.seconds,
                pace.rounds);
    for (int round = 1; round <= pace.rounds; ++round) {
        std::printf("  round %d:", round);
        // Every round runs all selected cases in turn, rather than all rounds of one case
        // together, so a change in the machine's load over time touches drags and floors alike.
        for (const Case& c : cases) {
            if (std::string(c.name).find(only) == std::string::npos)
                continue;
            const Cost cost = Drag(driver, c.client, server.Pid(), c.press, c.row, pace);
            figures[c.name].rounds.push_back(cost);
            std::printf("  %.0f", cost.Total());
        }
        std::printf("\n");
        // Shows the finished round at once, even when the output goes to a file or a pipe.
        std::fflush(stdout);
    }

    std::printf("\n%-34s %10s %10s %10s\n", "medians", "client", "X server", "total");
    for (const Case& c : cases) {
        if (!figures.count(c.name))
            continue;
        const Figures& f = figures[c.name];
        const Cost typical = f.Typical();
        std::printf("  %-32s %10.1f %10.1f %10.1f\n", c.name, typical.client, typical.server,
                    f.TypicalTotal());
    }
    // A target of 0 means that the ratio is printed without a limit. Targets are only printed:
    // missing one does not change the exit status.
    struct Ratio {
        const char* drag;
        const char* floor;
        double target;
    };
    const Ratio ratios[] = {
        {kZoomDrag, kZoomFloor, 1.5},       {kChangingDrag, kPixelFloor, 3.0},
        {kUnchangedDrag, kPixelFloor, 1.5}, {kZoomDrag, kQtZoomFloor, 0},
        {kChangingDrag, kQtPixelFloor, 0},  {kUnchangedDrag, kQtPixelFloor, 0},
    };
    std::printf("\nRatio of CPU time per move to the floor of the same run:\n");
    for (const Ratio& r : ratios) {
        // ONLY may have left out the drag or its floor, and a ratio needs both. A drag of 90 µs
        // over a floor of 60 µs prints 1.50.
        if (!figures.count(r.drag) || !figures.count(r.floor))
            continue;
        std::printf("  %-24s %6.2f x %-32s", r.drag,
                    figures[r.drag].TypicalTotal() / figures[r.floor].TypicalTotal(), r.floor);
        if (r.target > 0)
            std::printf(" (target <= %.1f x)", r.target);
        std::printf("\n");
    }
    return 0;
}
