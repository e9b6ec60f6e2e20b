#pragma once
#include "tests/portal/support/ChildProcess.h"
#include "tests/portal/support/PrivateSession.h"

#include <memory>
#include <string>
#include <vector>

// The desktop portal as a desktop session runs it, on a private session:
// the permission store, the desktop's backends and the frontend,
// xdg-desktop-portal, which picks a backend for each interface by
// XDG_CURRENT_DESKTOP and the backends' .portal files. Each program is
// started as the bus would start it (the Exec line of its D-Bus service
// file), with the session's environment plus `environment` (the
// compositor's display, the desktop's name), and is ended by Stop() or the
// destructor.
class DesktopPortal {
  public:
    // The backends of a desktop, by the names they take on the bus.
    static const std::vector<std::string> kGnome;
    static const std::vector<std::string> kKde;
    static const std::vector<std::string> kWlroots;

    DesktopPortal() = default;
    ~DesktopPortal() { Stop(); }
    DesktopPortal(const DesktopPortal&) = delete;
    DesktopPortal& operator=(const DesktopPortal&) = delete;

    // Returns false, with Error() telling why and what the program wrote,
    // when a program does not take its name on the bus.
    bool Start(const PrivateSession& session, const std::vector<std::string>& environment,
               const std::vector<std::string>& backends);
    void Stop();
    const std::string& Error() const { return error_; }
    // The programs' logs, for a failed test's report.
    const std::vector<std::string>& Logs() const { return logs_; }

  private:
    bool StartService(const PrivateSession& session, const std::vector<std::string>& environment,
                      const std::string& busName);

    std::vector<std::unique_ptr<ChildProcess>> programs_;
    std::vector<std::string> logs_;
    std::string error_;
};
