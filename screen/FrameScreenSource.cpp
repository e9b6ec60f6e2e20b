#include "screen/FrameScreenSource.h"

#include <algorithm>
#include <utility>

FrameScreenSource::FrameScreenSource(std::unique_ptr<FrameChannel> channel)
    : channel_(std::move(channel)) {
    channel_->OnFrame = [this](Frame frame) { TakeFrame(std::move(frame)); };
    channel_->OnFailed = [this](std::uint64_t serial, std::string reason) {
        TakeFailure(serial, std::move(reason));
    };
    channel_->OnOutputsChanged = [this] { TakeOutputs(); };
}

// The window's place is asked for once per drag: the pointer events are
// relative to it, and the window cannot move while its button is held.
void FrameScreenSource::BeginDrag(const PointerEvent& press) {
    running_ = true;
    unavailableReason_.clear();
    pointerAt_.reset();
    pointer_.reset();
    firstServedSerial_ = lastSerial_ + 1;
    moveSerial_ = firstServedSerial_;
    readSerial_ = 0;
    toldForMove_ = 0;
    outputs_ = channel_->Outputs();
    newest_.assign(outputs_.size(), Frame());
    const WindowOriginAnswer place = channel_->LocateWindow({press.windowX, press.windowY});
    windowOrigin_ = place.origin;
    if (!windowOrigin_) {
        unavailableReason_ = place.reason;
        return;
    }
    TrackPointer(press);
}

void FrameScreenSource::EndDrag() {
    running_ = false;
    newest_.clear();
}

void FrameScreenSource::TrackPointer(const PointerEvent& event) {
    if (!running_ || !windowOrigin_)
        return;
    pointerAt_ = LogicalPoint{windowOrigin_->x + event.windowX, windowOrigin_->y + event.windowY};
    PlacePointer();
}

void FrameScreenSource::PlacePointer() {
    const auto pixel = OutputPixelAt(outputs_, *pointerAt_);
    if (pixel == pointer_)
        return;
    pointer_ = pixel;
    moveSerial_ = lastSerial_ + 1;
    if (!pointer_ || !unavailableReason_.empty())
        return;
    if (inFlight_.size() >= std::size_t(kMaxInFlight)) {
        channel_->WithdrawFrame(inFlight_.back().serial);
        inFlight_.pop_back();
    }
    Request();
}

CaptureState FrameScreenSource::State() const {
    return unavailableReason_.empty() ? CaptureState::Ready : CaptureState::Unavailable;
}

std::string FrameScreenSource::UnavailableReason() const { return unavailableReason_; }

// There is no position to ask the platform for: a key samples where the
// drag's last pointer event was. A capture refused during the drag fails the
// next sample, which reports it.
std::optional<ScreenPoint> FrameScreenSource::PointerPosition(PointerFrom) {
    if (!pointer_ || !unavailableReason_.empty())
        return std::nullopt;
    return ScreenPointOf(outputs_[std::size_t(pointer_->output)], pointer_->x, pointer_->y);
}

// The release takes the frames asked for since the last move, which the
// compositor copied while the drag's pointer was shown, rather than one
// asked for after the button went up.
void FrameScreenSource::AwaitFreshFrame(FrameWanted wanted) {
    if (!running_ || !pointer_ || !unavailableReason_.empty())
        return;
    const std::uint64_t serial = wanted == FrameWanted::SinceNow ? Request() : moveSerial_;
    const auto deadline = FrameChannel::Clock::now() + kFreshFrameWait;
    while (completedSerial_ < serial) {
        if (!pointer_ || !unavailableReason_.empty() || FrameChannel::Clock::now() >= deadline)
            return;
        if (!channel_->WaitUntil(deadline))
            return;
    }
}

bool FrameScreenSource::CopyRect(int left, int top, Image& image, std::uint32_t fill) {
    const Frame* frame = PointerFrameHolding(left + image.Width() / 2, top + image.Height() / 2);
    if (!frame)
        return false;
    image.Fill(fill);
    const OutputPixel corner = OnPointerOutput(left, top);
    ComposeFromFrames(outputs_, newest_, pointer_->output, corner.x, corner.y, image);
    return true;
}

std::optional<TColor> FrameScreenSource::ReadPixel(int x, int y) {
    const Frame* frame = PointerFrameHolding(x, y);
    if (!frame)
        return std::nullopt;
    const OutputPixel pixel = OnPointerOutput(x, y);
    return ColourFromPixel(frame->Pixel(pixel.x, pixel.y));
}

// Every output that the region around the pointer reaches is asked for its
// part, so that the zoom shows the desktop across an output's edge.
std::uint64_t FrameScreenSource::Request() {
    const OutputLayout& home = outputs_[std::size_t(pointer_->output)];
    const DesktopRect around{pointer_->x - kCaptureWidth / 2, pointer_->y - kCaptureHeight / 2,
                             kCaptureWidth, kCaptureHeight};
    std::vector<std::pair<int, DesktopRect>> parts;
    for (std::size_t output = 0; output < outputs_.size(); ++output) {
        const DesktopRect part = PixelsReached(home, around, outputs_[output]);
        if (!part.Empty())
            parts.emplace_back(int(output), part);
    }
    const std::uint64_t serial = ++lastSerial_;
    // Known before the parts are asked for: a channel may refuse at once.
    inFlight_.push_back({serial, int(parts.size())});
    for (const auto& [output, part] : parts)
        channel_->RequestFrame(output, part, serial);
    return serial;
}

// The outputs are numbered anew: what was asked for under the old numbers is
// withdrawn, every frame dropped, and the pointer's place asked for again.
void FrameScreenSource::TakeOutputs() {
    if (!running_)
        return;
    for (const Capture& capture : inFlight_)
        channel_->WithdrawFrame(capture.serial);
    inFlight_.clear();
    outputs_ = channel_->Outputs();
    newest_.assign(outputs_.size(), Frame());
    firstServedSerial_ = lastSerial_ + 1;
    pointer_.reset();
    if (pointerAt_)
        PlacePointer();
}

void FrameScreenSource::TakeFrame(Frame frame) {
    const std::uint64_t serial = frame.serial;
    const std::size_t output = std::size_t(frame.output);
    const bool served = running_ && serial >= firstServedSerial_ && output < newest_.size();
    if (served && serial > newest_[output].serial)
        newest_[output] = std::move(frame);
    PartAnswered(serial);
}

void FrameScreenSource::TakeFailure(std::uint64_t serial, std::string reason) {
    if (running_ && serial >= firstServedSerial_ && unavailableReason_.empty()) {
        unavailableReason_ = std::move(reason);
        Tell();
    }
    PartAnswered(serial);
}

// A capture asked for since the pointer's last move that has come whole,
// where the last read took an older frame or none, is news for a live drag:
// told once a move, so that a resting pointer costs nothing more.
void FrameScreenSource::PartAnswered(std::uint64_t serial) {
    const auto capture = std::find_if(inFlight_.begin(), inFlight_.end(),
                                      [serial](const Capture& c) { return c.serial == serial; });
    if (capture == inFlight_.end())
        return;
    if (--capture->outstanding > 0)
        return;
    inFlight_.erase(capture);
    completedSerial_ = std::max(completedSerial_, serial);
    if (running_ && serial >= moveSerial_ && readSerial_ < moveSerial_ &&
        toldForMove_ != moveSerial_) {
        toldForMove_ = moveSerial_;
        Tell();
    }
}

const Frame* FrameScreenSource::PointerFrameHolding(int x, int y) {
    readSerial_ = 0;
    if (!pointer_)
        return nullptr;
    const Frame& frame = newest_[std::size_t(pointer_->output)];
    const OutputPixel pixel = OnPointerOutput(x, y);
    if (!frame.Holds(pixel.x, pixel.y))
        return nullptr;
    readSerial_ = frame.serial;
    return &frame;
}

OutputPixel FrameScreenSource::OnPointerOutput(int x, int y) const {
    const int output = pointer_->output;
    return OnOutput(outputs_[std::size_t(output)], output, {x, y});
}

void FrameScreenSource::Tell() const {
    if (OnUpdate)
        OnUpdate();
}
