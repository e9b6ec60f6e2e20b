/*
 * Finds the window's position by asking sway or Hyprland over a Unix socket and reading the JSON
 * reply. AskCompositorForOwnWindow picks the compositor by its environment variable, fetches the
 * reply and passes it with this process's id to SwayWindowOrigin or HyprlandWindowOrigin. Those
 * two work on the bytes alone, without a socket, and give nothing for a reply that is not JSON or
 * has no matching window.
 */
#include "screen/wayland/CompositorWindowQuery.h"
#include "screen/wayland/UnixSocketQuery.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>

namespace {

QByteArray Ask(const QString& path, const QByteArray& request,
               const std::function<bool(const std::string&)>& complete) {
    const std::string answer =
        AskUnixSocket(QFile::encodeName(path).toStdString(), request.toStdString(), complete);
    return QByteArray(answer.data(), qsizetype(answer.size()));
}

// sway's messages: "i3-ipc", payload length and type (little-endian 32 bit), payload.
constexpr char kSwayMagic[] = "i3-ipc";
// 6 bytes of magic, 4 of length and 4 of type.
constexpr int kSwayHeader = 14;
constexpr quint32 kSwayGetTree = 4;

QByteArray SwayTree(const QString& socketPath) {
    QByteArray request(kSwayMagic, 6);
    request += QByteArray(8, '\0');
    qToLittleEndian<quint32>(0, request.data() + 6);
    qToLittleEndian<quint32>(kSwayGetTree, request.data() + 10);
    // The length at offset 6 can be read only once the whole header is there, hence the order of
    // the two tests. With a payload of 300 bytes the answer is complete at 314.
    const QByteArray answer = Ask(socketPath, request, [](const std::string& got) {
        return got.size() >= std::size_t(kSwayHeader) &&
               got.size() >= kSwayHeader + qFromLittleEndian<quint32>(got.data() + 6);
    });
    if (answer.size() < kSwayHeader || !answer.startsWith(kSwayMagic))
        return {};
    return answer.mid(kSwayHeader, qFromLittleEndian<quint32>(answer.constData() + 6));
}

QString HyprlandSocket(const QByteArray& signature) {
    const QString name = "/hypr/" + QString::fromLocal8Bit(signature) + "/.socket.sock";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFile::exists(runtime + name))
        return runtime + name;
    return "/tmp" + name;
}

struct Candidate {
    LogicalPoint origin;
    bool focused = false;
};

void CollectWindows(const QJsonObject& node, qint64 pid, std::vector<Candidate>& found) {
    // Nodes without a pid read as -1, which matches no process, and the search still goes on into
    // their children.
    if (node.value("pid").toInteger(-1) == pid) {
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject content = node.value("window_rect").toObject();
        // window_rect is relative to rect, so the two are added: a container at x 100 whose
        // content starts at 2 gives 102.
        found.push_back({{rect.value("x").toDouble() + content.value("x").toDouble(),
                          rect.value("y").toDouble() + content.value("y").toDouble()},
                         node.value("focused").toBool()});
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(children).toArray())
            CollectWindows(child.toObject(), pid, found);
}

} // namespace

std::optional<LogicalPoint> SwayWindowOrigin(const QByteArray& tree, qint64 pid) {
    std::vector<Candidate> found;
    CollectWindows(QJsonDocument::fromJson(tree).object(), pid, found);
    if (found.empty())
        return std::nullopt;
    const auto focused = std::find_if(found.begin(), found.end(),
                                      [](const Candidate& c) { return c.focused; });
    // Without a focused window the first one found in the tree is taken.
    return focused != found.end() ? focused->origin : found.front().origin;
}

std::optional<LogicalPoint> HyprlandWindowOrigin(const QByteArray& activeWindow, qint64 pid) {
    const QJsonObject window = QJsonDocument::fromJson(activeWindow).object();
    const QJsonArray at = window.value("at").toArray();
    // The active window may belong to another program, whose position must not be taken for ours.
    if (window.value("pid").toInteger(-1) != pid || at.size() != 2)
        return std::nullopt;
    return LogicalPoint{at[0].toDouble(), at[1].toDouble()};
}

WindowOriginAnswer AskCompositorForOwnWindow() {
    const qint64 pid = QCoreApplication::applicationPid();
    // When SWAYSOCK is set, its answer is final: Hyprland is not tried even if sway gives no
    // position.
    if (const QString sway = qEnvironmentVariable("SWAYSOCK"); !sway.isEmpty()) {
        if (const auto origin = SwayWindowOrigin(SwayTree(sway), pid))
            return {origin, {}};
        return {std::nullopt, "sway does not say where the window is."};
    }
    if (const QByteArray hypr = qgetenv("HYPRLAND_INSTANCE_SIGNATURE"); !hypr.isEmpty()) {
        // This reply has no length in front, so the predicate never declares it complete.
        const QByteArray answer = Ask(HyprlandSocket(hypr), "j/activewindow",
                                      [](const std::string&) { return false; });
        if (const auto origin = HyprlandWindowOrigin(answer, pid))
            return {origin, {}};
        return {std::nullopt, "Hyprland does not say where the window is."};
    }
    return {std::nullopt, "This desktop does not tell programs where their windows are."};
}
