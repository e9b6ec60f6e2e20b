#pragma once
#include "screen/Frame.h"

#include <cstdint>
#include <optional>
#include <vector>

// A rectangle of screen pixels, its edges included.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool Empty() const { return right < left; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
    void Add(int x, int y);
};

// The horizontal runs of `colour` in `within` that are at least `minRun`
// pixels long, each as a box one pixel high.
std::vector<PixelBox> Runs(const Frame& frame, std::uint32_t colour, int minRun, PixelBox within);
// The box of those runs: a large flat area, without the odd pixel of that
// colour elsewhere.
PixelBox RunsOf(const Frame& frame, std::uint32_t colour, int minRun, PixelBox within);

// The "Screen Share" dialog of xdg-desktop-portal-gnome (GTK 4, Adwaita) as
// it shows on the screen: its body, the monitor in the list (GNOME 43: a
// row, white unless the pointer is over it; GNOME 48: a tile, which shows
// whether it is chosen), the header's "Share" button, and the "Remember this
// selection" check box.
struct GnomeShareDialog {
    PixelBox body;
    PixelBox monitor;
    bool monitorChosen = false;
    PixelBox share;
    bool shareSensitive = false;
    bool rememberTicked = false;

    static std::optional<GnomeShareDialog> Find(const Frame& frame);
};

// The "Screen Sharing" dialog of xdg-desktop-portal-kde (Kirigami, Breeze)
// as it shows in its window's rectangle: the screens offered, as tiles (a
// new virtual output first, then the outputs), the "Share" button and the
// "Allow restoring on future sessions" check box.
struct KdeShareDialog {
    std::vector<PixelBox> tiles;
    PixelBox share;
    bool shareSensitive = false;
    bool restoreTicked = false;

    static std::optional<KdeShareDialog> Find(const Frame& frame, PixelBox window);
};
