#pragma once

class QWindow;

// Asks the window manager of an X11 display to put a mapped top-level window
// into the always-on-top group or take it out (the _NET_WM_STATE_ABOVE state
// of the window-manager hints), the way a window changes its state while it is
// shown. False when the application is not on X11 or the request could not
// be sent.
bool RequestStaysAbove(const QWindow& window, bool above);
