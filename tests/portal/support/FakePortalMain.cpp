// The fake desktop portal as a program of its own, for end-to-end tests: it
// answers every dialog with a grant and casts mutter's monitor through
// mutter's own screen-cast interface. Each event goes to standard output
// as a line; "ready" once it is on the bus.
#include "tests/portal/support/FakePortal.h"
#include "tests/portal/support/Mutter.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(bus);
    if (!portal.Registered()) {
        std::fprintf(stderr, "fake_portal: cannot own the portal's name\n");
        return 1;
    }
    portal.askUser = false;
    portal.answer = FakeAnswer::Grant;
    portal.onEvent = [](const char* event) {
        std::printf("%s\n", event);
        std::fflush(stdout);
    };
    std::map<QString, std::unique_ptr<MutterCast>> casts;
    portal.startCast = [&](const QString& session,
                           std::function<void(std::vector<FakeMonitor>)> started) {
        auto& cast = casts[session];
        cast = std::make_unique<MutterCast>(bus);
        cast->Start({}, [started](std::optional<MutterCast::Started> cast) {
            if (!cast)
                return started({});
            started({{cast->node, cast->x, cast->y, cast->width, cast->height}});
        });
    };
    portal.stopCast = [&](const QString& session) { casts.erase(session); };
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
