#pragma once
// Where this program's window is on the desktop, from the compositor's own
// interface for programs (IPC): Wayland itself does not tell a client.
#include "screen/FrameScreenSource.h"

#include <QByteArray>

// Asks sway (SWAYSOCK) or Hyprland (HYPRLAND_INSTANCE_SIGNATURE), whichever
// runs, for the client area of this process's window.
WindowOriginAnswer AskCompositorForOwnWindow();

// The client area's corner of the window of process `pid` in a sway
// `get_tree` reply: the focused one when it has several.
std::optional<LogicalPoint> SwayWindowOrigin(const QByteArray& tree, qint64 pid);

// The corner of Hyprland's active window (`j/activewindow`), when it is the
// window of process `pid`.
std::optional<LogicalPoint> HyprlandWindowOrigin(const QByteArray& activeWindow, qint64 pid);
