/*
 * Starts helper programs as child processes, watches them and ends them, and offers the polling,
 * socket and log helpers that go with them. A child is forked with its own environment and log,
 * then tracked by its process id alone: whichever of Running() or Stop() first finds it ended also
 * reaps it and resets the id to -1. RunTool() is built on the same class, with a temporary file to
 * collect the output.
 */
#include "tests/portal/support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The pointers lead into `strings`, which must outlive them and stay unchanged; exec needs the
// closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // An inherited entry is dropped rather than followed by its override, since a lookup
        // usually takes the first match. With "A=2" as override, an inherited "A=1" goes and
        // "AB=1" stays.
        bool overridden = false;
        for (const std::string& o : overrides)
            overridden = overridden || NameOf(o) == NameOf(text);
        if (!overridden)
            environment.push_back(text);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

bool CanConnect(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of 0.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ChildProcess::Start(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment, const std::string& logPath,
                         int outputFd, int inputFd) {
    // The argument and environment arrays are built before the fork, because the child of a
    // multi-threaded process must not allocate memory before it execs.
    std::vector<std::string> args = command;
    std::vector<std::string> env = EnvironmentWith(environment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        ::setpgid(0, 0);
        if (inputFd >= 0)
            ::dup2(inputFd, STDIN_FILENO);
        ::dup2(outputFd >= 0 ? outputFd : log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (log >= 0)
        ::close(log);
    // True means only that the fork worked. A command that cannot be executed ends with status
    // 127, which shows up through Running().
    return pid_ > 0;
}

bool ChildProcess::Running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // waitpid reaps the ended child, after which the system may reuse its id, so the id is
    // forgotten at once.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = PollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5000);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

std::string LogTail(const std::string& path, std::size_t characters) {
    std::ifstream log(path, std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    return all.size() > characters ? all.substr(all.size() - characters) : all;
}

std::string RunTool(const std::vector<std::string>& command,
                    const std::vector<std::string>& environment, int timeoutMs) {
    char path[] = "/tmp/veltro-tool-XXXXXX";
    const int output = ::mkstemp(path);
    if (output < 0)
        return {};
    std::string text;
    {
        // The inner scope ends a tool that ran into the timeout before its output file is closed
        // and removed.
        ChildProcess tool;
        // The child writes through a duplicate of this descriptor and so moves the shared file
        // offset, which must return to 0 before reading.
        if (tool.Start(command, environment, "/dev/null", output) &&
            PollUntil([&] { return !tool.Running(); }, timeoutMs)) {
            ::lseek(output, 0, SEEK_SET);
            char buffer[4096];
            ssize_t count = 0;
            while ((count = ::read(output, buffer, sizeof buffer)) > 0)
                text.append(buffer, std::size_t(count));
        }
    }
    ::close(output);
    ::unlink(path);
    return text;
}
