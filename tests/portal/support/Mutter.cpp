/*
 * Starts a headless mutter and drives it through its D-Bus screen-cast and remote-desktop
 * interfaces. MutterCast records a monitor and reports the PipeWire node and geometry through a
 * callback, on its own or tied to a remote-desktop session. MutterPointer needs such a tied cast,
 * because mutter takes absolute pointer positions relative to a stream. Its Start therefore has to
 * succeed before any motion, button or key is sent, and the callback arrives only while a Qt event
 * loop runs.
 */
#include "tests/portal/support/Mutter.h"

#include "dbus/MutterStreamProxy.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QTest>

#include <unistd.h>

namespace {

const QString kScreenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kRemoteDesktopService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
constexpr uint kCursorAsMetadata = 2;
// The Linux input event code BTN_LEFT; mutter takes evdev codes for buttons, not 1, 2, 3.
constexpr int kLeftButton = 0x110;

// Unpacks a D-Bus structure of two integers, which QtDBus leaves as a raw QDBusArgument inside a
// property map. A missing or differently typed value gives (0, 0).
std::pair<int, int> IntPair(const QVariant& value) {
    std::pair<int, int> pair;
    if (!value.canConvert<QDBusArgument>())
        return pair;
    const auto argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return pair;
}

} // namespace

// Passes no ready condition, so it returns once the Wayland socket accepts clients. The D-Bus
// names may come later, which is why MutterPointer::Start waits for them itself. A size of 800 by
// 600 becomes the monitor "800x600".
bool HeadlessMutter::Start(const PrivateSession& session, int width, int height) {
    std::vector<std::string> environment = session.Environment();
    environment.push_back("XDG_SESSION_TYPE=wayland");
    const std::string monitor = std::to_string(width) + "x" + std::to_string(height);
    return Launch(session,
                  {"mutter", "--headless", "--wayland", "--no-x11", "--wayland-display",
                   WaylandDisplay(), "--virtual-monitor", monitor},
                  environment);
}

// An empty remoteDesktopSession makes a cast that starts itself. With an id, the cast is only
// prepared here and begins when the owner starts the remote-desktop session. A refused
// CreateSession or RecordMonitor calls done with nullopt before this method returns; success is
// reported later, from the signal.
void MutterCast::Start(const QString& remoteDesktopSession,
                       std::function<void(std::optional<Started>)> done) {
    done_ = std::move(done);
    QDBusInterface screenCast(kScreenCastService, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                              kScreenCastService, bus_);
    // Windows appear at once, not faded in, so that every frame shows them
    // as drawn.
    QVariantMap properties{{QStringLiteral("disable-animations"), true}};
    if (!remoteDesktopSession.isEmpty())
        properties.insert(QStringLiteral("remote-desktop-session-id"), remoteDesktopSession);
    const QDBusReply<QDBusObjectPath> session =
        screenCast.call(QStringLiteral("CreateSession"), properties);
    if (!session.isValid())
        return done_(std::nullopt);
    session_ = session.value().path();
    QDBusInterface sessionInterface(kScreenCastService, session_,
                                    kScreenCastService + QStringLiteral(".Session"), bus_);
    const QDBusReply<QDBusObjectPath> stream =
        sessionInterface.call(QStringLiteral("RecordMonitor"), QString(),
                              QVariantMap{{QStringLiteral("cursor-mode"), kCursorAsMetadata}});
    if (!stream.isValid())
        return done_(std::nullopt);
    stream_ = stream.value().path();
    auto* streamProxy =
        new OrgGnomeMutterScreenCastStreamInterface(kScreenCastService, stream_, bus_);
    // Connected before the session is started, since mutter announces the node only once and an
    // earlier signal would be lost.
    QObject::connect(streamProxy, &OrgGnomeMutterScreenCastStreamInterface::PipeWireStreamAdded,
                     streamProxy, [this, streamProxy](uint node) {
                         // Position and size are asked for only now that the stream exists.
                         const QVariantMap parameters = streamProxy->parameters();
                         const auto [x, y] = IntPair(parameters.value(QStringLiteral("position")));
                         const auto [width, height] =
                             IntPair(parameters.value(QStringLiteral("size")));
                         // The proxy is the sender of the signal being handled, so it must not be
                         // deleted on the spot.
                         streamProxy->deleteLater();
                         // done_ is emptied before the call, so a repeated signal can't report the
                         // same cast twice.
                         if (done_)
                             std::exchange(done_, nullptr)(Started{node, x, y, width, height});
                     });
    // A tied cast must not be started here: mutter starts it together with its remote-desktop
    // session.
    if (remoteDesktopSession.isEmpty())
        sessionInterface.call(QStringLiteral("Start"));
}

void MutterCast::Stop() {
    if (session_.isEmpty())
        return;
    QDBusInterface session(kScreenCastService, session_,
                           kScreenCastService + QStringLiteral(".Session"), bus_);
    session.call(QStringLiteral("Stop"));
    // Clearing the path makes a second Stop do nothing.
    session_.clear();
}

MutterPointer::~MutterPointer() {
    if (session_.isEmpty())
        return;
    QDBusInterface session(kRemoteDesktopService, session_,
                           kRemoteDesktopService + QStringLiteral(".Session"), bus_);
    session.call(QStringLiteral("Stop"));
}

// Order counts: the remote-desktop session has to exist to give its SessionId, the cast has to be
// attached under that id, and only then may the session start, which starts the cast too.
bool MutterPointer::Start() {
    // mutter opens its Wayland socket before it takes its names on the bus.
    const bool named = QTest::qWaitFor(
        [&] {
            return bus_.interface()->isServiceRegistered(kRemoteDesktopService) &&
                   bus_.interface()->isServiceRegistered(kScreenCastService);
        },
        30000);
    if (!named)
        return false;
    QDBusInterface remoteDesktop(kRemoteDesktopService,
                                 QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                 kRemoteDesktopService, bus_);
    const QDBusReply<QDBusObjectPath> session = remoteDesktop.call(QStringLiteral("CreateSession"));
    if (!session.isValid())
        return false;
    session_ = session.value().path();
    QDBusInterface sessionInterface(kRemoteDesktopService, session_,
                                    kRemoteDesktopService + QStringLiteral(".Session"), bus_);
    const QString id = sessionInterface.property("SessionId").toString();
    // Kept apart from node_ so that a failed cast, which leaves node_ at 0, ends the wait below at
    // once instead of after 30 seconds.
    bool finished = false;
    cast_.Start(id, [&](std::optional<MutterCast::Started> started) {
        finished = true;
        node_ = started ? started->node : 0;
    });
    if (!sessionInterface.call(QStringLiteral("Start")).errorMessage().isEmpty())
        return false;
    // qWaitFor runs the event loop, without which the signal carrying the node would not be
    // delivered.
    return QTest::qWaitFor([&] { return finished; }, 30000) && node_ != 0;
}

// Waits for mutter's reply, so calls made one after another are handled in order. x and y are
// positions within the recorded monitor's stream.
void MutterPointer::MoveTo(double x, double y) {
    QDBusInterface session(kRemoteDesktopService, session_,
                           kRemoteDesktopService + QStringLiteral(".Session"), bus_);
    session.call(QStringLiteral("NotifyPointerMotionAbsolute"), cast_.Stream(), x, y);
}

// The same motion as MoveTo, but queued without waiting for a reply, so the caller isn't held up
// and learns of no error.
void MutterPointer::SendMoveTo(double x, double y) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kRemoteDesktopService, session_, kRemoteDesktopService + QStringLiteral(".Session"),
        QStringLiteral("NotifyPointerMotionAbsolute"));
    call << cast_.Stream() << x << y;
    bus_.send(call);
}

// Press and release are separate calls, so a click takes one with true and then one with false.
void MutterPointer::Button(bool pressed) {
    QDBusInterface session(kRemoteDesktopService, session_,
                           kRemoteDesktopService + QStringLiteral(".Session"), bus_);
    session.call(QStringLiteral("NotifyPointerButton"), kLeftButton, pressed);
}

// Takes an X keysym, not a key code, and leaves it to mutter to find the key; as with Button, each
// press needs its own release.
void MutterPointer::Key(std::uint32_t keysym, bool pressed) {
    QDBusInterface session(kRemoteDesktopService, session_,
                           kRemoteDesktopService + QStringLiteral(".Session"), bus_);
    session.call(QStringLiteral("NotifyKeyboardKeysym"), uint(keysym), pressed);
}
