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
    bool Start(const PrivateSession& session, int width, int height);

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
    std::string folder_;
    int scripts_ = 0;
};
