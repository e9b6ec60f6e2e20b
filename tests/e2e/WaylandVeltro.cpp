/*
 * Puts a copy of the program into the sway session's folder, starts it there and finds its window
 * by looking for a red rectangle in captures of the left output. Pointer and key input goes
 * through a separate helper process over two pipes, as a strict exchange of one command line and
 * one reply line. The helper must have answered "ready" before the first command is sent.
 */
#include "tests/e2e/WaylandVeltro.h"

#include "tests/e2e/VeltroProcess.h"

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kRed = 0xFFFF0000u;
// The session's user when the tests run as root.
constexpr uid_t kSessionUser = 65534;
} // namespace

// Takes the first red pixel, row by row, that has no red to its left or above and has red 64 right
// and 48 down. A corner at (428, 216) gives the origin (300, 200). The loop bounds keep the far
// corner inside the image.
std::optional<WindowMap> WindowMap::Find(const Image& shown) {
    for (int y = 0; y + 49 <= shown.Height(); ++y)
        for (int x = 0; x + 65 <= shown.Width(); ++x)
            if (shown.Pixel(x, y) == kRed && shown.Pixel(x + 64, y + 48) == kRed &&
                (x == 0 || shown.Pixel(x - 1, y) != kRed) &&
                (y == 0 || shown.Pixel(x, y - 1) != kRed))
                return WindowMap{x - 128, y - 16};
    return std::nullopt;
}

StartedVeltro StartVeltro(SwaySession& sway, const std::vector<std::string>& environment,
                          const char* settings) {
    const std::string folder = sway.Folder() + "/veltro";
    fs::create_directories(folder);
    fs::copy_file(VELTRO_BINARY, folder + "/veltro", fs::copy_options::overwrite_existing);
    fs::copy(VELTRO_HELP_FOLDER, folder + "/help",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Without `settings`, a file left by an earlier start in the same session stays in place.
    if (settings)
        std::ofstream(folder + "/settings.ini", std::ios::binary) << settings;
    if (geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (chown(entry.path().c_str(), kSessionUser, kSessionUser) != 0)
                return {};
        // The recursive iterator yields only what lies inside the folder, so the folder itself
        // needs its own chown.
        if (chown(folder.c_str(), kSessionUser, kSessionUser) != 0)
            return {};
    }
    StartedVeltro started;
    started.pid = sway.Spawn({folder + "/veltro"}, environment, sway.Folder() + "/veltro.log");
    if (started.pid <= 0)
        return started;
    // If the window is not found in time, the result still carries the pid, with `map` empty.
    WaitUntil([&] {
        started.map = WindowMap::Find(sway.Grab("HEADLESS-1"));
        return started.map.has_value();
    });
    return started;
}

WaylandDriver::~WaylandDriver() {
    if (input_ >= 0)
        close(input_);
    if (output_ >= 0)
        close(output_);
}

bool WaylandDriver::Start(SwaySession& sway, const std::string& program) {
    int input = -1;
    int output = -1;
    const pid_t pid = sway.Spawn({program, std::to_string(sway.DesktopWidth()),
                                  std::to_string(sway.DesktopHeight())},
                                 {}, sway.Folder() + "/drive.log", &input, &output);
    return pid > 0 && Attach(input, output);
}

bool WaylandDriver::Attach(int input, int output) {
    // The destructor closes both descriptors from here on, even if "ready" does not come.
    input_ = input;
    output_ = output;
    return ReadLine() == "ready";
}

bool WaylandDriver::Send(const std::string& command) {
    const std::string line = command + "\n";
    return write(input_, line.data(), line.size()) == ssize_t(line.size()) && ReadLine() == "ok";
}

bool WaylandDriver::Move(double x, double y) {
    // Fractions survive as six decimals: 300.5 is sent as "300.500000".
    return Send("move " + std::to_string(x) + " " + std::to_string(y));
}

bool WaylandDriver::Key(int code) {
    return Send("key " + std::to_string(code) + " down") &&
           Send("key " + std::to_string(code) + " up");
}

bool WaylandDriver::SetDesktop(int width, int height) {
    return Send("desktop " + std::to_string(width) + " " + std::to_string(height));
}

// Reads single bytes so that nothing after the newline is consumed. The timeout starts anew for
// each byte; on timeout, end of file or error the text so far is returned.
std::string WaylandDriver::ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
        pollfd readable{output_, POLLIN, 0};
        if (poll(&readable, 1, kE2eTimeoutMs) <= 0 || read(output_, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}
