#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct XvfbScreen {
    int width = 1024;
    int height = 768;
    int depth = 24;
};

// A private X server for one test: Xvfb picks a free display number itself
// (-displayfd), so tests can run in parallel. The server is stopped by Stop()
// or the destructor, and dies with the test process should that crash first.
class XvfbServer {
  public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with screen 0 of the given size and depth; `extraArgs` are
    // appended to its command line (for example "-screen", "1", "640x480x24").
    // Returns false, with Error() telling why, when the server did not start.
    bool Start(XvfbScreen screen = {}, const std::vector<std::string>& extraArgs = {});
    void Stop();

    bool Running() const { return pid_ > 0; }
    // ":N" while running, empty otherwise.
    const std::string& DisplayName() const { return displayName_; }
    const std::string& Error() const { return error_; }

    // This process's environment for a child that should use this server:
    // DISPLAY set to it, WAYLAND_DISPLAY removed, then each "NAME=value" of
    // `overrides` set. Ready for execve() once turned into char pointers.
    std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides = {}) const;

    // Runs a client program (found on PATH) against this server and waits
    // for it; its exit status, or -1 when it could not run or was killed.
    int RunClient(const std::vector<std::string>& command) const;

  private:
    bool Fail(const std::string& why);
    std::string ReadLog() const;

    pid_t pid_ = -1;
    std::string displayName_;
    std::string logPath_;
    std::string error_;
};
