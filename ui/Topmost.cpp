// The window's place in the always-on-top group.
#include "ui/TForm1.h"
#include "ui/X11WindowState.h"

#include <QWindow>

// QWidget::setWindowFlags would hide the window and rebuild its native side,
// so the widget takes the flag silently and the native window is told
// directly. Once shown on X11, the window manager is asked to change the
// state, as the hints of a mapped window are its to act on; elsewhere, and
// before the window is shown, Qt's own window takes the flag, which changes
// no visibility either.
void TForm1::SetTopmost(bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    overrideWindowFlags(flags);
    if (isVisible() && RequestStaysAbove(*windowHandle(), on))
        return;
    windowHandle()->setFlags(flags);
}
