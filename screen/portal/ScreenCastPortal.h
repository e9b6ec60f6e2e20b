#pragma once
#include "screen/OutputMapping.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class OrgFreedesktopPortalRequestInterface;
class OrgFreedesktopPortalSessionInterface;

// One monitor of a started screen cast: its PipeWire node and, when the
// desktop says, its rectangle in logical desktop units.
struct CastMonitor {
    std::uint32_t node = 0;
    std::optional<DesktopRect> logical;
};

struct StartedCast {
    std::vector<CastMonitor> monitors;
    // Empty when the desktop keeps no permission beyond this session.
    std::string restoreToken;
};

enum class CastOutcome { Granted, Refused, Failed };

// A client of the desktop portal's ScreenCast interface (QtDBus on the GUI
// thread). Each step is a portal request: the call returns a request object
// whose Response signal carries the answer, maybe after a dialog. Everything
// here is asynchronous; answers come through the callbacks.
class ScreenCastPortal : public QObject {
  public:
    explicit ScreenCastPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Whether the desktop offers monitor casts that report the pointer
    // position; `done` gets nothing when it does, else the reason why not.
    void Probe(std::function<void(std::optional<std::string> missing)> done);

    // CreateSession, SelectSources (every monitor, the pointer as metadata,
    // the permission kept until revoked, `restoreToken` when there is one),
    // then Start, which may show the desktop's dialog.
    void Start(const std::string& restoreToken,
               std::function<void(CastOutcome, const StartedCast&)> done);
    // A PipeWire connection for the started session's nodes; -1 on failure.
    // The caller owns the descriptor.
    void OpenPipeWireRemote(std::function<void(int fd)> done);
    // Ends the session (and a request in flight); the desktop's screen
    // sharing ends with it.
    void Close();
    bool HasSession() const { return !session_.isEmpty(); }

    // The desktop ended the session: the user stopped sharing or revoked it.
    std::function<void()> OnClosedByDesktop;

  private:
    using ResponseHandler = std::function<void(uint response, const QVariantMap& results)>;

    void Request(const QString& method, QVariantList arguments, QVariantMap options,
                 ResponseHandler onResponse);
    void WatchRequest(const QString& path, const ResponseHandler& onResponse);
    void SelectSources(const std::string& restoreToken);
    void StartCast();
    void Finish(CastOutcome outcome, const StartedCast& cast = {});
    void WatchSession(const QString& path);
    QString NextToken();
    QString RequestPath(const QString& token) const;

    QDBusConnection bus_;
    QString session_;
    OrgFreedesktopPortalRequestInterface* request_ = nullptr;
    OrgFreedesktopPortalSessionInterface* sessionProxy_ = nullptr;
    std::function<void(CastOutcome, const StartedCast&)> startDone_;
    int tokens_ = 0;
};
