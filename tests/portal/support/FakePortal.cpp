/*
 * Plays the desktop portal's ScreenCast interface on a given D-Bus connection, with the test
 * deciding what it offers and how the user answers. Calls on the portal's path and those below it
 * arrive in handleMessage(), which passes them on by interface. A screen cast method is first
 * answered with a request path, and its outcome follows as a Response signal on that path. Start
 * leads to a grant, either directly through a valid restore token or through a dialog that is
 * answered at once or later by AnswerDialog(). The set of open sessions is shared by these paths,
 * and EndSession() is where a session leaves it.
 */
#include "tests/portal/support/FakePortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The ScreenCast interface's (ua{sv}) stream entries and (ii) pairs.
struct FakeCastStream {
    uint node = 0;
    QVariantMap properties;
};
struct FakeIntPair {
    int first = 0;
    int second = 0;
};
Q_DECLARE_METATYPE(FakeCastStream)
Q_DECLARE_METATYPE(FakeIntPair)

QDBusArgument& operator<<(QDBusArgument& argument, const FakeCastStream& stream) {
    // The order of the fields fixes the D-Bus signature (ua{sv}), so writing and reading must keep
    // the same order.
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeCastStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const FakeIntPair& pair) {
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeIntPair& pair) {
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Turns the caller's unique bus name into a path element: ":1.42" becomes "1_42".
QString SenderPart(const QDBusMessage& message) {
    QString sender = message.service().mid(1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// A connection to the session's PipeWire, as the portal hands one out.
int PipeWireSocket() {
    // PipeWire's own variable takes precedence over the general runtime folder.
    const char* folder = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!folder)
        folder = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = std::string(folder ? folder : "") + "/pipewire-0";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied into the zeroed address, which keeps the path
    // terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Qt can marshal these types inside variants only once they are registered, and the list needs its
// own registration. SubPath brings in calls to the request and session objects below kPath, which
// are never registered singly.
FakePortal::FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {
    qDBusRegisterMetaType<FakeCastStream>();
    qDBusRegisterMetaType<QList<FakeCastStream>>();
    qDBusRegisterMetaType<FakeIntPair>();
    registered_ = bus_.registerService(kService) &&
                  bus_.registerVirtualObject(kPath, this, QDBusConnection::SubPath);
}

FakePortal::~FakePortal() {
    bus_.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    bus_.unregisterService(kService);
}

QString FakePortal::introspect(const QString&) const {
    return QStringLiteral("<interface name=\"org.freedesktop.portal.ScreenCast\"/>");
}

// Returning false leaves the call to Qt, which answers it with an error. That is also what happens
// to ScreenCast calls while offerScreenCast is off.
bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    const QString interface = message.interface();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties"))
        return HandleProperties(message);
    if (interface == kScreenCast && message.path() == kPath && offerScreenCast)
        return HandleScreenCast(message);
    if (interface == QLatin1String("org.freedesktop.portal.Session") &&
        message.member() == QLatin1String("Close")) {
        // The reply goes out before the session is ended, so the caller's Close is answered ahead
        // of whatever stopCast does.
        bus_.send(message.createReply());
        EndSession(message.path());
        return true;
    }
    if (interface == QLatin1String("org.freedesktop.portal.Request") &&
        message.member() == QLatin1String("Close")) {
        bus_.send(message.createReply());
        // Only the request whose dialog is still open has something to cancel: its session ends
        // and no Response is sent. Other requests just get their Close acknowledged.
        if (message.path() == dialogRequest_) {
            EndSession(dialogSession_);
            dialogRequest_.clear();
        }
        return true;
    }
    return false;
}

bool FakePortal::HandleProperties(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Only Get for a ScreenCast property is served. With the interface not offered, the same error
    // tells the program that there is no screen cast here.
    if (message.member() != QLatin1String("Get") || arguments.size() != 2 || !offerScreenCast ||
        arguments[0].toString() != kScreenCast) {
        bus_.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                     QStringLiteral("no such interface")));
        return true;
    }
    const QString name = arguments[1].toString();
    // The cursor modes are the test's to choose and the version is fixed at 4; other property
    // names all yield 7.
    const uint value = name == QLatin1String("AvailableCursorModes") ? cursorModes
                       : name == QLatin1String("version")            ? 4u
                                                                     : 7u;
    bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    return true;
}

QVariantMap FakePortal::OptionsOf(const QDBusMessage& message) const {
    const QVariantList arguments = message.arguments();
    if (arguments.isEmpty())
        return {};
    // The portal's methods take their options as the last argument, whatever comes before it.
    return qdbus_cast<QVariantMap>(arguments.last());
}

// Caller ":1.42" with handle_token "t1" gets kPath + "/request/1_42/t1". The caller can work out
// this path itself and listen for the Response before it makes the call.
QString FakePortal::RequestPathFor(const QDBusMessage& message, const QVariantMap& options) const {
    return kPath + QStringLiteral("/request/") + SenderPart(message) + QLatin1Char('/') +
           options.value(QStringLiteral("handle_token")).toString();
}

bool FakePortal::HandleScreenCast(const QDBusMessage& message) {
    const QString method = message.member();
    const QVariantMap options = OptionsOf(message);
    const QString request = RequestPathFor(message, options);
    // CreateSession has no session argument yet; this value serves the methods that come after it.
    const QString session = message.arguments().isEmpty()
                                ? QString()
                                : qdbus_cast<QDBusObjectPath>(message.arguments().first()).path();
    if (method == QLatin1String("OpenPipeWireRemote")) {
        const int fd = PipeWireSocket();
        // QDBusUnixFileDescriptor holds a duplicate, so the original descriptor is still to be
        // closed here.
        bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    // The request path must be sent before the Response signals below, so that the caller receives
    // them in that order.
    bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    if (method == QLatin1String("CreateSession")) {
        const QString created = kPath + QStringLiteral("/session/") + SenderPart(message) +
                                QLatin1Char('/') +
                                options.value(QStringLiteral("session_handle_token")).toString();
        sessions_.insert(created);
        Tell("open");
        Respond(request, 0, {{QStringLiteral("session_handle"), created}});
    } else if (method == QLatin1String("SelectSources")) {
        lastSelectOptions_ = options;
        // Kept per session, because the token comes with SelectSources but is needed only at
        // Start.
        restoreTokenOf_[session] = options.value(QStringLiteral("restore_token")).toString();
        Respond(request, 0);
    } else if (method == QLatin1String("Start")) {
        ++sessionsStarted_;
        const QString token = restoreTokenOf_.value(session);
        // remove() both checks the token and uses it up: "restore-1" skips the dialog once, and a
        // second Start with it shows the dialog again.
        if (validTokens_.remove(token))
            Granted(request, session);
        else
            ShowDialog(request, session);
    }
    return true;
}

void FakePortal::ShowDialog(const QString& request, const QString& session) {
    ++dialogsShown_;
    Tell("dialog");
    // Without askUser the preset answer is given right away; otherwise the request stays pending
    // until AnswerDialog() or a Close on it.
    if (!askUser)
        return Answer(request, session, answer);
    dialogRequest_ = request;
    dialogSession_ = session;
}

void FakePortal::AnswerDialog(FakeAnswer given) {
    // Taking the request out first marks the dialog as no longer open, so a Close that arrives
    // later does not end the session.
    const QString request = std::exchange(dialogRequest_, QString());
    Answer(request, dialogSession_, given);
}

void FakePortal::Answer(const QString& request, const QString& session, FakeAnswer given) {
    if (given == FakeAnswer::Grant)
        return Granted(request, session);
    // A refused session is ended before the program hears of the refusal. The enumerator's value
    // is sent as the response code.
    EndSession(session);
    Respond(request, uint(given));
}

void FakePortal::Granted(const QString& request, const QString& session) {
    // The request is captured by value because startCast may keep this callback and call it after
    // Granted() has returned. An empty list of monitors means that the cast did not start.
    auto finish = [this, request](std::vector<FakeMonitor> started) {
        if (started.empty())
            return Respond(request, uint(FakeAnswer::Fail));
        QList<FakeCastStream> streams;
        for (const FakeMonitor& m : started)
            streams.append(
                {m.node,
                 {{QStringLiteral("position"), QVariant::fromValue(FakeIntPair{m.x, m.y})},
                  {QStringLiteral("size"), QVariant::fromValue(FakeIntPair{m.width, m.height})},
                  {QStringLiteral("source_type"), 1u}}});
        QVariantMap results{{QStringLiteral("streams"), QVariant::fromValue(streams)}};
        if (handBackTokens) {
            // The counter goes up with each grant, so tokens read "restore-1", "restore-2" and do
            // not repeat.
            const QString token = QStringLiteral("restore-%1").arg(++tokens_);
            validTokens_.insert(token);
            results.insert(QStringLiteral("restore_token"), token);
        }
        Respond(request, 0, results);
    };
    if (startCast)
        startCast(session, finish);
    else
        finish(monitors);
}

void FakePortal::Respond(const QString& request, uint response, const QVariantMap& results) {
    QDBusMessage signal = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    bus_.send(signal);
}

void FakePortal::EndSession(const QString& session) {
    // A session already gone is ignored, so "closed" and stopCast come once per session even if
    // both the program and the desktop close it.
    if (!sessions_.remove(session))
        return;
    Tell("closed");
    if (stopCast)
        stopCast(session);
}

void FakePortal::Tell(const char* event) {
    if (onEvent)
        onEvent(event);
}

void FakePortal::CloseSessionsByDesktop() {
    // Iterates over a copy, since EndSession() removes entries from sessions_ inside the loop.
    const QSet<QString> open = sessions_;
    for (const QString& session : open) {
        QDBusMessage closed = QDBusMessage::createSignal(
            session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
        closed << QVariantMap();
        bus_.send(closed);
        EndSession(session);
    }
}
