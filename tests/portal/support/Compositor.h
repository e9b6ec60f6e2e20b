#pragma once
#include "tests/portal/support/ChildProcess.h"
#include "tests/portal/support/PrivateSession.h"

#include <functional>
#include <string>
#include <vector>

// A headless Wayland compositor in a private session: its socket in the
// session's runtime folder, its output in a log in the session's folder.
class HeadlessCompositor {
  public:
    const std::string& Error() const { return error_; }
    const std::string& WaylandDisplay() const { return display_; }
    std::string LogPath() const { return logPath_; }
    void Stop() { process_.Stop(); }

  protected:
    HeadlessCompositor(std::string name, std::string display)
        : name_(std::move(name)), display_(std::move(display)) {}

    // Starts `command` and waits until it accepts Wayland clients and
    // `ready` holds; false, with Error() telling why and the end of its
    // log, when it ends or does not come up.
    bool Launch(
        const PrivateSession& session, const std::vector<std::string>& command,
        const std::vector<std::string>& environment,
        const std::function<bool()>& ready = [] { return true; });
    bool Fail(const std::string& why);

  private:
    std::string name_;
    std::string display_;
    std::string logPath_;
    std::string error_;
    ChildProcess process_;
};
