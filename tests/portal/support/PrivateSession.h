#pragma once
#include "tests/portal/support/ChildProcess.h"

#include <string>
#include <vector>

// A desktop session of a test's own: a session bus, a PipeWire daemon and
// its session manager (WirePlumber, which links streams to nodes), with a
// runtime folder and a home of their own in a temporary folder. Start()
// also points this process at them, so that clients made afterwards use
// them; nothing touches the real home folder. The bus starts no service on
// demand: a test starts every program that it needs, in the session.
class PrivateSession {
  public:
    PrivateSession() = default;
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    // Returns false, with Error() telling why, when a part did not start.
    bool Start();
    const std::string& Error() const { return error_; }

    const std::string& Folder() const { return folder_; }
    const std::string& BusAddress() const { return busAddress_; }
    std::string RuntimeFolder() const { return folder_ + "/runtime"; }
    std::string HomeFolder() const { return folder_ + "/home"; }
    std::string StateFolder() const { return folder_ + "/home/.local/state"; }
    // What a child program needs to live in this session.
    std::vector<std::string> Environment() const;

  private:
    bool Fail(const std::string& why);
    bool StartBus();
    bool StartPipeWire();

    std::string folder_;
    std::string busAddress_;
    std::string error_;
    ChildProcess bus_;
    ChildProcess pipewire_;
    ChildProcess wireplumber_;
};
