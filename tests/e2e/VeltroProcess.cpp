/*
 * Runs a freshly copied or unpacked program as a child process against a test X server, and
 * watches and drives its window from outside over a separate xcb connection. Start() connects
 * first, then copies, spawns and waits for the window; the geometry, property, focus and close
 * methods depend on the connection_, root_ and window_ it leaves behind. The end of the process is
 * collected through WaitForChild, and the status is kept in exitStatus_ because a child can be
 * reaped only once. RunTool starts helper programs with the same child machinery, but with
 * unlinked files as their standard streams. Waits are loops of short polls against a steady-clock
 * deadline.
 */
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/ChildStart.h"

#include "screen/X11ScreenSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Enough for a window icon at several sizes (_NET_WM_ICON).
constexpr std::uint32_t kMaxProperty32Items = 1u << 16;

// How often a condition without an event of its own is looked at again.
constexpr int kPollIntervalMs = 20;

// How far below the root the program's window may lie: window managers
// reparent it into a frame, some into a frame inside a frame.
constexpr int kFrameDepth = 3;

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait for ever". The cast drops
// fractions, so 0.9 ms left already counts as 0 and ends the caller's loop.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<long long>(0, left.count()));
}

// Exit code 3 stays 3, and death by SIGKILL (9) becomes 137. The status must come from a waitpid
// without WUNTRACED or WCONTINUED, so that a child that did not exit was ended by a signal.
int DecodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for the child's end, woken by its pidfd where the kernel has one.
std::optional<int> WaitForChild(pid_t pid, int timeoutMs) {
    // Without pidfd support this is -1. The poll below then watches no descriptor and is a plain
    // sleep between two waitpid calls.
    const int exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<int> result;
    for (;;) {
        int status = 0;
        // Asked before the deadline is looked at, so a timeout of 0 is one probe that does not
        // block; Running() relies on that.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result = DecodeStatus(status);
            break;
        }
        // Any other error, such as ECHILD for a child already reaped, would repeat for ever, so
        // the wait ends without a result.
        if (done < 0 && errno != EINTR)
            break;
        if (RemainingMs(deadline) == 0)
            break;
        pollfd exited{exitFd, POLLIN, 0};
        poll(&exited, exitFd >= 0 ? 1 : 0, std::min(RemainingMs(deadline), kPollIntervalMs));
    }
    if (exitFd >= 0)
        close(exitFd);
    return result;
}

// The pid must not have been reaped yet, or the number could belong to another process by now.
// SIGKILL cannot be caught, so the blocking wait that follows collects the child instead of
// leaving a zombie; it is repeated when a signal interrupts it.
void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A file opened for reading and writing and already unlinked: it serves as
// a child's standard stream and disappears when closed.
int AnonymousFile(const std::string& content = {}) {
    // mkostemp writes the real name over the XXXXXX in this string, which is why unlink can use it
    // afterwards.
    std::string path = TemporaryFolder() + "/veltro-e2e-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    unlink(path.c_str());
    // A short write counts as failure, so a tool never starts with only part of its input.
    if (!content.empty() && write(fd, content.data(), content.size()) != ssize_t(content.size())) {
        close(fd);
        return -1;
    }
    // The write left the offset at the end, and a child inherits the offset along with the
    // descriptor. Without the rewind it would read end-of-file at once.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// The offset is shared with the child that wrote the file and stands behind its last byte, hence
// the seek to the start. A read error ends the loop like end-of-file does, and the text so far is
// returned.
std::string ReadFromStart(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

} // namespace

ToolResult RunTool(const XvfbServer& server, const std::vector<std::string>& args,
                   const std::string& input, int timeoutMs) {
    ToolResult result;
    const int in = AnonymousFile(input);
    const int out = AnonymousFile();
    const int err = AnonymousFile();
    // If one of the three files could not be made, nothing is started and the status stays -1; the
    // ones that were made are still closed below.
    if (in >= 0 && out >= 0 && err >= 0) {
        const pid_t pid = StartChild(args, server.ChildEnvironment(), {in, out, err});
        if (pid > 0) {
            // Only the tool itself is waited for, not the end of its output, so a background child
            // that holds the files open does not delay the return.
            const std::optional<int> status = WaitForChild(pid, timeoutMs);
            if (status)
                result.status = *status;
            else
                KillAndReap(pid);
        }
        // Read after a timeout too, so what a hung tool printed before it was killed reaches the
        // caller along with status -1.
        result.output = ReadFromStart(out);
        result.errors = ReadFromStart(err);
    }
    for (int fd : {in, out, err})
        if (fd >= 0)
            close(fd);
    return result;
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last sleep. A condition that blocks is not interrupted, so the whole
// wait can exceed `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (RemainingMs(deadline) == 0)
            return false;
        poll(nullptr, 0, std::min(RemainingMs(deadline), kPollIntervalMs));
    }
    return true;
}

VeltroProcess::VeltroProcess(const XvfbServer& server, Layout layout)
    : server_(server), layout_(layout) {
    std::string pattern = TemporaryFolder() + "/veltro-e2e-XXXXXX";
    // On failure folder_ stays empty. Start() reports that, and the destructor then has nothing to
    // remove.
    if (mkdtemp(pattern.data()))
        folder_ = pattern;
}

// The process is killed and reaped before its folder goes, so it cannot write new files while the
// folder is being deleted. The error_code overload reports a failed removal without throwing,
// which in a destructor would end the test program.
VeltroProcess::~VeltroProcess() {
    Kill();
    if (connection_)
        xcb_disconnect(connection_);
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

// Must agree with where CopyProgram puts the binary. For the package, the usr/bin part comes from
// the paths inside the archive.
std::string VeltroProcess::BinaryFolder() const {
    switch (layout_) {
    case Layout::Installed:
        return folder_ + "/bin";
    case Layout::Packaged:
        return folder_ + "/usr/bin";
    default:
        return folder_;
    }
}

// Names come in no particular order and include subfolders, such as help when unpacked. The
// iterator throws if the folder does not exist, which is so before Start() for the installed and
// packaged layouts.
std::vector<std::string> VeltroProcess::BinaryFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(BinaryFolder()))
        names.push_back(entry.path().filename().string());
    return names;
}

// Except when unpacked, the path matches the XDG_CONFIG_HOME that Spawn sets by default; it does
// not follow another value given to Start().
std::string VeltroProcess::SettingsPath() const {
    return layout_ == Layout::Unpacked ? folder_ + "/settings.ini"
                                       : folder_ + "/config/veltro/settings.ini";
}

// Meant for one call per object, since connection_ and pid_ are simply assigned. A step that fails
// leaves its reason in error_ and stops the ones after it.
bool VeltroProcess::Start(const std::vector<std::string>& environment,
                          const std::vector<std::string>& arguments) {
    if (folder_.empty())
        return Fail("cannot create a temporary folder in " + TemporaryFolder());
    if (!server_.Running())
        return Fail("the X server is not running");
    connection_ = xcb_connect(server_.DisplayName().c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for here, and the
    // destructor disconnects in both cases.
    if (xcb_connection_has_error(connection_))
        return Fail("cannot connect to " + server_.DisplayName());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Map notifications wake the wait for the window.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the program is started, so that a window mapped very early still causes an
    // event. The mask covers direct children of the root only; windows deeper inside a frame are
    // found by the repeated search.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    return CopyProgram() && Spawn(environment, arguments) && WaitForWindow();
}

std::string VeltroProcess::Output() const {
    return ReadFile(folder_ + "/output.log");
}

// The first probe that finds the process ended reaps it and stores its status. Later calls answer
// from exitStatus_ and do not wait on a pid that is gone.
bool VeltroProcess::Running() {
    if (pid_ > 0 && !exitStatus_)
        exitStatus_ = WaitForChild(pid_, 0);
    return pid_ > 0 && !exitStatus_;
}

bool VeltroProcess::Fail(const std::string& why) {
    error_ = why;
    return false;
}

bool VeltroProcess::CopyProgram() {
    if (layout_ == Layout::Packaged)
        return RunTool(server_, {"dpkg-deb", "-x", VELTRO_PACKAGE, folder_}).status == 0 ||
               Fail("cannot unpack " VELTRO_PACKAGE);
    const std::string help =
        layout_ == Layout::Installed ? folder_ + "/share/veltro/help" : folder_ + "/help";
    // One error_code runs through all steps, and each step is skipped once it is set, so the
    // message tells the first failure.
    std::error_code error;
    fs::create_directories(BinaryFolder(), error);
    if (!error)
        fs::copy_file(VELTRO_BINARY, BinaryFolder() + "/veltro", error);
    // Makes share/veltro for the installed layout. When unpacked, the parent is the existing
    // folder itself, which is not an error.
    if (!error)
        fs::create_directories(fs::path(help).parent_path(), error);
    if (!error)
        fs::copy(VELTRO_HELP_FOLDER, help, fs::copy_options::recursive, error);
    return !error || Fail("cannot copy the program: " + error.message());
}

bool VeltroProcess::Spawn(const std::vector<std::string>& environment,
                          const std::vector<std::string>& arguments) {
    // The default goes in first, so an XDG_CONFIG_HOME from the caller comes after it in the list.
    std::vector<std::string> overrides{"XDG_CONFIG_HOME=" + folder_ + "/config"};
    overrides.insert(overrides.end(), environment.begin(), environment.end());
    const std::string logPath = folder_ + "/output.log";
    // One descriptor serves both standard output and standard error. They share an offset, so
    // their texts follow each other instead of overwriting.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || none < 0)
        return Fail("cannot open the program's log or /dev/null");
    std::vector<std::string> command{BinaryFolder() + "/veltro"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ =
        StartChild(command, server_.ChildEnvironment(overrides), {none, log, log, folder_.c_str()});
    // The child has its own copies by now, so closing these does not affect its streams.
    close(log);
    close(none);
    return pid_ > 0 || Fail("cannot fork");
}

bool VeltroProcess::WaitForWindow() {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kE2eTimeoutMs);
    const int fd = xcb_get_file_descriptor(connection_);
    // Searched before any sleep, because the window may have been mapped before the first poll.
    while ((window_ = FindWindow()) == 0) {
        // Spawn succeeded, so pid_ is positive and Running() is false only when exitStatus_ holds
        // a value; that makes the dereference below valid.
        if (!Running())
            return Fail("veltro ended with status " + std::to_string(*exitStatus_) +
                        " before its window showed:\n" + Output());
        if (RemainingMs(deadline) == 0)
            return Fail("no window titled Veltro appeared:\n" + Output());
        // The process is looked at between events too, should it crash.
        pollfd mapped{fd, POLLIN, 0};
        // At most 100 ms (5 times 20). The limit matters even while the connection is healthy:
        // events read in along with the replies of FindWindow no longer make the descriptor
        // readable.
        poll(&mapped, 1, std::min(RemainingMs(deadline), kPollIntervalMs * 5));
        // The events only serve to wake the loop; their content is not used, and each must be
        // freed.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
        if (xcb_connection_has_error(connection_))
            return Fail("the connection to the X server broke");
    }
    return true;
}

// With a depth of 3, the root's children are looked at and then three levels below them, so the
// window may sit inside up to three nested frames.
xcb_window_t VeltroProcess::FindWindow() {
    return FindWindowBelow(root_, kFrameDepth);
}

// Window managers put a window into a frame of their own, one or more levels
// below the root.
xcb_window_t VeltroProcess::FindWindowBelow(xcb_window_t parent, int depth) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    // A window can vanish between being listed and being asked about, so a missing reply just
    // means nothing was found here.
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    xcb_window_t found = 0;
    // All children of this level are tested before any is descended into, so a match here wins
    // over one deeper down.
    for (int i = 0; i < count && !found; ++i)
        if (IsProgramWindow(children[i]))
            found = children[i];
    for (int i = 0; i < count && !found && depth > 0; ++i)
        found = FindWindowBelow(children[i], depth - 1);
    // `children` points into this reply, so it may be freed only after both loops.
    std::free(tree);
    return found;
}

// Climbs until the parent is the root. Without a window manager the window is already there and is
// returned itself; 0 means that a window on the way disappeared.
xcb_window_t VeltroProcess::TopLevelAncestor(xcb_window_t window) {
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_ || parent == XCB_NONE)
            return window;
        window = parent;
    }
}

// A window counts when it is viewable, carries this process's pid and is titled exactly Veltro.
// Viewable means that its ancestors are mapped too, so a window in a still hidden frame is not
// accepted. The pid keeps out equally titled windows of other processes.
bool VeltroProcess::IsProgramWindow(xcb_window_t candidate) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, candidate), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    // The length is counted in 32-bit units, so 1 asks for the 4 bytes checked below.
    xcb_get_property_reply_t* pid = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, candidate, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    const bool ours =
        pid && xcb_get_property_value_length(pid) == 4 &&
        *static_cast<const std::uint32_t*>(xcb_get_property_value(pid)) == std::uint32_t(pid_);
    std::free(pid);
    return ours && TextProperty(candidate, Atom("_NET_WM_NAME")) == std::string("Veltro");
}

// The 0 makes the server create the atom if it does not exist, so XCB_ATOM_NONE comes back only
// when the request itself failed.
xcb_atom_t VeltroProcess::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A property that is not set gives nothing, while one that is set but empty gives an empty string.
// The limit of 1024 units cuts text after 4096 bytes.
std::optional<std::string> VeltroProcess::TextProperty(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::optional<std::string> text;
    if (reply && reply->type != XCB_ATOM_NONE)
        text.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                     std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

std::optional<std::vector<std::uint32_t>> VeltroProcess::Property32(const char* name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window_, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0,
                         kMaxProperty32Items),
        nullptr);
    std::optional<std::vector<std::uint32_t>> items;
    if (reply && reply->type != XCB_ATOM_NONE && reply->format == 32) {
        const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value's length is in bytes: 12 bytes make 3 items. They are copied out before the
        // reply is freed.
        items.emplace(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

// The geometry reply gives a position relative to the parent, which may be a frame, so only its
// size is used. The corner comes from translating the window's (0, 0) to the root: with a
// borderless frame at (100, 80) and the window at (4, 24) inside it, that is (104, 104).
std::optional<WindowGeometry> VeltroProcess::ClientGeometry() {
    xcb_get_geometry_reply_t* size =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window_, root_, 0, 0), nullptr);
    std::optional<WindowGeometry> geometry;
    if (size && origin)
        geometry = WindowGeometry{origin->dst_x, origin->dst_y, size->width, size->height};
    std::free(size);
    std::free(origin);
    return geometry;
}

// The topmost ancestor is a child of the root, so its own x and y are already root coordinates and
// need no translation.
std::optional<WindowGeometry> VeltroProcess::FrameGeometry() {
    const xcb_window_t frame = TopLevelAncestor(window_);
    xcb_get_geometry_reply_t* reply =
        frame ? xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr)
              : nullptr;
    std::optional<WindowGeometry> geometry;
    if (reply)
        geometry = WindowGeometry{reply->x, reply->y, reply->width, reply->height};
    std::free(reply);
    return geometry;
}

Image VeltroProcess::Grab(int left, int top, int width, int height) {
    Image image(width, height);
    X11ScreenSource(server_.DisplayName()).CopyRect(left, top, image, 0xFF000000u);
    return image;
}

// Cut out of the root's pixels, so another window lying over this one shows in the result. When
// the geometry cannot be read, the image is a default one.
Image VeltroProcess::GrabWindow() {
    const std::optional<WindowGeometry> geometry = ClientGeometry();
    return geometry ? Grab(geometry->x, geometry->y, geometry->width, geometry->height) : Image();
}

std::optional<TColor> VeltroProcess::RootColour(int x, int y) {
    return X11ScreenSource(server_.DisplayName()).ReadPixel(x, y);
}

// xdotool prints one decimal window id per line. Its status is not looked at: no match prints
// nothing and gives an empty list. An output line that does not start with a number would make
// std::stoul throw.
std::vector<std::string> VeltroProcess::OtherWindows() {
    std::istringstream found(
        Run({"xdotool", "search", "--onlyvisible", "--class", "veltro"}).output);
    std::vector<std::string> others;
    for (std::string id; std::getline(found, id);)
        if (std::stoul(id) != window_)
            others.push_back(id);
    return others;
}

ToolResult VeltroProcess::Run(const std::vector<std::string>& args, const std::string& input) {
    return RunTool(server_, args, input);
}

// The request is only queued here; waiting for the first reply inside the condition sends it out.
// Asking the server again is needed because the request can be without effect, for instance while
// the window is not viewable.
bool VeltroProcess::Focus() {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    return WaitUntil([this] {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const bool focused = focus && focus->focus == window_;
        std::free(focus);
        return focused;
    });
}

bool VeltroProcess::SendDeleteWindow() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Waits for the server's verdict. True means the event was accepted, not that the program has
    // closed; use WaitForExit for that.
    xcb_generic_error_t* error = xcb_request_check(connection_, sent);
    std::free(error);
    return error == nullptr;
}

bool VeltroProcess::AskWindowManagerToClose() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = Atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // from a pager or the like, not the program
    // Goes to the root with the two masks a window manager listens on, while message.window names
    // the window to close. The server accepts it even when no window manager is running, so true
    // does not show that anyone acted on it.
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection_, 0, root_,
                                                          XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                                          reinterpret_cast<const char*>(&message));
    xcb_generic_error_t* error = xcb_request_check(connection_, sent);
    std::free(error);
    return error == nullptr;
}

// Running() comes first, so a process found to have ended is reaped and its pid, which the system
// may give to another process, is not signalled.
bool VeltroProcess::Signal(int signal) {
    return Running() && kill(pid_, signal) == 0;
}

// After a timeout nothing is stored and the call may be repeated. Once the process has ended,
// every later call returns the same status at once.
std::optional<int> VeltroProcess::WaitForExit(int timeoutMs) {
    if (pid_ > 0 && !exitStatus_)
        exitStatus_ = WaitForChild(pid_, timeoutMs);
    return exitStatus_;
}

// Does not record a status in exitStatus_, so it belongs at the end of the object's life, where
// the destructor calls it.
void VeltroProcess::Kill() {
    if (Running())
        KillAndReap(pid_);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, so the content is written out and
// the file closed before the function returns.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Lines end in \r\n, the last one included, and the values are inserted as they are, without
// escaping.
std::string SettingsText(const std::string& options, const std::string& others) {
    return "[settings]\r\noptions=" + options + "\r\nothers=" + others + "\r\n";
}
