/*
 * Starts a window manager on a private X server, waits until it manages the screen, and ends it
 * with its process group. Start launches it with its output going to a log in a temporary folder,
 * then polls the server over a separate xcb connection. Failures go through Fail, which keeps the
 * log text in the error and calls Stop. The group number is the shared state: above zero it names
 * a group that Stop still has to end.
 */
#include "tests/e2e/WindowManager.h"

#include "tests/e2e/ChildStart.h"
#include "tests/e2e/VeltroProcess.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// xfwm4 reads its settings, key bindings included, from xfconfd, which a
// session bus starts on demand; without one it falls back to no bindings.
std::vector<std::string> CommandLine(const std::string& name) {
    if (name == "xfwm4")
        return {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
    return {name, "--sm-disable"};
}

// xcb hands out replies as malloc blocks that the caller must release with free, not delete.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// The 0 asks the server to create a missing atom, so XCB_ATOM_NONE comes back only when the
// request fails.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// ICCCM: the window manager of screen 0 owns WM_S0; EWMH: it names its
// check window on the root once it is up.
bool IsManaged(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, Atom(connection, "WM_S0")), nullptr));
    const Owned<xcb_get_property_reply_t> check(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One window id was asked for, which is 4 bytes. A property not yet set gives a reply of
    // length 0, so a reply alone proves nothing.
    return owner && owner->owner != XCB_NONE && check &&
           xcb_get_property_value_length(check.get()) == 4;
}

} // namespace

WindowManager::WindowManager(const XvfbServer& server) : server_(server) {
    std::string pattern = TemporaryFolder() + "/veltro-wm-XXXXXX";
    // mkdtemp fills in the X characters in place. On failure the folder name stays empty, which
    // Start and the destructor both test.
    if (mkdtemp(pattern.data()))
        folder_ = pattern;
}

WindowManager::~WindowManager() {
    // The processes have to end first, as they may still be writing into the folder that is
    // removed next. The error_code overload reports a failed removal without throwing out of the
    // destructor.
    Stop();
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

bool WindowManager::Start(const std::string& name) {
    if (folder_.empty())
        return Fail("cannot create a temporary folder in " + TemporaryFolder());
    std::vector<std::string> args = CommandLine(name);
    std::vector<std::string> environment = server_.ChildEnvironment(
        {"HOME=" + folder_, "XDG_CONFIG_HOME=" + folder_ + "/config",
         "XDG_CACHE_HOME=" + folder_ + "/cache", "XDG_DATA_HOME=" + folder_ + "/data",
         "XDG_RUNTIME_DIR=" + folder_, "NO_AT_BRIDGE=1"});
    const std::string logPath = folder_ + "/wm.log";
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0)
        return Fail("cannot open the window manager's log");

    const pid_t pid = StartChild(args, environment, {-1, log, log, nullptr, true});
    // Only this process's own descriptor is closed here; the child goes on writing through its
    // copies.
    close(log);
    if (pid < 0)
        return Fail("cannot fork");
    // Set on both sides, so that Stop() finds the group whichever runs first.
    setpgid(pid, pid);
    group_ = pid;
    return WaitUntilManaging();
}

void WindowManager::Stop() {
    // Guards the negated numbers below: for -1, kill would signal process 1, and for 0 the
    // caller's own group.
    if (group_ <= 0)
        return;
    kill(-group_, SIGTERM);
    // Polling with WNOHANG gives the leader 5 seconds to end and reaps it when it does. After
    // SIGKILL the wait can block, because that signal cannot be ignored.
    if (!WaitUntil([this] { return waitpid(group_, nullptr, WNOHANG) == group_; }, 5000)) {
        kill(-group_, SIGKILL);
        waitpid(group_, nullptr, 0);
    }
    // Helpers that outlived the group's leader.
    kill(-group_, SIGKILL);
    group_ = -1;
}

bool WindowManager::Fail(const std::string& why) {
    // Error() keeps its own copy of the log, so the text outlives the temporary folder's file.
    error_ = why + ":\n" + Log();
    Stop();
    return false;
}

bool WindowManager::WaitUntilManaging() {
    xcb_connection_t* connection = xcb_connect(server_.DisplayName().c_str(), nullptr);
    bool managed = false;
    bool ended = false;
    if (!xcb_connection_has_error(connection))
        managed = WaitUntil([&] {
                      // waitpid gives 0 while the leader runs and its pid once it has ended, so an
                      // early exit stops the wait at once instead of using up the timeout.
                      ended = waitpid(group_, nullptr, WNOHANG) == group_;
                      return ended || IsManaged(connection);
                  }) &&
                  !ended;
    xcb_disconnect(connection);
    if (ended)
        group_ = -1;
    return managed ||
           Fail(ended ? "the window manager ended at once" : "no window manager came up");
}

bool WindowManager::WaitUntilPointerIsFree() {
    xcb_connection_t* connection = xcb_connect(server_.DisplayName().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Tests for a foreign grab by trying one of its own: the server refuses with another status
    // while a different client holds the pointer.
    const bool free = !xcb_connection_has_error(connection) && WaitUntil([&] {
        const Owned<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
            connection,
            xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
            return false;
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        // xcb only queues the ungrab. Waiting for the reply to a later request flushes it and
        // shows that the server has handled it, so the pointer is free again on return.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return true;
    });
    xcb_disconnect(connection);
    return free;
}

std::string WindowManager::Log() const { return ReadFile(folder_ + "/wm.log"); }
