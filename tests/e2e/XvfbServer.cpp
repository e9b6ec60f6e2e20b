/*
 * Runs a private Xvfb as a child process and starts client programs against it. Start() forks, the
 * child turns into Xvfb with its output going to a log file, and the parent waits on a pipe for
 * the display number. Failures in Start() pass through Fail(), which records the reason and lets
 * Stop() clean up the process and the log. The client environment is built from the display name,
 * so RunClient() needs a successful Start() first.
 */
#include "tests/e2e/XvfbServer.h"
#include "tests/e2e/ChildStart.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Long enough for a loaded machine; only reached when Xvfb hangs.
constexpr int kStartTimeoutMs = 30000;

std::string ScreenSpec(const XvfbScreen& screen) {
    return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x" +
           std::to_string(screen.depth);
}

std::vector<std::string> CommandLine(const XvfbScreen& screen, int displayFd,
                                     const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"Xvfb",     "-displayfd", std::to_string(displayFd),
                                  "-noreset", "-nolisten",  "tcp",
                                  "-screen",  "0",          ScreenSpec(screen)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecXvfb(char* const* argv, int displayFd, int logFd, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent id reveals that.
    if (getppid() != parent)
        _exit(127);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    // The dup2 copies stay open across exec by themselves, but this descriptor keeps its number
    // and its close-on-exec flag, which must be cleared for Xvfb to inherit it.
    fcntl(displayFd, F_SETFD, 0);
    execvp(argv[0], argv);
    // Reached when execvp failed. The text lands in the log, which Start() adds to its error.
    constexpr char kMessage[] = "cannot run Xvfb: is it installed?\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(127);
}

// Reads the display number that Xvfb writes once it accepts connections;
// an empty result means it exited or hung first.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    // The timeout applies to each byte. If Xvfb exits, read returns 0 and the loop ends.
    while (poll(&ready, 1, kStartTimeoutMs) > 0 && read(fd, &c, 1) == 1) {
        // A number counts just when its newline has arrived, so a partly written one is not used.
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

void SetEntry(std::vector<std::string>& environment, const std::string& entry) {
    for (std::string& existing : environment) {
        if (NameOf(existing) == NameOf(entry)) {
            existing = entry;
            return;
        }
    }
    environment.push_back(entry);
}

} // namespace

XvfbServer::~XvfbServer() {
    Stop();
}

bool XvfbServer::Start(XvfbScreen screen, const std::vector<std::string>& extraArgs) {
    Stop();
    error_.clear();
    int display[2];
    if (pipe2(display, O_CLOEXEC) != 0)
        return Fail("cannot create a pipe");
    std::string logTemplate = TemporaryFolder() + "/xvfb-XXXXXX.log";
    // The 4 is the length of \".log\", the suffix after the X's that mkostemps replaces in place.
    const int logFd = mkostemps(logTemplate.data(), 4, O_CLOEXEC);
    if (logFd < 0) {
        close(display[0]);
        close(display[1]);
        return Fail("cannot create a log file in " + TemporaryFolder());
    }
    logPath_ = logTemplate;

    // Built before the fork, since the child may not allocate memory; args must also outlive argv,
    // which points into it.
    std::vector<std::string> args = CommandLine(screen, display[1], extraArgs);
    std::vector<char*> argv = ExecPointers(args);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0)
        ExecXvfb(argv.data(), display[1], logFd, parent);
    // While the parent held this write end open, the pipe would not report its end when Xvfb died,
    // and the wait would last the full timeout.
    close(display[1]);
    close(logFd);
    if (pid_ < 0) {
        close(display[0]);
        return Fail("cannot fork");
    }
    const std::string number = ReadDisplayNumber(display[0]);
    close(display[0]);
    if (number.empty())
        return Fail("Xvfb did not report a display:\n" + ReadLog());
    displayName_ = ":" + number;
    return true;
}

void XvfbServer::Stop() {
    // Guards against kill(-1), which would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    displayName_.clear();
    if (!logPath_.empty())
        unlink(logPath_.c_str());
    logPath_.clear();
}

std::vector<std::string>
XvfbServer::ChildEnvironment(const std::vector<std::string>& overrides) const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (NameOf(*entry) != "WAYLAND_DISPLAY")
            environment.emplace_back(*entry);
    }
    SetEntry(environment, "DISPLAY=" + displayName_);
    // Overrides come last, so they win even over DISPLAY.
    for (const std::string& entry : overrides)
        SetEntry(environment, entry);
    return environment;
}

int XvfbServer::RunClient(const std::vector<std::string>& command) const {
    std::vector<std::string> args = command;
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(environment);
    pid_t pid = -1;
    if (args.empty() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()))
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XvfbServer::Fail(const std::string& why) {
    // Stop() leaves error_ alone, so the reason survives the cleanup.
    error_ = why;
    Stop();
    return false;
}

std::string XvfbServer::ReadLog() const {
    std::ifstream log(logPath_);
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}
