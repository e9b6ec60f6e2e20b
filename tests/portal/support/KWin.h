#pragma once
#include "screen/Frame.h"
#include "tests/portal/support/Compositor.h"

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// KWin as a headless Wayland compositor (its virtual backend, one output)
// in a private session, with the permission checks of its privileged
// interfaces off, as a test drives it: fake input for the pointer, its
// ScreenShot2 interface for the screen, its scripting for the window list.
class HeadlessKWin : public HeadlessCompositor {
  public:
    HeadlessKWin() : HeadlessCompositor("kwin", "veltro-kwin") {}
    // Up once KWin offers ScreenShot2, or once it tells that it cannot.
    bool Start(const PrivateSession& session, int width, int height);
    // Why KWin offers no ScreenShot2, as KWin tells it: it composites
    // without OpenGL, which its screen shots and casts need. Empty when it
    // composites with OpenGL.
    const std::string& WithoutOpenGL() const { return withoutOpenGL_; }

    // The whole desktop as the screen shows it, without the pointer, into
    // `screen`, whose serial counts the grabs; false when KWin did not
    // answer.
    bool Grab(const QDBusConnection& bus, Frame& screen);

    struct Window {
        qint64 pid = 0;
        QString caption;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The windows that KWin manages, by running a script of its own that
    // writes them to its log; none when the script did not run.
    std::optional<std::vector<Window>> Windows(const QDBusConnection& bus);

  private:
    static std::string AskWhyNoScreenShots(const QDBusConnection& bus);

    std::string folder_;
    std::string withoutOpenGL_;
    int scripts_ = 0;
};
