/*
 * Launches a compositor and polls until its Wayland socket accepts connections and the caller's
 * extra condition holds. Failures leave their reason in the error text.
 */
#include "tests/portal/support/Compositor.h"

bool HeadlessCompositor::Launch(const PrivateSession& session,
                                const std::vector<std::string>& command,
                                const std::vector<std::string>& environment,
                                const std::function<bool()>& ready) {
    logPath_ = session.Folder() + "/" + name_ + ".log";
    if (!process_.Start(command, environment, logPath_))
        return Fail(name_ + " could not be started");
    const std::string socket = session.RuntimeFolder() + "/" + display_;
    // The poll also stops when the process ends, to avoid waiting out the timeout; the second
    // Running() tells that case from success.
    const bool up =
        PollUntil([&] { return !process_.Running() || (CanConnect(socket) && ready()); }) &&
        process_.Running();
    return up || Fail(name_ + " did not come up; its log ends:\n" + LogTail(logPath_));
}

bool HeadlessCompositor::Fail(const std::string& why) {
    error_ = why;
    return false;
}
