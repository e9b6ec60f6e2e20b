/*
 * Runs a headless sway compositor in a temporary folder, starts client programs in it, and reads
 * back what they show as pixels, window rectangles and output data. Start must succeed first: it
 * writes sway's configuration, launches it and records the display name from which client
 * environments are built. Short-lived tools go through Run, which waits and captures their output,
 * and the queries parse that text as JSON or PPM. Spawn leaves a program running and remembers its
 * pid, so the destructor can kill it before sway and then delete the folder. As root, sway and its
 * clients are started under an unprivileged user, which therefore has to own the folder.
 */
#include "tests/e2e/SwaySession.h"

#include "tests/e2e/ChildStart.h"
#include "tests/e2e/VeltroProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The user that sway and its clients run as when the tests run as root.
constexpr uid_t kSessionUser = 65534;
// The same id as kSessionUser, as text for setpriv's arguments; the two must change together.
constexpr char kSessionUserText[] = "65534";

bool RunningAsRoot() { return geteuid() == 0; }

// Does nothing unless the tests run as root, since otherwise sway runs as the user who made the
// path and already owns it.
void GiveToSessionUser(const std::string& path) {
    if (RunningAsRoot() && chown(path.c_str(), kSessionUser, kSessionUser) != 0)
        return;
}

// Waits without a time limit, starting over when a signal interrupts the wait. Follows the shell's
// convention for a killed process, so SIGKILL (9) gives 137; -1 means that the wait itself failed.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The guard matters: kill() takes 0 for the caller's whole process group and -1 for every process
// it may signal, and a start that failed leaves such a value.
void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    // Reaps the child, so that it is gone and not a zombie when this returns.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A binary PPM (P6) as grim writes it.
Image ParsePpm(const std::string& data) {
    // Returns an empty image for a wrong header or too little pixel data, which callers use as
    // their sign of failure.
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would also swallow pixel bytes that happen to have the value of a space or newline.
    in.get();
    // For "P6\n2 1\n255\n" the pixels start at byte 11, and the check below then wants 11 + 2 * 1
    // * 3 = 17 bytes. A maximum of 255 ensures one byte per channel.
    const std::size_t start = std::size_t(in.tellg());
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0 ||
        data.size() < start + std::size_t(width) * std::size_t(height) * 3)
        return {};
    Image image(width, height);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data() + start);
    // Rows follow each other without padding, so one running pointer serves the whole picture. The
    // bytes FF 80 00 become 0xFFFF8000, with the alpha set to opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, bytes += 3)
            image.SetPixel(x, y, 0xFF000000u | std::uint32_t(bytes[0]) << 16 |
                                     std::uint32_t(bytes[1]) << 8 | bytes[2]);
    return image;
}

// A cursor theme whose every cursor is one transparent pixel: the pointer
// then shows in no capture, as a hardware cursor would not, but for a
// picture of a program's own (the drag's cross).
void WriteHiddenCursorTheme(const std::string& root) {
    // The folder name "hidden" is the theme's name, and must match what ChooseCursorTheme puts
    // into cursorTheme_.
    const std::string folder = root + "/hidden/cursors";
    fs::create_directories(folder);
    // Xcursor: file header, one table entry, one image chunk, all 32-bit
    // little-endian words, then the single ARGB pixel.
    const std::uint32_t words[] = {0x72756358u, 16, 0x10000, 1,           // "Xcur", header
                                   0xFFFD0002u, 24, 28,                    // table: image, size, offset
                                   36,          0xFFFD0002u, 24, 1,        // chunk header
                                   1,           1,           0, 0, 0,      // 1 x 1, hot spot, delay
                                   0};                                     // the pixel
    // The words are written as they lie in memory, which gives the file's byte order on a
    // little-endian machine only. The offset 28 in the table is the 16-byte header plus one
    // 12-byte entry; the chunk header's 36 bytes are its nine words.
    std::ofstream(folder + "/left_ptr", std::ios::binary)
        .write(reinterpret_cast<const char*>(words), sizeof words);
    // Programs ask for cursors by differing names, so the common ones link to the same picture.
    // The link target is relative to the folder.
    for (const char* name : {"default", "arrow", "top_left_arrow", "pointer", "text", "xterm"})
        fs::create_symlink("left_ptr", folder + "/" + name);
}

// Walks sway's tree depth first and adds the windows of `pid` in tree order.
void CollectWindows(const QJsonObject& node, pid_t pid, std::vector<SwaySession::Window>& found) {
    // A node without a pid, such as a workspace, reads as -1 and so matches no running process.
    if (node.value("pid").toInteger(-1) == pid) {
        // window_rect is relative to rect, so the sum is the content's place on the desktop: a
        // rect at x 100 with content at x 2 gives 102.
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject content = node.value("window_rect").toObject();
        found.push_back({rect.value("x").toInt() + content.value("x").toInt(),
                         rect.value("y").toInt() + content.value("y").toInt(),
                         content.value("width").toInt(), content.value("height").toInt(),
                         node.value("focused").toBool(),
                         node.value("app_id").toString().toStdString()});
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(children).toArray())
            CollectWindows(child.toObject(), pid, found);
}

} // namespace

// mkdtemp fills in the X's in place. When it fails, folder_ stays empty, which Start reports and
// the destructor takes as nothing to remove.
SwaySession::SwaySession() {
    std::string pattern = "/tmp/veltro-sway-XXXXXX";
    if (mkdtemp(pattern.data()))
        folder_ = pattern;
}

SwaySession::~SwaySession() {
    for (pid_t child : children_)
        Stop(child);
    Stop(sway_);
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

// Always returns false, so that callers can write `return ready || Fail(...)`. Only the last 3000
// bytes of the log are added to the message.
bool SwaySession::Fail(const std::string& why) {
    error_ = why;
    const std::string log = ReadFile(folder_ + "/sway.log");
    if (!log.empty())
        error_ += "\nsway's log ends:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    return false;
}

// setpriv replaces itself with the command, so the pid from StartChild is the command's own. The
// "--" keeps the command's options from being read as setpriv's, and the death signal ends the
// command if the test process dies first.
std::vector<std::string> SwaySession::AsSessionUser(std::vector<std::string> args) const {
    if (!RunningAsRoot())
        return args;
    std::vector<std::string> command = {"setpriv",     "--reuid",         kSessionUserText,
                                        "--regid",     kSessionUserText,  "--clear-groups",
                                        "--pdeathsig", "KILL",            "--"};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// A quarter turn swaps the sides of the 640x480 third output, making it 640 high. The search by
// substring also covers flipped variants such as "flipped-270".
int SwaySession::DesktopHeight() const {
    if (thirdOutput_.empty())
        return 600;
    const bool turned = thirdOutput_.find("90") != std::string::npos ||
                        thirdOutput_.find("270") != std::string::npos;
    return kThirdTop + (turned ? 640 : 480);
}

// Has to run before the configuration and the environments are put together, as they all take the
// theme from these members.
void SwaySession::ChooseCursorTheme(Pointer pointer) {
    if (pointer == Pointer::Hidden) {
        cursorPath_ = folder_ + "/cursors";
        cursorTheme_ = "hidden";
        WriteHiddenCursorTheme(cursorPath_);
    } else {
        cursorPath_ = "/usr/share/icons";
        cursorTheme_ = "Adwaita";
    }
}

bool SwaySession::Start(const std::vector<std::string>& configLines, Pointer pointer,
                        const std::string& thirdOutput) {
    thirdOutput_ = thirdOutput;
    if (folder_.empty())
        return Fail("no temporary folder");
    // mkdtemp creates the folder with mode 0700; others need to be able to enter it.
    chmod(folder_.c_str(), 0755);
    GiveToSessionUser(folder_);
    ChooseCursorTheme(pointer);
    // Xwayland, started by sway as the session's user, puts its socket here.
    if (mkdir("/tmp/.X11-unix", 01777) == 0)
        chmod("/tmp/.X11-unix", 01777);
    // The runtime directory must belong to the session's user and be open to that user alone, as
    // XDG_RUNTIME_DIR requires.
    runtime_ = folder_ + "/run";
    mkdir(runtime_.c_str(), 0700);
    GiveToSessionUser(runtime_);
    {
        // The inner scope closes the stream, so the file is complete before sway reads it.
        std::ofstream config(folder_ + "/config");
        // At scale 1.5 the second output covers only about 533 x 400 of the desktop, although its
        // picture is 800 x 600 pixels.
        config << "output HEADLESS-1 resolution 800x600 position 0 0 scale 1 bg #ff8000 solid_color\n"
                  "output HEADLESS-2 resolution 800x600 position 800 0 scale 1.5 bg #2060c0 "
                  "solid_color\n"
                  "default_border none\n";
        config << "seat * xcursor_theme " << cursorTheme_ << " 24\n";
        // Without a third output at the start, HEADLESS-3 is configured all the same, for
        // PlugOutput to create it later.
        if (!thirdOutput.empty())
            config << "output HEADLESS-3 resolution 640x480 position 0 " << kThirdTop
                   << " scale 1 transform " << thirdOutput << " bg #30a050 solid_color\n";
        else
            config << "output HEADLESS-3 resolution 800x600 position " << kPluggedLeft
                   << " 0 scale 1 bg #a03070 solid_color\n";
        for (const std::string& line : configLines)
            config << line << "\n";
    }
    std::vector<std::string> environment = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime_, "SWAYSOCK=" + runtime_ + "/sway.sock",
        "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
        std::string("WLR_HEADLESS_OUTPUTS=") + (thirdOutput.empty() ? "2" : "3"),
        "XCURSOR_PATH=" + cursorPath_, "XCURSOR_THEME=" + cursorTheme_};
    // Makes wlroots draw the pointer into the picture itself, so that captures contain it.
    if (pointer == Pointer::Painted)
        environment.push_back("WLR_NO_HARDWARE_CURSORS=1");
    const int log = open((folder_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    sway_ = StartChild(AsSessionUser({"sway", "-c", folder_ + "/config"}), environment, {null, log, log});
    close(log);
    close(null);
    if (sway_ < 0)
        return Fail("sway could not be started");
    // sway names its socket itself; it is there once it accepts clients.
    const bool listening = WaitUntil([&] {
        // Takes "wayland-1" and passes over "wayland-1.lock", which has a dot in its name.
        for (const auto& entry : fs::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                display_ = name;
        }
        return !display_.empty() && fs::exists(runtime_ + "/sway.sock");
    });
    if (!listening)
        return Fail("sway did not open its sockets");
    // The sockets can be there before the outputs are, so this waits for the last one expected.
    // Run needs display_, hence the order of the two waits.
    const bool ready = WaitUntil([&] {
        const Result outputs = Run({"swaymsg", "-t", "get_outputs", "-r"});
        const std::string last = thirdOutput.empty() ? "HEADLESS-2" : "HEADLESS-3";
        return outputs.status == 0 && outputs.output.find(last) != std::string::npos;
    });
    return ready || Fail("sway did not report its outputs");
}

// Its configuration is in sway's from the start; it is applied as the
// output comes.
bool SwaySession::PlugOutput() {
    if (!thirdOutput_.empty())
        return Fail("the third output is there from the start");
    if (Run({"swaymsg", "create_output"}).status != 0)
        return Fail("swaymsg create_output failed");
    // The command's success does not show that the output is in place yet, so this polls until
    // sway reports the configured position and width.
    const bool reported = WaitUntil([&] {
        const Result outputs = Run({"swaymsg", "-t", "get_outputs", "-r"});
        const QJsonArray list =
            QJsonDocument::fromJson(QByteArray::fromStdString(outputs.output)).array();
        return std::any_of(list.begin(), list.end(), [](const QJsonValue& output) {
            const QJsonObject rect = output.toObject().value("rect").toObject();
            return output.toObject().value("name").toString() == "HEADLESS-3" &&
                   rect.value("x").toInt() == kPluggedLeft && rect.value("width").toInt() == 800;
        });
    });
    plugged_ = reported;
    return reported || Fail("sway did not report the new output where its configuration puts it");
}

// Each override is "NAME=value" and replaces the entry of that name, or is added if there is none;
// "NAME=" alone removes the variable. The '=' is required: without it the name would be empty and
// match every entry.
std::vector<std::string> SwaySession::ClientEnvironment(
    const std::vector<std::string>& overrides) const {
    std::vector<std::string> environment = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + display_,
        "SWAYSOCK=" + runtime_ + "/sway.sock", "XCURSOR_PATH=" + cursorPath_,
        "XCURSOR_THEME=" + cursorTheme_};
    for (const std::string& entry : overrides) {
        // The '=' stays part of the name, so that a prefix such as "XCURSOR" cannot match a longer
        // variable.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                          environment.end());
        if (entry.size() > name.size())
            environment.push_back(entry);
    }
    return environment;
}

// Blocks until the command ends. Output goes to a file and not a pipe, so a large picture cannot
// fill a pipe and stall the command. Standard output and errors end up in the same text, which
// ScreenCopyFormats depends on; a status of -1 means the command did not start or could not be
// waited for.
SwaySession::Result SwaySession::Run(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment) {
    std::string path = folder_ + "/output-XXXXXX";
    const int output = mkostemp(path.data(), O_CLOEXEC);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = StartChild(AsSessionUser(args), ClientEnvironment(environment), {null, output, output});
    close(null);
    Result result;
    result.status = pid > 0 ? WaitForExit(pid) : -1;
    close(output);
    result.output = ReadFile(path);
    unlink(path.c_str());
    return result;
}

// Returns without waiting for the program. With `output` given, both its output and its errors go
// to that pipe and the log stays empty; without it they go to the log. The caller owns the pipe
// ends it receives and has to close them.
pid_t SwaySession::Spawn(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const std::string& logPath,
                         int* input, int* output) {
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other children, which would otherwise hold the pipe
    // open and hide its end from the reader.
    if (input && pipe2(inPipe, O_CLOEXEC) != 0)
        return -1;
    if (output && pipe2(outPipe, O_CLOEXEC) != 0)
        return -1;
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = StartChild(AsSessionUser(args), ClientEnvironment(environment),
                                 {input ? inPipe[0] : null, output ? outPipe[1] : log,
                                  output ? outPipe[1] : log});
    close(log);
    close(null);
    if (input) {
        close(inPipe[0]);
        *input = inPipe[1];
    }
    if (output) {
        // With this copy of the writing end left open, a reader would never see the end of the
        // output.
        close(outPipe[1]);
        *output = outPipe[0];
    }
    // The destructor kills and reaps the pids listed here.
    if (pid > 0)
        children_.push_back(pid);
    return pid;
}

// Asks sway itself to run printenv, so the value is the one that programs started by sway inherit.
// The rename makes the file appear only once it is fully written. The mv runs even if printenv
// fails, so an unset variable gives an empty string; nullopt means the command failed or no file
// came in time.
std::optional<std::string> SwaySession::SessionVariable(const std::string& name) {
    const std::string file = folder_ + "/variable-" + name;
    // Quoted whole: sway would take the semicolon for the end of its command.
    const Result started = Run({"swaymsg", "exec \"printenv " + name + " > " + file + ".part; mv " +
                                               file + ".part " + file + "\""});
    if (started.status != 0 || !WaitUntil([&] { return fs::exists(file); }))
        return std::nullopt;
    std::string value = ReadFile(file);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

// The picture is in the output's own pixels, not in desktop units; a failure gives an empty image.
Image SwaySession::Grab(const std::string& output) {
    const Result grabbed = Run({"grim", "-o", output, "-t", "ppm", "-"});
    return grabbed.status == 0 ? ParsePpm(grabbed.output) : Image();
}

// Takes desktop coordinates, across all outputs.
std::optional<std::uint32_t> SwaySession::PixelAt(int x, int y) {
    const std::string region = std::to_string(x) + "," + std::to_string(y) + " 1x1";
    const Result grabbed = Run({"grim", "-g", region, "-t", "ppm", "-"});
    const Image pixel = grabbed.status == 0 ? ParsePpm(grabbed.output) : Image();
    if (pixel.Empty())
        return std::nullopt;
    return pixel.Pixel(0, 0);
}

// Finds the output that holds the desktop point and reads the physical pixel there. On HEADLESS-2,
// at x 800 with scale 1.5, the point (810.5, 20) is 10.5 units in, and 15.75 rounds down to pixel
// 15, in row 30.
std::optional<std::uint32_t> SwaySession::PixelUnder(double x, double y) {
    const Result outputs = Run({"swaymsg", "-t", "get_outputs", "-r"});
    for (const QJsonValue value :
         QJsonDocument::fromJson(QByteArray::fromStdString(outputs.output)).array()) {
        const QJsonObject output = value.toObject();
        const QJsonObject rect = output.value("rect").toObject();
        const double dx = x - rect.value("x").toInt();
        const double dy = y - rect.value("y").toInt();
        // The right and bottom edges are excluded, so x = 800 belongs to the second output and not
        // the first.
        if (dx < 0 || dy < 0 || dx >= rect.value("width").toInt() ||
            dy >= rect.value("height").toInt())
            continue;
        // grim pictures an output as the desktop shows it, turned and scaled.
        const Image shown = Grab(output.value("name").toString().toStdString());
        const double scale = output.value("scale").toDouble();
        const int pixelX = int(std::floor(dx * scale));
        const int pixelY = int(std::floor(dy * scale));
        // Keeps Pixel from being asked for a point beyond the picture.
        if (pixelX >= shown.Width() || pixelY >= shown.Height())
            return std::nullopt;
        return shown.Pixel(pixelX, pixelY);
    }
    return std::nullopt;
}

// libwayland's log of the protocol tells grim's buffer events, as in
// "zwlr_screencopy_frame_v1@10.buffer(808669784, 800, 600, 3200)"; 1.23
// writes '#' for '@'.
std::vector<std::uint32_t> SwaySession::ScreenCopyFormats(const std::string& output) {
    // Only the protocol log on standard error is wanted, so the picture itself is thrown away.
    const Result grabbed =
        Run({"grim", "-o", output, "-t", "ppm", "/dev/null"}, {"WAYLAND_DEBUG=1"});
    std::vector<std::uint32_t> formats;
    if (grabbed.status != 0)
        return formats;
    static const std::regex buffer(R"(zwlr_screencopy_frame_v1[@#]\d+\.buffer\((\d+),)");
    for (auto event = std::sregex_iterator(grabbed.output.begin(), grabbed.output.end(), buffer);
         event != std::sregex_iterator(); ++event)
        formats.push_back(std::uint32_t(std::stoul((*event)[1].str())));
    // One entry for each buffer event, in the order of arrival and with repeats kept.
    return formats;
}

std::string SwaySession::Version() {
    std::string version = Run({"sway", "--version"}).output;
    while (!version.empty() && version.back() == '\n')
        version.pop_back();
    return version;
}

// A reply that is not JSON parses to an empty object and so gives no windows.
std::vector<SwaySession::Window> SwaySession::WindowsOf(pid_t pid) {
    const Result tree = Run({"swaymsg", "-t", "get_tree", "-r"});
    std::vector<Window> found;
    CollectWindows(QJsonDocument::fromJson(QByteArray::fromStdString(tree.output)).object(), pid,
                   found);
    // Puts the focused window first and leaves the others in tree order, which a plain sort would
    // not promise.
    std::stable_sort(found.begin(), found.end(),
                     [](const Window& a, const Window& b) { return a.focused && !b.focused; });
    return found;
}
