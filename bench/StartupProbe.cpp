// Starts a program on the X display of the environment and prints three
// figures on one line: the milliseconds from starting it to a top-level
// window with the given title being mapped, the program's resident memory in
// kB once it has been idle for a second, its peak resident memory in kB up to
// then, and the milliseconds of CPU time it had used when its window was
// mapped. The program is then ended. Top-level windows are watched through
// the root window's events, so the map is seen when it happens rather than
// at the next poll.
// Usage: startup_probe TITLE PROGRAM [ARGUMENT...]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMapTimeout = std::chrono::seconds(30);
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kCheckInterval = std::chrono::milliseconds(100);

bool Running(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

class Display {
  public:
    Display() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Watches the creation and mapping of the root window's children.
    bool WatchTopLevels() {
        if (xcb_connection_has_error(connection_) || !Root())
            return false;
        netWmName_ = Atom("_NET_WM_NAME");
        utf8String_ = Atom("UTF8_STRING");
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        return !Owned<xcb_generic_error_t>(xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, Root(), XCB_CW_EVENT_MASK, &events)));
    }

    // Waits until a mapped top-level window has the title; false at the
    // deadline or once the program has ended.
    bool WaitForMappedTitle(const std::string& title, Clock::time_point deadline, pid_t program) {
        while (Clock::now() < deadline && Running(program)) {
            Owned<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
            if (!event) {
                if (xcb_connection_has_error(connection_))
                    return false;
                WaitForInput(std::min(deadline, Clock::now() + kCheckInterval));
                continue;
            }
            const auto type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                // A title set after the map arrives as a property change.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection_, created->window, XCB_CW_EVENT_MASK,
                                             &events);
                xcb_flush(connection_);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                if (Title(mapped->window) == title)
                    return true;
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                if (IsMapped(changed->window) && Title(changed->window) == title)
                    return true;
            }
        }
        return false;
    }

  private:
    xcb_window_t Root() const {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int n = screenNumber_; n > 0 && screens.rem > 0; --n)
            xcb_screen_next(&screens);
        return screens.rem > 0 ? screens.data->root : XCB_NONE;
    }

    xcb_atom_t Atom(const char* name) {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    std::optional<std::string> Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
        if (!reply || reply->type == XCB_NONE)
            return std::nullopt;
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           std::size_t(xcb_get_property_value_length(reply.get())));
    }

    std::string Title(xcb_window_t window) {
        if (auto title = Property(window, netWmName_, utf8String_))
            return *title;
        return Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).value_or(std::string());
    }

    bool IsMapped(xcb_window_t window) {
        Owned<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    void WaitForInput(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        fd_set readable;
        FD_ZERO(&readable);
        const int fd = xcb_get_file_descriptor(connection_);
        FD_SET(fd, &readable);
        timeval timeout{long(left.count() / 1000), long(left.count() % 1000 * 1000)};
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_atom_t netWmName_ = XCB_NONE;
    xcb_atom_t utf8String_ = XCB_NONE;
};

// The CPU time of all the process's threads so far, in milliseconds: the
// first field of each thread's schedstat, in nanoseconds.
double CpuMilliseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double running = 0;
        if (stat >> running)
            total += running;
    }
    return total / 1e6;
}

// A line of /proc/PID/status such as "VmRSS:" (current resident memory) or
// "VmHWM:" (its peak), in kB, or -1.
long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    Display display;
    if (!display.WatchTopLevels()) {
        std::fprintf(stderr, "%s: cannot watch the X display\n", argv[0]);
        return 1;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (!display.WaitForMappedTitle(argv[1], start + kMapTimeout, pid)) {
        std::fprintf(stderr, "%s: no window titled \"%s\" was mapped\n", argv[0], argv[1]);
        End(pid);
        return 1;
    }
    const auto mapped = Clock::now();
    const double cpu = CpuMilliseconds(pid);
    std::this_thread::sleep_for(kSettle);
    const long resident = StatusKilobytes(pid, "VmRSS:");
    const long peak = StatusKilobytes(pid, "VmHWM:");
    End(pid);
    std::printf("%.1f %ld %ld %.1f\n",
                std::chrono::duration<double, std::milli>(mapped - start).count(), resident, peak,
                cpu);
    return resident < 0 || peak < 0 ? 1 : 0;
}
