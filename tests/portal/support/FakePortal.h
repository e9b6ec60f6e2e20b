#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QSet>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One monitor that the fake portal's casts hand out.
struct FakeMonitor {
    std::uint32_t node = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class FakeAnswer : uint { Grant = 0, Refuse = 1, Fail = 2 };

// The desktop portal's ScreenCast interface as a test needs it, on the bus
// it is given: sessions and requests with their Response signals, a dialog
// that waits for the test's answer, restore tokens that spare the dialog
// once, OpenPipeWireRemote on the session's PipeWire, and a way to end
// sessions as a user who stops the sharing does. What the client asked is
// recorded for the test to check.
class FakePortal : public QDBusVirtualObject {
  public:
    explicit FakePortal(QDBusConnection bus);
    ~FakePortal() override;

    // The name and object are on the bus.
    bool Registered() const { return registered_; }

    // The cast: the monitors handed out, or a function that starts a cast of
    // its own for a session and calls back with its monitors (empty: it
    // failed), and one that stops it.
    std::vector<FakeMonitor> monitors;
    std::function<void(const QString& session,
                       std::function<void(std::vector<FakeMonitor>)> started)>
        startCast;
    std::function<void(const QString& session)> stopCast;

    // Without a valid restore token, Start opens the "dialog", which waits
    // for AnswerDialog; with `askUser` false it is answered with `answer`.
    bool askUser = true;
    FakeAnswer answer = FakeAnswer::Grant;
    bool handBackTokens = true;
    bool offerScreenCast = true;
    uint cursorModes = 7;

    bool DialogOpen() const { return !dialogRequest_.isEmpty(); }
    void AnswerDialog(FakeAnswer answer);
    // Ends every session as the desktop does when the user stops sharing.
    void CloseSessionsByDesktop();

    // Told "dialog" for every Start that needs the user's answer, "open" and
    // "closed" for sessions that start and end.
    std::function<void(const char* event)> onEvent;

    int DialogsShown() const { return dialogsShown_; }
    int SessionsOpen() const { return int(sessions_.size()); }
    int SessionsStarted() const { return sessionsStarted_; }
    const QVariantMap& LastSelectOptions() const { return lastSelectOptions_; }
    const QSet<QString>& ValidTokens() const { return validTokens_; }
    void ForgetTokens() { validTokens_.clear(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    bool HandleProperties(const QDBusMessage& message);
    bool HandleScreenCast(const QDBusMessage& message);
    QString RequestPathFor(const QDBusMessage& message, const QVariantMap& options) const;
    void Respond(const QString& request, uint response, const QVariantMap& results = {});
    void ShowDialog(const QString& request, const QString& session);
    void Answer(const QString& request, const QString& session, FakeAnswer answer);
    void Granted(const QString& request, const QString& session);
    void EndSession(const QString& session);
    void Tell(const char* event);
    QVariantMap OptionsOf(const QDBusMessage& message) const;

    QDBusConnection bus_;
    bool registered_ = false;
    QSet<QString> sessions_;
    QSet<QString> validTokens_;
    QString dialogRequest_;
    QString dialogSession_;
    QVariantMap lastSelectOptions_;
    QMap<QString, QString> restoreTokenOf_;
    int dialogsShown_ = 0;
    int sessionsStarted_ = 0;
    int tokens_ = 0;
};
