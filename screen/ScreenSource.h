#pragma once
#include "model/Colour.h"
#include "model/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
};

// Where one of the drag's own pointer events puts the pointer, in the window
// system's logical units. The pressed viewer keeps receiving them until the
// release, also outside the window and over other screens.
struct PointerEvent {
    // From the top-left corner of the window's client area.
    double windowX = 0;
    double windowY = 0;
    // The platform's global position; on X11, the root position divided by
    // the scale around the screen's origin (see `screenLeft`) and rounded by
    // Qt to whole logical pixels.
    double globalX = 0;
    double globalY = 0;
    // The top-left corner of the window's screen, which logical and physical
    // coordinates share, and its physical pixels per logical pixel.
    double screenLeft = 0;
    double screenTop = 0;
    double ratio = 1;
    // The pixel under the pointer where the platform's event says it exactly;
    // empty where only the rounded global position is known.
    std::optional<ScreenPoint> physicalPixel;
};

// What a sample takes its pointer position from.
enum class PointerFrom {
    // The last pointer event of the drag, which says where the pointer is.
    LastEvent,
    // The platform, asked now: a key that samples has no position of its own.
    Platform,
};

// What a sample that waits for a frame wants that frame to show.
enum class FrameWanted {
    // The screen after the pointer's last move: the release's sample. Its
    // frame must have been taken while the drag's pointer was still shown,
    // as a desktop that paints the pointer into its frames paints another
    // one, over the very pixel, once the button is up.
    SinceLastMove,
    // The screen as it is now: a key's sample, the pointer resting.
    SinceNow,
};

// Whether the screen can be read for a drag in this session.
enum class CaptureState {
    Ready,
    // The desktop is asking the user for permission: this drag cannot sample.
    Asking,
    // The screen cannot be read in this session; `UnavailableReason` says why.
    Unavailable,
};

// The platform seam of the sampling drag. Positions and rectangles are in
// physical screen pixels. Every operation can fail.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // A drag begins with a press at `press` and ends with its commit or its
    // cancel. A source that captures frames opens its capture at the first
    // and closes it at the second.
    virtual void BeginDrag(const PointerEvent& press) { TrackPointer(press); }
    virtual void EndDrag() {}
    // Every pointer event of a running drag reports its position here,
    // whether it samples or not.
    virtual void TrackPointer(const PointerEvent&) {}

    virtual CaptureState State() const { return CaptureState::Ready; }
    // One line for the user; empty unless the state is Unavailable.
    virtual std::string UnavailableReason() const { return {}; }

    virtual std::optional<ScreenPoint> PointerPosition(PointerFrom from) = 0;

    // A sample that must show the screen as it is (the release, a key) may
    // wait, bounded, for a frame that shows what it wants. A sample for a
    // move never waits: it reads the newest frame there is.
    virtual void AwaitFreshFrame(FrameWanted) {}

    // Set by the window. A source whose frames come on their own calls it
    // when it has news for a running drag without a pointer event: a frame
    // that shows the pointer's position later than the last sample read it
    // (that sample missed, or read an older frame), or a change of State().
    // Called on the GUI thread; the window takes it up from the event loop.
    std::function<void()> OnUpdate;

    // Fills `image` with `fill`, then copies the screen rectangle whose
    // top-left corner is (left, top) and whose size is the image's onto it;
    // parts beyond the screen keep the fill. Returns false, with the image
    // untouched, when the screen cannot be read at all.
    virtual bool CopyRect(int left, int top, Image& image, std::uint32_t fill) = 0;

    virtual std::optional<TColor> ReadPixel(int x, int y) = 0;
};

// The physical pixel under an event's pointer on a desktop whose screens
// share one scale (X11): the global position scaled about the screen's
// origin, floored. The small bias keeps a whole pixel whole after the
// platform's division.
ScreenPoint PhysicalPixelOf(const PointerEvent& event);

// Keeps one token between runs: the screen cast's permission, with which a
// later run starts a cast without asking the user again. The program
// decides where it lies; a store left as made keeps nothing.
struct TokenStore {
    // Empty when none is kept.
    std::function<std::string()> Read = [] { return std::string(); };
    std::function<bool(std::string_view token)> Write = [](std::string_view) { return false; };
    std::function<void()> Remove = [] {};
};

// The one place that picks the implementation for the session that the
// platform plugin `platformName` runs in.
std::unique_ptr<ScreenSource> CreatePlatformScreenSource(std::string_view platformName,
                                                         TokenStore permission);
