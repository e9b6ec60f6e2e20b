/*
 * Runs KWin on a virtual output and drives it over D-Bus for tests. Start launches a copied binary
 * and waits until KWin either offers its screenshot interface or reports why it will not, a reason
 * kept in withoutOpenGL_. Grab then pulls the desktop's pixels through a pipe into a Frame.
 * Windows has no such interface to ask, so it loads a script into KWin and reads the answer back
 * from the compositor's log, which makes it depend on the folder and log path that Start sets up.
 */
#include "tests/portal/support/KWin.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScreenShot = QStringLiteral("org.kde.KWin.ScreenShot2");

// Everything written to `fd` until its writer closes it; empty after 10 s
// without a byte.
QByteArray ReadAll(int fd) {
    QByteArray data;
    char buffer[65536];
    // poll also wakes when the writer hangs up, so the end of the data shows as a read of 0 bytes,
    // not as a timeout.
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, 10000) > 0) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read error ends the loop just as the end of the data does, so the caller has to
        // compare the length with what it expects.
        if (count <= 0)
            return data;
        data.append(buffer, count);
    }
    // On a timeout, bytes that did arrive are dropped, so a stalled transfer can't pass for a
    // whole one.
    return {};
}

// A script that writes KWin's windows to its log as one line, "js: "
// `marker` and a JSON array.
std::string WindowListScript(const std::string& marker) {
    // The marker goes unescaped into a single-quoted JavaScript string, so it must hold no quote
    // or backslash. With "veltro-windows-1" the log line reads: js: veltro-windows-1
    // [{"pid":...}].
    return "var windows = workspace.clientList();\n"
           "var list = [];\n"
           "for (var i = 0; i < windows.length; ++i) {\n"
           "    var w = windows[i];\n"
           "    list.push({pid: w.pid, caption: w.caption, x: w.frameGeometry.x,\n"
           "               y: w.frameGeometry.y, width: w.frameGeometry.width,\n"
           "               height: w.frameGeometry.height});\n"
           "}\n"
           "print('" +
           marker + " ' + JSON.stringify(list));\n";
}

} // namespace

// The installed kwin_wayland carries a file capability (cap_sys_resource)
// that exec refuses where the test may not raise it: a plain copy runs.
bool HeadlessKWin::Start(const PrivateSession& session, int width, int height) {
    folder_ = session.Folder();
    const std::string binary = folder_ + "/kwin_wayland";
    std::error_code copied;
    // copy_file does not overwrite, so a second Start in the same session folder ends in Fail
    // here.
    fs::copy_file("/usr/bin/kwin_wayland", binary, copied);
    if (copied)
        return Fail("kwin_wayland could not be copied: " + copied.message());
    std::vector<std::string> environment = session.Environment();
    environment.insert(environment.end(), {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE",
                                           "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1",
                                           "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"});
    const QString connectionName = QStringLiteral("watch kwin");
    bool up = false;
    {
        // The inner scope drops this handle before disconnectFromBus closes the named connection
        // below.
        const QDBusConnection bus = QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), connectionName);
        // Polled by Launch. A reason from AskWhyNoScreenShots also ends the wait, so Start can
        // return true with no screenshots to be had; callers have to look at WithoutOpenGL()
        // before they rely on Grab.
        const auto answered = [&] {
            if (bus.interface()->isServiceRegistered(kScreenShot))
                return true;
            withoutOpenGL_ = AskWhyNoScreenShots(bus);
            return !withoutOpenGL_.empty();
        };
        up = Launch(session,
                    {binary, "--virtual", "--width", std::to_string(width), "--height",
                     std::to_string(height), "--socket", WaylandDisplay(), "--no-lockscreen"},
                    environment, answered);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return up;
}

// KWin's ScreenShot2 comes from its screenshot effect, which it supports
// only when it composites with OpenGL: its virtual backend does so only on a
// DRM render node since KWin 6, and falls back to QPainter without one. Its
// compositing type is "none" until it composites, "gl2" or "gles" with
// OpenGL.
std::string HeadlessKWin::AskWhyNoScreenShots(const QDBusConnection& bus) {
    QDBusInterface properties(kKWin, QStringLiteral("/Compositor"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    const QDBusReply<QDBusVariant> type =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.kde.kwin.Compositing"),
                        QStringLiteral("compositingType"));
    const QString compositing = type.isValid() ? type.value().variant().toString() : QString();
    // An empty result means "no verdict yet" and keeps Start polling: KWin may not answer yet, may
    // not composite yet, or runs on OpenGL and is still to register the interface.
    if (compositing.isEmpty() || compositing == QStringLiteral("none") ||
        compositing.startsWith(QStringLiteral("gl")))
        return {};
    QDBusInterface effects(kKWin, QStringLiteral("/Effects"),
                           QStringLiteral("org.kde.kwin.Effects"), bus);
    const QDBusReply<bool> supported =
        effects.call(QStringLiteral("isEffectSupported"), QStringLiteral("screenshot"));
    // A failed call is no proof either; only a clear "false" from KWin counts as the reason.
    if (!supported.isValid() || supported.value())
        return {};
    return "KWin composites with \"" + compositing.toStdString() +
           "\", not OpenGL, and tells that its screenshot effect, which offers ScreenShot2, is "
           "not supported (org.kde.kwin.Compositing, org.kde.kwin.Effects)";
}

// The order matters: the call hands KWin its own duplicate of the write end, then ours is closed,
// and only then is the pipe read. Were our write end still open, ReadAll would never see the end
// of the data and would time out with nothing.
bool HeadlessKWin::Grab(const QDBusConnection& bus, Frame& screen) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    QDBusInterface screenShot(kScreenShot, QStringLiteral("/org/kde/KWin/ScreenShot2"), kScreenShot,
                              bus);
    const QDBusReply<QVariantMap> reply =
        screenShot.call(QStringLiteral("CaptureWorkspace"), QVariantMap(),
                        QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])));
    ::close(pipe[1]);
    const QByteArray data = reply.isValid() ? ReadAll(pipe[0]) : QByteArray();
    ::close(pipe[0]);
    // After a failed call the map is empty, so width and height come out as 0 and the check below
    // returns false.
    const QVariantMap results = reply.value();
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    // A short read is refused before QImage gets to walk the buffer. For 800x600 with a stride of
    // 3200, at least 1,920,000 bytes are needed. The product is widened first so that it can't
    // overflow an int.
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height)
        return false;
    // 0xFFRRGGBB words, which lie in memory as BGRx.
    const QImage image =
        QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
            .convertToFormat(QImage::Format_RGB32);
    screen.Reshape(DesktopRect{0, 0, width, height}, PixelOrder::BGRx);
    // Copied row by row because source rows may be padded, while the frame's rows are written
    // without gaps: at width 800, row 2 starts at byte 6400. QImage doesn't own the bytes it was
    // given, so data has to outlive this loop.
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), width * 4, screen.bytes.data() + y * width * 4);
    ++screen.serial;
    return true;
}

std::optional<std::vector<HeadlessKWin::Window>> HeadlessKWin::Windows(const QDBusConnection& bus) {
    // The counter gives each call its own script name and marker, so lines that earlier calls left
    // in the same log are not taken for this answer.
    const std::string name = "veltro-windows-" + std::to_string(++scripts_);
    const std::string path = folder_ + "/" + name + ".js";
    std::ofstream(path) << WindowListScript(name);
    QDBusInterface scripting(kKWin, QStringLiteral("/Scripting"),
                             QStringLiteral("org.kde.kwin.Scripting"), bus);
    const QDBusReply<int> id = scripting.call(
        QStringLiteral("loadScript"), QString::fromStdString(path), QString::fromStdString(name));
    if (!id.isValid())
        return std::nullopt;
    // Each loaded script gets an object of its own named after its id: id 3 is reached at /3.
    QDBusInterface script(kKWin, QStringLiteral("/%1").arg(id.value()),
                          QStringLiteral("org.kde.kwin.Script"), bus);
    script.call(QStringLiteral("run"));
    // The trailing space keeps the marker ending in 1 from matching a line whose marker ends in
    // 10.
    const std::string prefix = "js: " + name + " ";
    std::string line;
    // run returns no list, so the log is read again from its start on each poll until the marked
    // line turns up.
    PollUntil([&] {
        std::ifstream log(LogPath());
        for (std::string next; std::getline(log, next);)
            if (next.rfind(prefix, 0) == 0)
                line = next.substr(prefix.size());
        return !line.empty();
    });
    // Unloaded whether or not the line came, so that scripts don't pile up in KWin.
    scripting.call(QStringLiteral("unloadScript"), QString::fromStdString(name));
    // Nothing printed gives nullopt, which callers can tell from an empty vector, the answer when
    // KWin has no windows.
    if (line.empty())
        return std::nullopt;
    std::vector<Window> windows;
    for (const QJsonValue value :
         QJsonDocument::fromJson(QByteArray::fromStdString(line)).array()) {
        const QJsonObject w = value.toObject();
        windows.push_back({w.value("pid").toInteger(), w.value("caption").toString(),
                           w.value("x").toInt(), w.value("y").toInt(), w.value("width").toInt(),
                           w.value("height").toInt()});
    }
    return windows;
}
