#pragma once
#include "tests/portal/support/Compositor.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// mutter as a headless Wayland compositor with one virtual monitor, in a
// private session. It brings its own screen-cast and remote-desktop
// interfaces, which bypass the user's consent: for tests only.
class HeadlessMutter : public HeadlessCompositor {
  public:
    HeadlessMutter() : HeadlessCompositor("mutter", "veltro-test") {}
    bool Start(const PrivateSession& session, int width, int height);
};

// A cast of mutter's primary monitor through its own ScreenCast interface,
// the pointer as metadata, calling back with the node and the monitor's
// place once the stream is there; optionally tied to a remote-desktop
// session, whose stream gives absolute pointer positions their frame.
class MutterCast {
  public:
    struct Started {
        std::uint32_t node = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    explicit MutterCast(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~MutterCast() { Stop(); }
    MutterCast(const MutterCast&) = delete;
    MutterCast& operator=(const MutterCast&) = delete;

    // Starts the cast; `done` gets nothing when it failed.
    void Start(const QString& remoteDesktopSession,
               std::function<void(std::optional<Started>)> done);
    void Stop();
    const QString& Stream() const { return stream_; }

  private:
    QDBusConnection bus_;
    QString session_;
    QString stream_;
    std::function<void(std::optional<Started>)> done_;
};

// The pointer and keyboard of a mutter session, driven through its
// remote-desktop interface, with a cast of the monitor for the test's own
// eyes.
class MutterPointer {
  public:
    explicit MutterPointer(QDBusConnection bus) : bus_(bus), cast_(bus) {}
    ~MutterPointer();
    // Blocks (running the event loop) until the session runs; false if not.
    bool Start();
    std::uint32_t CastNode() const { return node_; }
    void MoveTo(double x, double y);
    // The same without waiting for mutter's answer, as a mouse sends its
    // motion whether or not the compositor keeps up.
    void SendMoveTo(double x, double y);
    void Button(bool pressed);
    // A key by its X keysym.
    void Key(std::uint32_t keysym, bool pressed);

  private:
    QDBusConnection bus_;
    MutterCast cast_;
    QString session_;
    std::uint32_t node_ = 0;
};
