#pragma once
// A screen that is read as frames which a compositor copies asynchronously
// (Wayland). The drag's pointer events say where the pointer is; the frames
// come around it, one or two requests in flight, and samples read the newest.
#include "screen/Frame.h"
#include "screen/OutputMapping.h"
#include "screen/ScreenSource.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the window's client area lies on the desktop, or why that is not known.
struct WindowOriginAnswer {
    std::optional<LogicalPoint> origin;
    std::string reason;
};

// What a compositor connection offers a frame-based source. Answers to
// requests and news of the outputs come through the handlers, from the event
// loop or from inside WaitUntil.
class FrameChannel {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~FrameChannel() = default;

    // The outputs, numbered as requests name them until the next call.
    virtual std::vector<OutputLayout> Outputs() = 0;
    // Where the window is, for a press at `press` of its client area.
    virtual WindowOriginAnswer LocateWindow(LogicalPoint press) = 0;
    // Asks for the physical rectangle `rect` of output `output` as it is at
    // the compositor's next frame; each request is answered by one frame or
    // one failure.
    virtual void RequestFrame(int output, DesktopRect rect, std::uint64_t serial) = 0;
    // Withdraws every request of `serial` not answered yet: nothing more
    // comes for them.
    virtual void WithdrawFrame(std::uint64_t serial) = 0;
    // Takes in what the compositor sent, waiting for it until `deadline` at
    // the latest; false when nothing came.
    virtual bool WaitUntil(Clock::time_point deadline) = 0;

    std::function<void(Frame)> OnFrame;
    // The compositor refused a request; `reason` is one line for the user.
    std::function<void(std::uint64_t serial, std::string reason)> OnFailed;
    // An output came, went, or changed its place, size, scale or turn. Told
    // as the compositor tells it, so before the failures of copies of an
    // output that went, which compositors send once they removed it; the
    // requests made before keep the old numbers.
    std::function<void()> OnOutputsChanged;
};

// The screen seam over a frame channel. Screen pixels are numbered per
// output (see ScreenPointOf). Each capture asks every output that the region
// around the pointer reaches for its part, all under one serial; reads are
// served from each output's newest frame, composed across outputs for the
// zoom (ComposeFromFrames). Every move to another pixel is asked for at
// once: a compositor that paints the pointer into its frames shows the
// drag's cross only until the release, so the release's frame must have
// been asked for at the last move. With the requests in flight at their
// limit, the newest one gives way to it. The outputs follow the compositor's
// while a drag runs: one that appears is captured once the pointer reaches
// it, and one that goes is dropped with its frames.
class FrameScreenSource final : public ScreenSource {
  public:
    // The rectangle asked for around the pointer, in the pixels of the
    // pointer's output: the zoom image and room for the pointer to move until
    // the next frame arrives.
    static constexpr int kCaptureWidth = 257;
    static constexpr int kCaptureHeight = 193;
    static constexpr int kMaxInFlight = 2;
    // A sample that waits for a fresh frame waits this long at most: a frame
    // or two at 60 Hz, with room for a busy compositor.
    static constexpr std::chrono::milliseconds kFreshFrameWait{100};

    explicit FrameScreenSource(std::unique_ptr<FrameChannel> channel);

    void BeginDrag(const PointerEvent& press) override;
    void EndDrag() override;
    void TrackPointer(const PointerEvent& event) override;
    CaptureState State() const override;
    std::string UnavailableReason() const override;
    std::optional<ScreenPoint> PointerPosition(PointerFrom from) override;
    void AwaitFreshFrame(FrameWanted wanted) override;
    bool CopyRect(int left, int top, Image& image, std::uint32_t fill) override;
    std::optional<TColor> ReadPixel(int x, int y) override;

  private:
    // One capture: its parts, one per output it reaches, still to come.
    struct Capture {
        std::uint64_t serial = 0;
        int outstanding = 0;
    };

    void PlacePointer();
    std::uint64_t Request();
    void TakeOutputs();
    void TakeFrame(Frame frame);
    void TakeFailure(std::uint64_t serial, std::string reason);
    void PartAnswered(std::uint64_t serial);
    // The pointer output's newest frame when it holds the screen pixel; notes
    // which frame the read takes.
    const Frame* PointerFrameHolding(int x, int y);
    // The pointer's output pixel of a screen pixel, which is in the
    // numbering of the pointer's output.
    OutputPixel OnPointerOutput(int x, int y) const;
    void Tell() const;

    std::unique_ptr<FrameChannel> channel_;
    std::vector<OutputLayout> outputs_;
    bool running_ = false;
    std::optional<LogicalPoint> windowOrigin_;
    // Where the drag's last pointer event put the pointer on the desktop,
    // and the output pixel there.
    std::optional<LogicalPoint> pointerAt_;
    std::optional<OutputPixel> pointer_;
    std::string unavailableReason_;
    std::vector<Capture> inFlight_;
    std::uint64_t lastSerial_ = 0;
    // Frames asked for before the outputs were last numbered (in an earlier
    // drag, or before they changed) are not served.
    std::uint64_t firstServedSerial_ = 1;
    // The first serial asked for since the pointer last moved to another
    // pixel, the serial of the frame that the last read took, and the move
    // that news of a catching-up frame was told for.
    std::uint64_t moveSerial_ = 1;
    std::uint64_t readSerial_ = 0;
    std::uint64_t toldForMove_ = 0;
    // The newest capture that has come whole.
    std::uint64_t completedSerial_ = 0;
    // Each output's newest frame of this drag, empty where none came.
    std::vector<Frame> newest_;
};
