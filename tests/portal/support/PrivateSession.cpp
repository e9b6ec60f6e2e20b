/*
 * Builds a throwaway desktop session in a temporary folder: a D-Bus daemon, then PipeWire, then
 * WirePlumber, each with its log there. The order is fixed, since the later programs get the bus
 * address in their environment and WirePlumber connects to PipeWire's socket. Once all are
 * started, the same environment is set in the calling process. The destructor stops the programs
 * and removes the folder.
 */
#include "tests/portal/support/PrivateSession.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads byte by byte, so nothing after the newline is taken from the pipe. The timeout holds for
// each byte, not the whole line; on a timeout, end of file or error the part read so far is
// returned, which may be empty.
std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, timeoutMs) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

// The programs stop in the reverse order of their start, and before the folder with their sockets
// and logs is removed.
PrivateSession::~PrivateSession() {
    wireplumber_.Stop();
    pipewire_.Stop();
    bus_.Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool PrivateSession::Fail(const std::string& why) {
    error_ = why;
    return false;
}

std::vector<std::string> PrivateSession::Environment() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
            "XDG_RUNTIME_DIR=" + RuntimeFolder(),
            "PIPEWIRE_RUNTIME_DIR=" + RuntimeFolder(),
            "HOME=" + HomeFolder(),
            "XDG_CONFIG_HOME=" + HomeFolder() + "/.config",
            "XDG_STATE_HOME=" + StateFolder(),
            "XDG_DATA_HOME=" + HomeFolder() + "/.local/share",
            "XDG_CACHE_HOME=" + HomeFolder() + "/.cache"};
}

bool PrivateSession::Start() {
    char pattern[] = "/tmp/veltro-session-XXXXXX";
    if (!::mkdtemp(pattern))
        return Fail("no temporary folder");
    folder_ = pattern;
    fs::create_directories(RuntimeFolder());
    fs::permissions(RuntimeFolder(), fs::perms::owner_all);
    fs::create_directories(StateFolder());
    // StartBus has to run first because it fills busAddress_, which StartPipeWire passes on
    // through Environment().
    if (!StartBus() || !StartPipeWire())
        return false;
    // Only the first equals sign separates name and value, because the bus address holds one too:
    // DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/x gives the value unix:path=/tmp/x.
    for (const std::string& entry : Environment()) {
        const auto equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    return true;
}

// The session bus of a desktop, except that it starts no service on demand:
// every program of the session is one that the test started, with the
// session's environment, and ends.
bool PrivateSession::StartBus() {
    const std::string config = folder_ + "/bus.conf";
    // The policy of Debian's session.conf.
    std::ofstream(config) << "<busconfig>\n  <type>session</type>\n"
                          << "  <listen>unix:path=" + folder_ + "/bus</listen>\n"
                          << "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n";
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return Fail("no pipe");
    const bool started =
        bus_.Start({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, {},
                   folder_ + "/dbus.log", pipe[1]);
    ::close(pipe[1]);
    // With our write end closed, a daemon that exits without printing its address ends the pipe,
    // so the empty line shows the failure at once instead of after 30 s.
    busAddress_ = started ? ReadLine(pipe[0], 30000) : std::string();
    ::close(pipe[0]);
    return busAddress_.empty()
               ? Fail("the session bus did not start (dbus-daemon); its log ends:\n" +
                      LogTail(folder_ + "/dbus.log"))
               : true;
}

bool PrivateSession::StartPipeWire() {
    const std::vector<std::string> environment = Environment();
    if (!pipewire_.Start({"pipewire"}, environment, folder_ + "/pipewire.log"))
        return Fail("pipewire could not be started");
    const std::string socket = RuntimeFolder() + "/pipewire-0";
    // WirePlumber is a client of this socket, so it is started only when a connection succeeds.
    if (!PollUntil([&] { return CanConnect(socket); }))
        return Fail("pipewire did not open its socket; its log ends:\n" +
                    LogTail(folder_ + "/pipewire.log"));
    if (!wireplumber_.Start({"wireplumber"}, environment, folder_ + "/wireplumber.log"))
        return Fail("wireplumber could not be started");
    return true;
}
