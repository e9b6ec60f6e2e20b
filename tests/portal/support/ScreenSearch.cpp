#include "tests/portal/support/ScreenSearch.h"

#include <algorithm>

namespace {

// Colours of the dialogs, none of which the test pattern has. GNOME's:
constexpr std::uint32_t kDialogBody = 0xFFFAFAFA;
constexpr std::uint32_t kListRow = 0xFFFFFFFF;
// The "Share" button once a monitor is chosen, and the ticked check box.
constexpr std::uint32_t kSuggested = 0xFF3584E4;
// The "Share" button before.
constexpr std::uint32_t kSuggestedInsensitive = 0xFF90B7E7;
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

std::optional<GnomeShareDialog> GnomeShareDialog::Find(const Frame& frame) {
    GnomeShareDialog dialog;
    dialog.body =
        RunsOf(frame, kDialogBody, 200, {0, 0, frame.rect.width - 1, frame.rect.height - 1});
    if (dialog.body.Empty())
        return std::nullopt;
    dialog.monitorRow = RunsOf(frame, kListRow, 200, dialog.body);
    const PixelBox header = {dialog.body.left, 0, dialog.body.right, dialog.body.top - 1};
    const PixelBox sensitive = RunsOf(frame, kSuggested, 1, header);
    dialog.shareSensitive = !sensitive.Empty();
    dialog.share =
        dialog.shareSensitive ? sensitive : RunsOf(frame, kSuggestedInsensitive, 1, header);
    dialog.rememberTicked = !RunsOf(frame, kSuggested, 1, dialog.body).Empty();
    if (dialog.share.Empty())
        return std::nullopt;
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
