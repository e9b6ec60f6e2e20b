/*
 * Runs a monitor screen cast through the desktop portal as a chain of asynchronous D-Bus requests.
 * Start creates a session, the answer to that leads to SelectSources, and its answer to StartCast,
 * whose streams become the list of monitors. Each step goes through Request, which keeps one
 * request object at a time in request_ and hands its Response to the step's handler. The chain
 * ends in Finish, which takes the callback out of startDone_ and calls it. OpenPipeWireRemote
 * names the session by session_, so it belongs after a granted Start and before Close.
 */
#include "screen/portal/ScreenCastPortal.h"

#include "dbus/RequestProxy.h"
#include "dbus/SessionProxy.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Values of the ScreenCast interface.
constexpr uint kMonitorSources = 1;
// Serves both as the bit that Probe tests in AvailableCursorModes and as the single mode that
// SelectSources asks for. Modes 7 pass, since 7 & 4 is 4; modes 3 do not, since 3 & 4 is 0.
constexpr uint kCursorAsMetadata = 4;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;
// Request also passes this code to a handler when the method call itself fails, so a step has one
// path for both kinds of failure.
constexpr uint kResponseFailed = 2;

// Accepts the handle as an object path or as a plain string. A missing entry is an invalid
// QVariant and gives an empty string, which Start treats as a failure.
QString PathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Reads a structure of two integers, which QtDBus leaves packed in a QDBusArgument. A missing
// property or one of another kind gives nothing.
std::optional<std::pair<int, int>> IntPair(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::pair{first, second};
}

CastMonitor MonitorOf(std::uint32_t node, const QVariantMap& properties) {
    CastMonitor monitor;
    monitor.node = node;
    const auto position = IntPair(properties.value(QStringLiteral("position")));
    const auto size = IntPair(properties.value(QStringLiteral("size")));
    // The rectangle is set only when both properties came and the size is positive. A stream at
    // (1920, 0) with size 0 x 0 keeps its node but has no rectangle.
    if (position && size && size->first > 0 && size->second > 0)
        monitor.logical = DesktopRect{position->first, position->second, size->first, size->second};
    return monitor;
}

// The "streams" result of Start: a(ua{sv}).
std::vector<CastMonitor> MonitorsOf(const QVariant& streams) {
    std::vector<CastMonitor> monitors;
    if (!streams.canConvert<QDBusArgument>())
        return monitors;
    const auto argument = streams.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        monitors.push_back(MonitorOf(node, properties));
    }
    argument.endArray();
    return monitors;
}

} // namespace

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

ScreenCastPortal::~ScreenCastPortal() {
    Close();
}

void ScreenCastPortal::Probe(std::function<void(std::optional<std::string>)> done) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kScreenCast, QStringLiteral("AvailableCursorModes")});
    // The watcher is a child of this object, so when the portal client is destroyed before the
    // reply, `done` is not called.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError())
                    done("The desktop portal offers no screen cast.");
                else if (!(reply.value().variant().toUInt() & kCursorAsMetadata))
                    done("The desktop's screen cast does not report the pointer position.");
                else
                    done(std::nullopt);
            });
}

void ScreenCastPortal::Start(const std::string& restoreToken,
                             std::function<void(CastOutcome, const StartedCast&)> done) {
    // Must come before the callback is stored, because Close clears startDone_. A start still in
    // progress is dropped here without a call to its callback.
    Close();
    startDone_ = std::move(done);
    // The session's token is separate from the handle_token that Request draws for the call. On a
    // new object the session gets veltro1 and the CreateSession request veltro2.
    const QString sessionToken = NextToken();
    Request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), sessionToken}},
            [this, restoreToken](uint response, const QVariantMap& results) {
                const QString session = PathOf(results.value(QStringLiteral("session_handle")));
                // The later steps need the session's path, so success without a handle also fails.
                // A cancelled response counts as Failed here, not as Refused as in the later
                // steps.
                if (response != kResponseSuccess || session.isEmpty())
                    return Finish(CastOutcome::Failed);
                WatchSession(session);
                SelectSources(restoreToken);
            });
}

void ScreenCastPortal::SelectSources(const std::string& restoreToken) {
    QVariantMap options{
        {QStringLiteral("types"), kMonitorSources},
        {QStringLiteral("multiple"), true},
        {QStringLiteral("cursor_mode"), kCursorAsMetadata},
        {QStringLiteral("persist_mode"), kPersistUntilRevoked},
    };
    if (!restoreToken.empty())
        options.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken));
    Request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(session_))},
            options, [this](uint response, const QVariantMap&) {
                if (response == kResponseSuccess)
                    StartCast();
                else
                    Finish(response == kResponseCancelled ? CastOutcome::Refused
                                                          : CastOutcome::Failed);
            });
}

void ScreenCastPortal::StartCast() {
    Request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session_)), QString()},
            {}, [this](uint response, const QVariantMap& results) {
                StartedCast cast;
                cast.monitors = MonitorsOf(results.value(QStringLiteral("streams")));
                cast.restoreToken =
                    results.value(QStringLiteral("restore_token")).toString().toStdString();
                // Success without a stream is a failure, so a Granted outcome has at least one
                // monitor.
                if (response == kResponseSuccess && !cast.monitors.empty())
                    Finish(CastOutcome::Granted, cast);
                else
                    Finish(response == kResponseCancelled ? CastOutcome::Refused
                                                          : CastOutcome::Failed);
            });
}

// A failed start leaves no session behind.
void ScreenCastPortal::Finish(CastOutcome outcome, const StartedCast& cast) {
    // The callback is taken out first because Close would clear it. It runs last, so that it may
    // call Start again without the new session being closed by this Finish.
    auto done = std::exchange(startDone_, nullptr);
    if (outcome != CastOutcome::Granted)
        Close();
    if (done)
        done(outcome, cast);
}

void ScreenCastPortal::OpenPipeWireRemote(std::function<void(int)> done) {
    QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(open), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
                const bool valid = !reply.isError() && reply.value().isValid();
                // The reply's QDBusUnixFileDescriptor closes its own descriptor when it goes, so
                // the caller gets a duplicate, closed on exec. A failing fcntl gives -1 as well,
                // the same value as a failed call.
                done(valid ? ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1);
            });
}

// Each part is skipped when absent, so this can be called in any state. With the session proxy
// deleted, no Closed signal reaches OnClosedByDesktop for a session ended from here.
void ScreenCastPortal::Close() {
    if (request_) {
        request_->Close();
        delete std::exchange(request_, nullptr);
    }
    if (sessionProxy_) {
        sessionProxy_->Close();
        delete std::exchange(sessionProxy_, nullptr);
    }
    session_.clear();
    startDone_ = nullptr;
}

// Subscribes to the request's Response before the call is made, at the path
// that the portal derives from our name and the token, so that no answer
// can slip past; older portals may choose another path, which the call's
// reply names.
void ScreenCastPortal::Request(const QString& method, QVariantList arguments, QVariantMap options,
                               ResponseHandler onResponse) {
    const QString token = NextToken();
    const QString predicted = RequestPath(token);
    WatchRequest(predicted, onResponse);
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, predicted, onResponse](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                // The Response may overtake the reply to the call. By then request_ is null or
                // already watches the next step's path, and this late reply must not disturb it.
                if (!request_ || request_->path() != predicted)
                    return;
                if (reply.isError()) {
                    // A call that failed brings no Response, so the handler is called from here;
                    // otherwise the chain would stop without an outcome.
                    delete std::exchange(request_, nullptr);
                    onResponse(kResponseFailed, {});
                } else if (reply.value().path() != predicted) {
                    WatchRequest(reply.value().path(), onResponse);
                }
            });
}

void ScreenCastPortal::WatchRequest(const QString& path, const ResponseHandler& onResponse) {
    delete request_;
    request_ = new OrgFreedesktopPortalRequestInterface(kService, path, bus_, this);
    connect(request_, &OrgFreedesktopPortalRequestInterface::Response, this,
            [this, onResponse](uint response, const QVariantMap& results) {
                // This runs inside the request object's own signal, so the object is deleted
                // later. request_ is cleared before the handler runs, because the handler may
                // store the next request there or call Close, which deletes what it finds.
                if (request_)
                    std::exchange(request_, nullptr)->deleteLater();
                onResponse(response, results);
            });
}

void ScreenCastPortal::WatchSession(const QString& path) {
    session_ = path;
    sessionProxy_ = new OrgFreedesktopPortalSessionInterface(kService, path, bus_, this);
    connect(sessionProxy_, &OrgFreedesktopPortalSessionInterface::Closed, this,
            [this](const QVariantMap&) {
                // The state is cleared before the callback, so HasSession is already false inside
                // it and a new Start finds nothing to close.
                session_.clear();
                if (sessionProxy_)
                    std::exchange(sessionProxy_, nullptr)->deleteLater();
                if (OnClosedByDesktop)
                    OnClosedByDesktop();
            });
}

QString ScreenCastPortal::NextToken() {
    // The counter is not reset by Close, so a late answer to an earlier request has a path that no
    // later request shares.
    return QStringLiteral("veltro%1").arg(++tokens_);
}

QString ScreenCastPortal::RequestPath(const QString& token) const {
    // For the bus name ":1.42" and the token "veltro2" this gives
    // "/org/freedesktop/portal/desktop/request/1_42/veltro2".
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}
