/*
 * Brings up the portal's programs one after another on a private bus, each from the command in its
 * D-Bus service file. A program counts as started once its bus name is registered while it still
 * runs, and only then is the next one launched. The first failure ends the sequence with the
 * reason and the log's tail in the error text; programs already started keep running until Stop().
 */
#include "tests/portal/support/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <fstream>
#include <sstream>

namespace {

const char* const kServiceFolder = "/usr/share/dbus-1/services/";

// The command of a D-Bus service file's Exec line.
std::vector<std::string> ServiceCommand(const std::string& busName) {
    // A missing file simply yields no lines, and the empty command that results is reported by
    // StartService().
    std::ifstream file(kServiceFolder + busName + ".service");
    std::vector<std::string> command;
    for (std::string line; std::getline(file, line);)
        if (line.rfind("Exec=", 0) == 0) {
            // Words are split at whitespace only, without regard to quotes: "Exec=/usr/bin/x -r"
            // gives "/usr/bin/x" and "-r".
            std::istringstream words(line.substr(5));
            for (std::string word; words >> word;)
                command.push_back(word);
        }
    return command;
}

} // namespace

const std::vector<std::string> DesktopPortal::kGnome = {"org.freedesktop.impl.portal.desktop.gnome",
                                                        "org.freedesktop.impl.portal.desktop.gtk"};
const std::vector<std::string> DesktopPortal::kKde = {"org.freedesktop.impl.portal.desktop.kde"};
const std::vector<std::string> DesktopPortal::kWlroots = {
    "org.freedesktop.impl.portal.desktop.wlr"};

// The frontend looks for its backends once, when it starts.
bool DesktopPortal::Start(const PrivateSession& session,
                          const std::vector<std::string>& environment,
                          const std::vector<std::string>& backends) {
    // For kWlroots this makes three names: the permission store, the wlr backend, then the
    // frontend.
    std::vector<std::string> names = {"org.freedesktop.impl.portal.PermissionStore"};
    names.insert(names.end(), backends.begin(), backends.end());
    names.push_back("org.freedesktop.portal.Desktop");
    for (const std::string& name : names)
        if (!StartService(session, environment, name))
            return false;
    return true;
}

bool DesktopPortal::StartService(const PrivateSession& session,
                                 const std::vector<std::string>& environment,
                                 const std::string& busName) {
    const std::vector<std::string> command = ServiceCommand(busName);
    if (command.empty()) {
        error_ = "no D-Bus service file for " + busName + " in " + kServiceFolder;
        return false;
    }
    std::vector<std::string> programEnvironment = session.Environment();
    programEnvironment.insert(programEnvironment.end(), environment.begin(), environment.end());
    const std::string log = session.Folder() + "/" + busName + ".log";
    // Listed before the start, so that the log of a program that fails is among Logs() too.
    logs_.push_back(log);
    auto& program = programs_.emplace_back(std::make_unique<ChildProcess>());
    const QString connectionName = QString::fromStdString("watch " + busName);
    bool named = false;
    {
        // The connection object lives in its own scope because Qt closes a named connection only
        // when no object refers to it any more, and disconnectFromBus() follows right after.
        const QDBusConnection bus = QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), connectionName);
        // The bus is asked only when connected, as interface() is null otherwise. The poll also
        // ends when the program exits, so the last Running() is what separates a registered name
        // from an early death.
        named = program->Start(command, programEnvironment, log) && bus.isConnected() &&
                PollUntil([&] {
                    return bus.interface()->isServiceRegistered(QString::fromStdString(busName)) ||
                           !program->Running();
                }) &&
                program->Running();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (!named)
        error_ = command.front() + " did not take " + busName +
                 " on the session bus; its log ends:\n" + LogTail(log);
    return named;
}

// The frontend first, the permission store last, as each uses the ones
// started before it.
void DesktopPortal::Stop() {
    // Each pop runs a ChildProcess destructor, which waits for that program to end before the next
    // one is stopped.
    while (!programs_.empty())
        programs_.pop_back();
}
