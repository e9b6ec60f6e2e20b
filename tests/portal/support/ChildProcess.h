#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A helper program of a test (a bus daemon, PipeWire, a compositor): started
// with this process's environment plus `environment` ("NAME=value"), its
// output in `logPath`, and ended by Stop() or the destructor. It dies with
// the test process should that crash first.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `outputFd` and `inputFd`, when not -1, become the child's standard
    // output and input.
    bool Start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               const std::string& logPath, int outputFd = -1, int inputFd = -1);
    // SIGTERM, then SIGKILL when it is still there after a few seconds.
    void Stop();
    bool Running();
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// This process's environment with each "NAME=value" of `overrides` set.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

// Whether a helper program accepts connections on the Unix socket at
// `socketPath` yet.
bool CanConnect(const std::string& socketPath);

// Polls `condition` until it holds or `timeoutMs` passed; true when it held.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// The end of a helper program's log, to tell why it failed.
std::string LogTail(const std::string& path, std::size_t characters = 3000);

// Runs a command to its end and returns what it wrote to standard output;
// empty when it could not run or did not end within `timeoutMs`.
std::string RunTool(const std::vector<std::string>& command,
                    const std::vector<std::string>& environment, int timeoutMs = 30000);
