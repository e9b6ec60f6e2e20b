#include "tests/portal/support/ScreenSearch.h"

#include <algorithm>

namespace {

// Colours of the dialogs, none of which the test pattern has. GNOME's, as
// libadwaita 1.2 (GNOME 43) and 1.7 (GNOME 48) draw them: the dialog's
// background,
constexpr std::uint32_t kDialogBodies[] = {0xFFFAFAFA, 0xFFFAFAFB};
// the background of the monitor list (43: the monitor's row),
constexpr std::uint32_t kListRow = 0xFFFFFFFF;
// the border of the monitor's tile in the list (48),
constexpr std::uint32_t kMonitorTileBorder = 0xFFCCCCCC;
// the "Share" button once a monitor is chosen, the ticked check box, and the
// outline of a chosen tile (48),
constexpr std::uint32_t kSuggested = 0xFF3584E4;
// the "Share" button before, which 48 also shows while its window is
// inactive.
constexpr std::uint32_t kSuggestedInsensitive[] = {0xFF90B7E7, 0xFF97BFEF};
// KDE's: the borders of a tile, of a chosen tile, of a button and of a
// disabled one, and the fill of a ticked check box.
constexpr std::uint32_t kTileBorder = 0xFFD5D6D7;
constexpr std::uint32_t kChosenTileBorder = 0xFFA8C3D1;
constexpr std::uint32_t kButtonBorder = 0xFFBBBCBD;
constexpr std::uint32_t kDisabledButtonBorder = 0xFFDADBDB;
constexpr std::uint32_t kTickedBox = 0xFFB4DAEF;

// Boxes framed by the runs: runs that start and end at the same columns
// are the top and bottom edges of one box.
std::vector<PixelBox> FramedBoxes(const std::vector<PixelBox>& runs) {
    std::vector<PixelBox> boxes;
    for (const PixelBox& run : runs) {
        auto box = std::find_if(boxes.begin(), boxes.end(), [&](const PixelBox& b) {
            return b.left == run.left && b.right == run.right;
        });
        if (box == boxes.end())
            boxes.push_back(run);
        else
            box->Add(run.right, run.bottom);
    }
    return boxes;
}

// RunsOf the first of the colours that has such runs.
PixelBox RunsOfAny(const Frame& frame, const std::uint32_t (&colours)[2], int minRun,
                   PixelBox within) {
    PixelBox found;
    for (std::uint32_t colour : colours)
        if (found.Empty())
            found = RunsOf(frame, colour, minRun, within);
    return found;
}

std::vector<PixelBox> Joined(std::vector<PixelBox> a, const std::vector<PixelBox>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

void PixelBox::Add(int x, int y) {
    if (Empty()) {
        *this = {x, y, x, y};
        return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

std::vector<PixelBox> Runs(const Frame& frame, std::uint32_t colour, int minRun, PixelBox within) {
    std::vector<PixelBox> runs;
    const int right = std::min(within.right, frame.rect.width - 1);
    for (int y = std::max(within.top, 0); y <= std::min(within.bottom, frame.rect.height - 1);
         ++y) {
        int run = 0;
        for (int x = std::max(within.left, 0); x <= right + 1; ++x) {
            if (x <= right && frame.Pixel(x, y) == colour) {
                ++run;
                continue;
            }
            if (run >= minRun)
                runs.push_back({x - run, y, x - 1, y});
            run = 0;
        }
    }
    return runs;
}

PixelBox RunsOf(const Frame& frame, std::uint32_t colour, int minRun, PixelBox within) {
    PixelBox found;
    for (const PixelBox& run : Runs(frame, colour, minRun, within)) {
        found.Add(run.left, run.top);
        found.Add(run.right, run.bottom);
    }
    return found;
}

// "Share" sits in the header bar, above the body on GNOME 43 and at the
// body's top on 48; the check box lies between it and the list. The
// button's runs are far longer than the check box's.
std::optional<GnomeShareDialog> GnomeShareDialog::Find(const Frame& frame) {
    GnomeShareDialog dialog;
    dialog.body =
        RunsOfAny(frame, kDialogBodies, 200, {0, 0, frame.rect.width - 1, frame.rect.height - 1});
    if (dialog.body.Empty())
        return std::nullopt;
    const PixelBox list = RunsOf(frame, kListRow, 200, dialog.body);
    const PixelBox chosenTile = RunsOf(frame, kSuggested, 150, list);
    const PixelBox tile =
        chosenTile.Empty() ? RunsOf(frame, kMonitorTileBorder, 150, list) : chosenTile;
    dialog.monitor = tile.Empty() ? list : tile;
    dialog.monitorChosen = !chosenTile.Empty();
    const int aboveList = (list.Empty() ? dialog.body.bottom : list.top) - 1;
    const PixelBox header = {dialog.body.left, 0, dialog.body.right, aboveList};
    const PixelBox sensitive = RunsOf(frame, kSuggested, 40, header);
    dialog.shareSensitive = !sensitive.Empty();
    dialog.share =
        dialog.shareSensitive ? sensitive : RunsOfAny(frame, kSuggestedInsensitive, 20, header);
    if (dialog.share.Empty())
        return std::nullopt;
    const PixelBox checkBox = {dialog.body.left, dialog.share.bottom + 1, dialog.body.right,
                               aboveList};
    dialog.rememberTicked = !RunsOf(frame, kSuggested, 1, checkBox).Empty();
    return dialog;
}

// The buttons are the only boxes framed at the foot of the dialog; "Share"
// is the first of them.
std::optional<KdeShareDialog> KdeShareDialog::Find(const Frame& frame, PixelBox window) {
    KdeShareDialog dialog;
    dialog.tiles = FramedBoxes(
        Joined(Runs(frame, kTileBorder, 150, window), Runs(frame, kChosenTileBorder, 150, window)));
    const PixelBox foot = {window.left, window.bottom - 80, window.right, window.bottom};
    const std::vector<PixelBox> buttons = FramedBoxes(
        Joined(Runs(frame, kButtonBorder, 50, foot), Runs(frame, kDisabledButtonBorder, 50, foot)));
    dialog.tiles.erase(
        std::remove_if(dialog.tiles.begin(), dialog.tiles.end(),
                       [](const PixelBox& box) { return box.bottom - box.top < 10; }),
        dialog.tiles.end());
    if (dialog.tiles.empty() || buttons.size() != 2)
        return std::nullopt;
    dialog.share =
        *std::min_element(buttons.begin(), buttons.end(),
                          [](const PixelBox& a, const PixelBox& b) { return a.left < b.left; });
    dialog.shareSensitive = frame.Pixel(dialog.share.CentreX(), dialog.share.top) == kButtonBorder;
    dialog.restoreTicked = !Runs(frame, kTickedBox, 3, window).empty();
    return dialog;
}
